// The head's pose for each pass.
#include "track/head_source.h"

std::unique_ptr<HeadSource> HeadSource::Open(const std::string &source, std::string *error,
                                             std::string *warning, bool *refused) {
    std::unique_ptr<HeadSource> head(new HeadSource);
    *refused = true;
    if (source.rfind("osc.udp://", 0) == 0) {
        head->osc_ = OscTracker::Open(source, error, warning);
        // A well-formed address that cannot be bound is the system's fault.
        *refused = head->osc_ == nullptr && error->find("cannot ") == std::string::npos;
        return head->osc_ != nullptr ? std::move(head) : nullptr;
    }
    return LoadTrackPath(source, &head->path_, error) ? std::move(head) : nullptr;
}

bool HeadSource::PoseFor(double time, HeadPose *pose) {
    if (osc_ != nullptr) {
        return osc_->Poll(pose);
    }
    *pose = PoseAt(path_, time);
    return true;
}
