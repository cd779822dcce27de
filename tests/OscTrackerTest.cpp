// The head tracker's OSC socket over real UDP on loopback: packets made by
// liblo's own encoder (and bytes of the test's own), sent with sendto, then
// polled. Poses of three and seven floats, the last of several winning,
// bundles, what is malformed counted with no effect, a flood read a bounded
// number at a time, and the sources that cannot be listened at.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <lo/lo_lowlevel.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "track/osc_tracker.h"

namespace {

// A message as liblo serialises it: each type tag's argument from values in
// turn (floats; i an int, s a string, d a double).
std::string Message(const char *path, const char *types, std::vector<double> values) {
    lo_message m = lo_message_new();
    std::size_t next = 0;
    for (const char *t = types; *t != '\0'; ++t) {
        const double v = next < values.size() ? values[next++] : 0;
        if (*t == 'f') {
            lo_message_add_float(m, static_cast<float>(v));
        } else if (*t == 'i') {
            lo_message_add_int32(m, static_cast<int>(v));
        } else if (*t == 'd') {
            lo_message_add_double(m, v);
        } else if (*t == 's') {
            lo_message_add_string(m, "metres");
        }
    }
    std::size_t size = 0;
    void *bytes = lo_message_serialise(m, path, nullptr, &size);
    std::string packet(static_cast<const char *>(bytes), size);
    std::free(bytes);
    lo_message_free(m);
    return packet;
}

std::string Head(std::vector<double> values) {
    return Message("/tilewall/head", values.size() == 3 ? "fff" : "fffffff", values);
}

// A bundle of the elements, with the immediate time tag, each after its
// length.
std::string Bundle(const std::vector<std::string> &elements) {
    std::string bundle("#bundle\0\0\0\0\0\0\0\0\1", 16);
    for (const std::string &e : elements) {
        const std::uint32_t length = htonl(static_cast<std::uint32_t>(e.size()));
        bundle.append(reinterpret_cast<const char *>(&length), 4);
        bundle += e;
    }
    return bundle;
}

class Sender {
  public:
    explicit Sender(int port) : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        to_.sin_family = AF_INET;
        to_.sin_port = htons(static_cast<std::uint16_t>(port));
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~Sender() { close(fd_); }
    void Send(const std::string &packet) const {
        const ssize_t sent =
            sendto(fd_, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr *>(&to_), sizeof to_);
        ASSERT_EQ(sent, static_cast<ssize_t>(packet.size())) << std::strerror(errno);
    }

  private:
    int fd_;
    sockaddr_in to_{};
};

// Polls until the tracker has read `count` datagrams since it was opened,
// waiting a millisecond between Polls for at most five seconds: on loopback
// a datagram is there when sendto returns, but for a busy machine. The
// datagrams each Poll read, and whether it gave a pose.
struct Polled {
    long read;
    bool came;
};
std::vector<Polled> PollUntilRead(OscTracker &tracker, long count, HeadPose *pose,
                                  int most = MostDatagramsPerPoll) {
    std::vector<Polled> polls;
    for (int wait = 0; wait < 5000; ++wait) {
        const long before = tracker.received();
        const bool came = tracker.Poll(pose, most);
        if (tracker.received() > before || came) {
            polls.push_back({tracker.received() - before, came});
        }
        if (tracker.received() >= count) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(tracker.received(), count) << "datagrams read";
    return polls;
}

std::unique_ptr<OscTracker> OpenTracker(const std::string &source = "osc.udp://:0") {
    std::string error, warning;
    std::unique_ptr<OscTracker> tracker = OscTracker::Open(source, &error, &warning);
    EXPECT_TRUE(tracker) << error;
    EXPECT_EQ(warning, "");
    return tracker;
}

void ExpectPose(const HeadPose &pose, std::vector<double> position, std::vector<double> orientation) {
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(pose.position[k], position[k], 1e-6) << "position " << k;
    }
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(pose.orientation[k], orientation[k], 1e-6) << "orientation " << k;
    }
}

