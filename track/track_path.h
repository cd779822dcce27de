// A head's path from a CSV file: one pose a line, "t,x,y,z" or
// "t,x,y,z,qw,qx,qy,qz", t in seconds of the pass's clock, the positions in
// the room's metres. Between lines the pose is interpolated (positions
// linearly, orientations along the shorter arc); before the first line the
// first is held, after the last the last. Pure.
#pragma once

#include <string>
#include <vector>

#include "track/pose.h"

// The most a path's file may hold: lines of any kind, and bytes.
const long MostTrackLines = 10000000;
const long long MostTrackBytes = 1LL << 30;

struct TrackPath {
    std::vector<double> times;     // strictly increasing
    std::vector<double> positions; // x, y, z of each time
    // w, x, y, z of each time, unit quaternions; empty when the file gives
    // positions only.
    std::vector<double> orientations;
};

// The path of a file's text. Blank lines and lines that start with # are
// skipped; every other line has the same number of fields, each a finite
// number. False, with the reason, for a fault, naming the line as
// "line 4: ..." (lines counted from 1, as an editor shows them).
bool ReadTrackPath(const std::string &text, TrackPath *path, std::string *error);

// The same from a file, which must be a regular one; the error names it.
bool LoadTrackPath(const std::string &file, TrackPath *path, std::string *error);

// The pose at time t (a path of at least one line, as ReadTrackPath gives).
// turned is whether the path has orientations.
HeadPose PoseAt(const TrackPath &path, double t);

