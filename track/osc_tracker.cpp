// The tracker's datagrams on a socket of our own, each decoded by liblo.
#include "track/osc_tracker.h"

#include <arpa/inet.h>
#include <lo/lo_lowlevel.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "text/names.h"

namespace {

const char Scheme[] = "osc.udp://";
const char HeadAddress[] = "/tilewall/head";
// Larger than any UDP datagram over IPv4 can be; one larger still would be
// dropped.
const std::size_t MostDatagram = 1 << 16;
// Bundles within bundles, at most: deeper ones are dropped whole.
const int MostDepth = 8;

std::uint32_t BigEndian32(const char *at) {
    std::uint32_t n;
    std::memcpy(&n, at, 4);
    return ntohl(n);
}

// Whether data is a bundle whose elements fill it exactly, each of a
// length that is a whole number of 4 bytes and more than 0.
bool WholeBundle(const char *data, std::size_t size) {
    if (size < 16 || size % 4 != 0) {
        return false;
    }
    for (std::size_t at = 16; at < size;) {
        if (size - at < 4) {
            return false;
        }
        const std::uint32_t length = BigEndian32(data + at);
        at += 4;
        if (length == 0 || length % 4 != 0 || length > size - at) {
            return false;
        }
        at += length;
    }
    return true;
}

// A message is a void * in liblo's header.
struct Freed {
    void operator()(lo_message m) const { lo_message_free(m); }
};

// The pose in one message, if it is one: false for anything else.
bool ReadPose(const char *data, std::size_t size, double position[3], double orientation[4], bool *turned) {
    if (size == 0 || size % 4 != 0) {
        return false;
    }
    // liblo reads its arguments but never writes them here: it copies.
    void *bytes = const_cast<char *>(data);
    const char *path = lo_get_path(bytes, static_cast<ssize_t>(size));
    if (path == nullptr || std::strcmp(path, HeadAddress) != 0) {
        return false;
    }
    int result = 0;
    const std::unique_ptr<void, Freed> message(
        lo_message_deserialise(bytes, size, &result));
    if (!message) {
        return false;
    }
    // The type tags without their comma.
    const char *types = lo_message_get_types(message.get());
    const int count = lo_message_get_argc(message.get());
    if (types == nullptr || (std::strcmp(types, "fff") != 0 && std::strcmp(types, "fffffff") != 0) ||
        count != static_cast<int>(std::strlen(types))) {
        return false;
    }
    lo_arg **values = lo_message_get_argv(message.get());
    double read[7] = {};
    for (int k = 0; k < count; ++k) {
        // An argument is only 4-byte aligned in liblo's copy, and lo_arg
        // (a union with 8-byte members) wants 8: read its bytes.
        float value;
        std::memcpy(&value, values[k], sizeof value);
        read[k] = value;
        if (!std::isfinite(read[k])) {
            return false;
        }
    }
    *turned = count == 7;
    if (*turned) {
        // Floats' squares cannot overflow a double.
        const double length =
            std::sqrt(read[3] * read[3] + read[4] * read[4] + read[5] * read[5] + read[6] * read[6]);
        if (length == 0) {
            return false;
        }
        for (int k = 0; k < 4; ++k) {
            orientation[k] = read[3 + k] / length;
        }
    }
    std::copy(read, read + 3, position);
    return true;
}

bool Refuse(std::string *error, const std::string &source, const std::string &why) {
    *error = ShownName(source) + ": " + why;
    return false;
}

// ADDRESS and PORT of source; false, and why, if it is no osc.udp://ADDRESS:PORT.
bool ReadSource(const std::string &source, std::string *host, int *port, std::string *error) {
    if (source.compare(0, sizeof Scheme - 1, Scheme) != 0) {
        return Refuse(error, source, "a tracker is FILE.csv or osc.udp://ADDRESS:PORT");
    }
    std::string rest = source.substr(sizeof Scheme - 1);
    if (!rest.empty() && rest.back() == '/') {
        rest.pop_back();
    }
    const std::size_t colon = rest.rfind(':');
    std::string digits = rest;
    host->clear();
    if (colon != std::string::npos) {
        *host = rest.substr(0, colon);
        digits = rest.substr(colon + 1);
    }
    if (!host->empty() && (host->front() == '[' || host->find(':') != std::string::npos)) {
        return Refuse(error, source, "the address is an IPv4 one or a host name");
    }
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(digits) > 65535) {
        return Refuse(error, source, "give osc.udp://ADDRESS:PORT, the port from 0 to 65535");
    }
    *port = std::stoi(digits);
    return true;
}

} // namespace

