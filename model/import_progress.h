// The line on a terminal that shows how far tilewall-import has read.
#pragma once

#include <assimp/ProgressHandler.hpp>

#include <algorithm>
#include <cstdio>

// From 0 to the percent that the importer's part of the load takes (the wall
// makes the levels of detail in the rest). The library's own measure starts
// again at each of its passes, in steps of its own: the reading, then the
// checks and the changes made of what was read, each a stage of the line,
// which only goes on.
class Progress : public Assimp::ProgressHandler {
  public:
    Progress(const char *path, int share) : path_(path), share_(share) {}
    // The stage that the next of the library's passes fills: from..to of the importer's part.
    void Stage(float from, float to) { from_ = from, to_ = to; }
    bool Update(float) override { return true; }
    void UpdateFileRead(int step, int steps) override { Show(steps > 0 ? float(step) / float(steps) : 1.0f); }
    void UpdatePostProcess(int step, int steps) override {
        Show(steps > 0 ? float(step) / float(steps) : 1.0f);
    }
    // The importer's part done.
    void Done() { Show(1.0f, 0.0f, 1.0f); }

  private:
    void Show(float done, float from = -1, float to = -1) {
        const float lo = from >= 0 ? from : from_, hi = to >= 0 ? to : to_;
        const float at = lo + (hi - lo) * std::clamp(done, 0.0f, 1.0f);
        const int now = static_cast<int>(at * static_cast<float>(share_));
        if (now > shown_) {
            shown_ = now;
            std::fprintf(stderr, "\rreading %s: %3d%%", path_, now);
        }
    }

    const char *path_;
    int share_, shown_ = -1;
    float from_ = 0, to_ = 1;
};
