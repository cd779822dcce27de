// A movie's file name and its frames: a name with "%d" (or "%0Nd", N from 1
// to 9) is a sequence of PNG pictures, one per frame, numbered from 0; any
// other name is one H.264 movie. Pure.
#pragma once

#include <string>

// Whether the name is a sequence's (it has "%d" or "%0Nd"); false, and why,
// for a name with a second one or any other "%".
bool ReadFramePattern(const std::string &name, bool *sequence, std::string *error);
// Frame n's file of a sequence's name.
std::string FrameName(const std::string &pattern, long n);

// The frames of a tour of ms milliseconds at fps frames a second: frame n
// shows it at n / fps s, as many as reach into it, ceil(ms * fps / 1000),
// in whole numbers.
long long MovieFrames(long long ms, int fps);

// The largest side of a picture that H.264 encodes.
const int LargestMovieSide = 16384;