std::unique_ptr<OscTracker> OscTracker::Open(const std::string &source, std::string *error, std::string *warning) {
    warning->clear();
    std::string host;
    int port = 0;
    if (!ReadSource(source, &host, &port, error)) {
        return nullptr;
    }
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<std::uint16_t>(port));
    if (host.empty()) {
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    } else if (inet_pton(AF_INET, host.c_str(), &at.sin_addr) != 1) {
        addrinfo wanted{};
        wanted.ai_family = AF_INET;
        wanted.ai_socktype = SOCK_DGRAM;
        addrinfo *found = nullptr;
        const int fault = getaddrinfo(host.c_str(), nullptr, &wanted, &found);
        if (fault != 0 || found == nullptr) {
            Refuse(error, source,
                   "no IPv4 address for " + ShownName(host) + " (" +
                       (fault != 0 ? gai_strerror(fault) : "none found") + ")");
            return nullptr;
        }
        at.sin_addr = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    }
    char numeric[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &at.sin_addr, numeric, sizeof numeric);
    std::unique_ptr<OscTracker> tracker(new OscTracker());
    tracker->fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (tracker->fd_ < 0) {
        Refuse(error, source, std::string("cannot open a socket: ") + std::strerror(errno));
        return nullptr;
    }
    if (bind(tracker->fd_, reinterpret_cast<const sockaddr *>(&at), sizeof at) != 0) {
        Refuse(error, source,
               "cannot listen on " + std::string(numeric) + ":" + std::to_string(port) + ": " + std::strerror(errno));
        return nullptr;
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    getsockname(tracker->fd_, reinterpret_cast<sockaddr *>(&bound), &length);
    tracker->port_ = ntohs(bound.sin_port);
    tracker->address_ = numeric;
    tracker->buffer_.resize(MostDatagram);
    if ((ntohl(at.sin_addr.s_addr) >> 24) != 127) {
        const std::string shown = host == numeric ? host : ShownName(host) + " (" + numeric + ")";
        *warning = "the tracker listens on " + shown + ":" + std::to_string(tracker->port_) +
                   " beyond this host: anyone on that network can steer the head's pose";
    }
    return tracker;
}

OscTracker::~OscTracker() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

void OscTracker::Take(const char *data, std::size_t size, int depth, HeadPose *pose, bool *came) {
    if (size >= 8 && std::memcmp(data, "#bundle", 8) == 0) {
        if (depth >= MostDepth || !WholeBundle(data, size)) {
            ++dropped_;
            return;
        }
        for (std::size_t at = 16; at < size;) {
            const std::uint32_t length = BigEndian32(data + at);
            Take(data + at + 4, length, depth + 1, pose, came);
            at += 4 + length;
        }
        return;
    }
    double position[3], orientation[4];
    bool turned = false;
    if (!ReadPose(data, size, position, orientation, &turned)) {
        ++dropped_;
        return;
    }
    std::copy(position, position + 3, pose->position);
    if (turned) {
        std::copy(orientation, orientation + 4, pose->orientation);
        pose->turned = true;
    }
    *came = true;
}

bool OscTracker::Poll(HeadPose *pose, int most) {
    bool came = false;
    pose->turned = false;
    for (int k = 0; k < most; ++k) {
        // MSG_TRUNC: the datagram's whole length, even past the buffer.
        const ssize_t got = recv(fd_, buffer_.data(), buffer_.size(), MSG_TRUNC);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            break; // none waiting (EAGAIN), or nothing more to read
        }
        ++received_;
        if (static_cast<std::size_t>(got) > buffer_.size()) {
            ++dropped_;
            continue;
        }
        Take(reinterpret_cast<const char *>(buffer_.data()), static_cast<std::size_t>(got), 0, pose, &came);
    }
    return came;
}