TEST(OscTracker, PosesOfThreeAndSevenFloats) {
    const auto tracker = OpenTracker();
    ASSERT_TRUE(tracker);
    ASSERT_GT(tracker->port(), 0);
    Sender sender(tracker->port());
    HeadPose pose;
    pose.orientation[0] = 0.6;
    pose.orientation[2] = 0.8;

    // Nothing waits: Poll returns at once, and nothing changes.
    EXPECT_FALSE(tracker->Poll(&pose));
    ExpectPose(pose, {0, 0, 0}, {0.6, 0, 0.8, 0});

    // A position alone leaves the orientation as it was.
    sender.Send(Head({0.25, 1.5, -2}));
    std::vector<Polled> polls = PollUntilRead(*tracker, 1, &pose);
    ASSERT_EQ(polls.size(), 1u);
    EXPECT_TRUE(polls[0].came);
    EXPECT_FALSE(pose.turned);
    ExpectPose(pose, {0.25, 1.5, -2}, {0.6, 0, 0.8, 0});

    // Seven floats: the orientation too, normalised (2, 0, 0, 2) to
    // (cos 45, 0, 0, sin 45): 90 degrees about z.
    sender.Send(Head({-1, 0, 3, 2, 0, 0, 2}));
    polls = PollUntilRead(*tracker, 2, &pose);
    ASSERT_EQ(polls.size(), 1u);
    EXPECT_TRUE(polls[0].came);
    EXPECT_TRUE(pose.turned);
    ExpectPose(pose, {-1, 0, 3}, {std::sqrt(0.5), 0, 0, std::sqrt(0.5)});
    EXPECT_EQ(tracker->dropped(), 0);

    // The next Poll with nothing new says so, and turned is back to false.
    EXPECT_FALSE(tracker->Poll(&pose));
    EXPECT_FALSE(pose.turned);
    ExpectPose(pose, {-1, 0, 3}, {std::sqrt(0.5), 0, 0, std::sqrt(0.5)});
}

TEST(OscTracker, TheLastOfSeveralWins) {
    const auto tracker = OpenTracker();
    ASSERT_TRUE(tracker);
    Sender sender(tracker->port());
    // The position from the last, the orientation from the last that has one.
    sender.Send(Head({1, 1, 1, 1, 0, 0, 0}));
    sender.Send(Head({2, 2, 2, 0, 1, 0, 0}));
    sender.Send(Head({3, 3, 3}));
    HeadPose pose;
    PollUntilRead(*tracker, 3, &pose);
    ExpectPose(pose, {3, 3, 3}, {0, 1, 0, 0});

    // Bundles' messages in order, a bundle within a bundle too, and what
    // is no pose among them dropped alone.
    sender.Send(Bundle({Head({4, 0, 0, 0, 0, 1, 0}), Message("/tilewall/hand", "fff", {9, 9, 9}),
                        Bundle({Head({5, 0, 0})}), Head({6, 0, 0})}));
    PollUntilRead(*tracker, 4, &pose);
    ExpectPose(pose, {6, 0, 0}, {0, 0, 1, 0});
    EXPECT_EQ(tracker->dropped(), 1);
}

TEST(OscTracker, OurBundlesAreLiblosBytes) {
    lo_bundle bundle = lo_bundle_new(LO_TT_IMMEDIATE);
    lo_message a = lo_message_new(), b = lo_message_new();
    for (float v : {1.0f, 2.0f, 3.0f}) {
        lo_message_add_float(a, v);
        lo_message_add_float(b, -v);
    }
    lo_bundle_add_message(bundle, "/tilewall/head", a);
    lo_bundle_add_message(bundle, "/tilewall/head", b);
    std::size_t size = 0;
    void *bytes = lo_bundle_serialise(bundle, nullptr, &size);
    EXPECT_EQ(std::string(static_cast<const char *>(bytes), size),
              Bundle({Head({1, 2, 3}), Head({-1, -2, -3})}));
    std::free(bytes);
    lo_bundle_free_recursive(bundle);
}

