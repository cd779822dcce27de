// The picture of the whole wall in one pass: each tile's window read back
// from its back buffer after drawing, before the swap, so a tile's part of the
// file is what its screen then shows; band by band into a PNG, so that the
// picture of a large wall never stands whole in memory.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "picture/layout.h"
#include "wall/wall.h"

// Rows [from, from + count) of the window's back buffer, of the size given,
// counted from its top, into rgb: count rows of width RGB triples, top first.
void ReadRows(int window, int width, int height, int from, int count, unsigned char *rgb);
WindowSize SizeOf(int window); // the window's size now

// Saves the picture of the pass just drawn (every tile's window is this
// process's) as path, or into inMemory's PNG bytes if it is given. False,
// and why, if it cannot be; nothing is left behind then.
bool SaveWallPicture(WallContext *wall, const std::string &path, std::string *error,
                     std::string *inMemory = nullptr);

// The single process's picture of the pass: F12's in the working folder
// under PictureName, or --snapshot's file, after which the wall ends with
// status 1 if it could not be saved (one line on standard error says where
// it went, or why not); or the console's, handed to its desk.
void SavePicture(WallContext *wall, PictureFor to);

// The window's back buffer, of the size given, scaled down by divisor
// (picture/layout.h): (width / divisor) x (height / divisor) pixels.
void ReadScaled(int window, WindowSize size, int divisor, std::vector<unsigned char> *scaled);
// The single process's live picture of the pass, for the console's desk.
void TakeLive(WallContext *wall);

// "tilewall-YYYYMMDD-HHMMSS.png" of the local time, in the working folder,
// with "-2", "-3", ... when the name is taken.
std::string PictureName(std::time_t now);
