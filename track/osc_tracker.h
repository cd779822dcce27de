// The head's pose from a tracker that sends Open Sound Control over UDP:
// messages "/tilewall/head" with the type tags ",fff" (x y z, the position
// only) or ",fffffff" (x y z qw qx qy qz), in the room's metres and axes.
// Our own socket, not liblo's server (which binds every address whatever it
// is asked), with only liblo's decoder of a message. Bundles are taken
// apart and their messages taken in order, their time tags not waited for.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "track/pose.h"

// The most datagrams that one Poll reads: a flood of them costs a pass no
// more than this.
const int MostDatagramsPerPoll = 4096;

class OscTracker {
  public:
    // Listens at source, "osc.udp://ADDRESS:PORT": ADDRESS an IPv4 address
    // or a host name, 127.0.0.1 if empty or left out with its colon
    // ("osc.udp://:9000", "osc.udp://9000"); PORT from 0 to 65535, 0 for one
    // that the system chooses. Null, and why, if the source is malformed or
    // the socket cannot be bound. warning is left empty unless the socket is
    // bound beyond loopback, when it says so.
    static std::unique_ptr<OscTracker> Open(const std::string &source, std::string *error, std::string *warning);
    OscTracker(const OscTracker &) = delete;
    OscTracker &operator=(const OscTracker &) = delete;
    ~OscTracker();

    // Reads the datagrams that wait, at most `most` of them, without
    // waiting for any, and applies each pose among them to *pose in order:
    // the position always, the orientation when one is given (turned then
    // set; otherwise *pose's orientation is left as it was and turned
    // false), so that the last of them wins. Whether any pose came.
    // Anything else (another address, other type tags, bytes that are no
    // OSC, a position or orientation that is not finite, a zero quaternion)
    // has no effect and is counted in dropped().
    bool Poll(HeadPose *pose, int most = MostDatagramsPerPoll);

    long dropped() const { return dropped_; }   // messages or datagrams that gave no pose
    long received() const { return received_; } // datagrams read
    int port() const { return port_; }           // the port bound, the system's choice for 0
    const std::string &address() const { return address_; } // the IPv4 address bound, numeric

  private:
    OscTracker() = default;
    void Take(const char *data, std::size_t size, int depth, HeadPose *pose, bool *came);

    int fd_ = -1;
    int port_ = 0;
    std::string address_;
    long dropped_ = 0, received_ = 0;
    std::vector<unsigned char> buffer_;
};