TEST(OscTracker, WhatIsNoPoseCountedWithNoEffect) {
    const std::string valid = Head({1, 2, 3});
    const std::string seven = Head({1, 2, 3, 1, 0, 0, 0});
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    std::mt19937 random(37);
    std::string noise(64, '\0'), tail(32, '\0');
    for (char &c : noise) {
        c = static_cast<char>(random());
    }
    for (char &c : tail) {
        c = static_cast<char>(random());
    }
    std::string deep = valid;
    for (int k = 0; k < 9; ++k) {
        deep = Bundle({deep});
    }
    std::string overlong = Bundle({valid, valid});
    overlong[16 + 4 + valid.size() + 3] += 4; // the second element's length past the end
    const struct {
        const char *what;
        std::string packet;
    } cases[] = {
        {"another address", Message("/tilewall/hand", "fff", {1, 2, 3})},
        {"an address below ours", Message("/tilewall/head/left", "fff", {1, 2, 3})},
        {"an address that is a pattern", Message("/tilewall/*", "fff", {1, 2, 3})},
        {"an int among the floats", Message("/tilewall/head", "ffi", {1, 2, 3})},
        {"two floats", Message("/tilewall/head", "ff", {1, 2})},
        {"four floats", Message("/tilewall/head", "ffff", {1, 2, 3, 4})},
        {"doubles", Message("/tilewall/head", "ddd", {1, 2, 3})},
        {"a string after the position", Message("/tilewall/head", "fffs", {1, 2, 3})},
        {"no arguments", Message("/tilewall/head", "", {})},
        {"a zero quaternion", Head({1, 2, 3, 0, 0, 0, 0})},
        {"a position that is no number", Head({1, nan, 3})},
        {"an infinite quaternion", Head({1, 2, 3, 1, inf, 0, 0})},
        {"cut by four bytes", valid.substr(0, valid.size() - 4)},
        {"cut by one byte", seven.substr(0, seven.size() - 1)},
        {"the address alone", valid.substr(0, 16)},
        {"a byte more", valid + '\0'},
        {"four bytes more", valid + std::string(4, '\0')},
        {"empty", ""},
        {"random bytes", noise},
        {"our address, then random bytes", valid.substr(0, 16) + tail},
        {"a bundle cut short", Bundle({valid}).substr(0, 12)},
        {"a bundle whose element runs past its end", overlong},
        {"bundles nine deep", deep},
    };
    const auto tracker = OpenTracker();
    ASSERT_TRUE(tracker);
    Sender sender(tracker->port());
    HeadPose pose;
    pose.position[0] = 7;
    pose.orientation[0] = 0.6;
    pose.orientation[3] = -0.8;
    long sent = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        sender.Send(c.packet);
        const std::vector<Polled> polls = PollUntilRead(*tracker, ++sent, &pose);
        ASSERT_EQ(polls.size(), 1u);
        EXPECT_FALSE(polls[0].came);
        EXPECT_EQ(tracker->dropped(), sent);
        EXPECT_FALSE(pose.turned);
        ExpectPose(pose, {7, 0, 0}, {0.6, 0, 0, -0.8});
    }
    // And the socket still takes poses.
    sender.Send(seven);
    PollUntilRead(*tracker, ++sent, &pose);
    ExpectPose(pose, {1, 2, 3}, {1, 0, 0, 0});
    EXPECT_EQ(tracker->dropped(), sent - 1);
}

// Bits flipped in poses and bundles of them: each datagram is either
// dropped or gives a pose whose numbers are finite and whose orientation is
// a unit quaternion (under the sanitizers and valgrind, nothing is read
// outside the datagram).
TEST(OscTracker, FlippedBitsGiveAPoseOrNone) {
    const std::string packets[] = {Head({1, 2, 3, 0.5, 0.5, 0.5, 0.5}), Head({1, 2, 3}),
                                   Bundle({Head({1, 2, 3}), Bundle({Head({4, 5, 6, 1, 0, 0, 0})})})};
    const auto tracker = OpenTracker();
    ASSERT_TRUE(tracker);
    Sender sender(tracker->port());
    std::mt19937 random(37);
    long sent = 0, poses = 0;
    for (int k = 0; k < 1500; ++k) {
        std::string packet = packets[k % 3];
        for (int flips = 1 + random() % 3; flips > 0; --flips) {
            packet[random() % packet.size()] ^= static_cast<char>(1 << (random() % 8));
        }
        sender.Send(packet);
        HeadPose pose;
        const long dropped = tracker->dropped();
        bool came = false;
        for (const Polled &poll : PollUntilRead(*tracker, ++sent, &pose)) {
            came = came || poll.came;
        }
        EXPECT_TRUE(came || tracker->dropped() > dropped) << "datagram " << k;
        if (came) {
            ++poses;
            double length = 0;
            for (int i = 0; i < 4; ++i) {
                length += pose.orientation[i] * pose.orientation[i];
            }
            EXPECT_NEAR(length, 1, 1e-12) << "datagram " << k;
            for (double p : pose.position) {
                EXPECT_TRUE(std::isfinite(p)) << "datagram " << k;
            }
        }
    }
    // Flips in the floats' bytes leave poses; in the address or the tags, none.
    EXPECT_GT(poses, 0);
    EXPECT_LT(poses, sent);
}

