// The head's pose for each pass, from the source that --track names: a path
// file, read at the pass's clock, or the datagrams of a tracker that came
// since the last pass. Only tile 1's process reads it; the pose it gives is
// the pass's events (PoseEvents), which every process steps alike.
#pragma once

#include <memory>
#include <string>

#include "track/osc_tracker.h"
#include "track/pose.h"
#include "track/track_path.h"

class HeadSource {
  public:
    // "FILE.csv" (any name that is not osc.udp://...) or
    // "osc.udp://ADDRESS:PORT". Null, and why, if it cannot be read or
    // opened: *refused says whether the source itself is wrong (a file that
    // is no path, a malformed address) rather than the system (a port taken).
    static std::unique_ptr<HeadSource> Open(const std::string &source, std::string *error, std::string *warning,
                                            bool *refused);

    // The pose at the pass's time, onto *pose; whether there is one this
    // pass (a tracker that sent nothing since gives none).
    bool PoseFor(double time, HeadPose *pose);

    long dropped() const { return osc_ != nullptr ? osc_->dropped() : 0; }
    // Where a tracker's datagrams go, "ADDRESS:PORT"; "" for a path file.
    std::string listening() const {
        return osc_ != nullptr ? osc_->address() + ":" + std::to_string(osc_->port()) : "";
    }

  private:
    HeadSource() = default;
    TrackPath path_;
    std::unique_ptr<OscTracker> osc_;
};