TEST(OscTracker, AFloodIsReadABoundedNumberAtATime) {
    const auto tracker = OpenTracker();
    ASSERT_TRUE(tracker);
    Sender sender(tracker->port());
    const int count = 40, most = 16;
    for (int k = 1; k <= count; ++k) {
        sender.Send(Head({static_cast<double>(k), 0, 0}));
    }
    HeadPose pose;
    long read = 0;
    bool full = false;
    for (const Polled &poll : PollUntilRead(*tracker, count, &pose, most)) {
        EXPECT_LE(poll.read, most);
        full = full || poll.read == most;
        read += poll.read;
    }
    EXPECT_TRUE(full) << "no Poll read as many as it may";
    EXPECT_EQ(read, count);
    EXPECT_EQ(pose.position[0], count);

    // Each Poll leaves the rest waiting for the next: the pose is the last
    // that it read.
    for (int k = 1; k <= count; ++k) {
        sender.Send(Head({static_cast<double>(100 + k), 0, 0}));
    }
    long total = count;
    for (int wait = 0; wait < 5000 && total < 2 * count; ++wait) {
        const long before = tracker->received();
        if (tracker->Poll(&pose, most)) {
            total = tracker->received();
            EXPECT_LE(total - before, most);
            EXPECT_EQ(pose.position[0], 100 + (total - count));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_EQ(total, 2 * count);
}

TEST(OscTracker, WhereItListens) {
    const struct {
        const char *source;
        const char *address;
    } cases[] = {
        {"osc.udp://:0", "127.0.0.1"},
        {"osc.udp://0", "127.0.0.1"},
        {"osc.udp://127.0.0.1:0", "127.0.0.1"},
        {"osc.udp://127.0.0.2:0/", "127.0.0.2"},
        {"osc.udp://localhost:0", "127.0.0.1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        const auto tracker = OpenTracker(c.source);
        ASSERT_TRUE(tracker);
        EXPECT_EQ(tracker->address(), c.address);
        EXPECT_GT(tracker->port(), 0);
    }

    // Beyond loopback: it listens, and says who may send to it.
    std::string error, warning;
    const auto everywhere = OscTracker::Open("osc.udp://0.0.0.0:0", &error, &warning);
    ASSERT_TRUE(everywhere) << error;
    EXPECT_EQ(warning, "the tracker listens on 0.0.0.0:" + std::to_string(everywhere->port()) +
                           " beyond this host: anyone on that network can steer the head's pose");
    // Poses come to it over loopback as well.
    Sender sender(everywhere->port());
    sender.Send(Head({1, 2, 3}));
    HeadPose pose;
    PollUntilRead(*everywhere, 1, &pose);
    ExpectPose(pose, {1, 2, 3}, {1, 0, 0, 0});
}

TEST(OscTracker, SourcesThatCannotBeListenedAt) {
    const std::string form = "give osc.udp://ADDRESS:PORT, the port from 0 to 65535";
    const struct {
        std::string source, error;
    } cases[] = {
        {"osc.tcp://:9000", "osc.tcp://:9000: a tracker is FILE.csv or osc.udp://ADDRESS:PORT"},
        {"udp://:9000", "udp://:9000: a tracker is FILE.csv or osc.udp://ADDRESS:PORT"},
        {"walk.txt", "walk.txt: a tracker is FILE.csv or osc.udp://ADDRESS:PORT"},
        {"osc.udp://", "osc.udp://: " + form},
        {"osc.udp://:", "osc.udp://:: " + form},
        {"osc.udp://localhost", "osc.udp://localhost: " + form},
        {"osc.udp://:65536", "osc.udp://:65536: " + form},
        {"osc.udp://:123456", "osc.udp://:123456: " + form},
        {"osc.udp://:-1", "osc.udp://:-1: " + form},
        {"osc.udp://:9x", "osc.udp://:9x: " + form},
        {"osc.udp://[::1]:9000", "osc.udp://[::1]:9000: the address is an IPv4 one or a host name"},
        {"osc.udp://::1:9000", "osc.udp://::1:9000: the address is an IPv4 one or a host name"},
        {"osc.udp://:9000\n", "osc.udp://:9000\\n: " + form},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        std::string error, warning = "left";
        EXPECT_EQ(OscTracker::Open(c.source, &error, &warning), nullptr);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(warning, "");
    }

    // A port that another socket holds.
    const auto first = OpenTracker();
    ASSERT_TRUE(first);
    const std::string port = std::to_string(first->port());
    std::string error, warning;
    EXPECT_EQ(OscTracker::Open("osc.udp://:" + port, &error, &warning), nullptr);
    EXPECT_EQ(error, "osc.udp://:" + port + ": cannot listen on 127.0.0.1:" + port + ": Address already in use");
}

} // namespace
