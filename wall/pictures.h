// The wall's pictures of a pass: each tile's window read back from its back
// buffer after drawing, before the swap, so a tile's part of the picture is
// what its screen then shows; put together in tile 1's process over the
// carrier (picture/gather.h), band by band into a PNG, so that the picture of
// a large wall never stands whole in memory.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "carrier/carrier.h"
#include "picture/layout.h"
#include "wall/wall.h"

// Rows [from, from + count) of the window's back buffer, of the size given,
// counted from its top, into rgb: count rows of width RGB triples, top first.
void ReadRows(int window, int width, int height, int from, int count, unsigned char *rgb);
WindowSize SizeOf(int window); // the window's size now
// Every tile's window size, in tile order, in every process.
std::vector<WindowSize> WindowSizes(const WallSetup &setup, Carrier *carrier);

// The picture of the pass, taken by every process at the same pass
// boundary: F12's in the working folder under PictureName, or --snapshot's
// file, after which the wall ends with status 1 if it could not be saved
// (tile 1's process says in one line on standard error where it went, or
// why not; nothing is left behind then); or the console's, handed to its desk.
void SavePicture(WallContext *wall, Carrier *carrier, PictureFor to);

// The window's back buffer, of the size given, scaled down by divisor
// (picture/layout.h): (width / divisor) x (height / divisor) pixels.
void ReadScaled(int window, WindowSize size, int divisor, std::vector<unsigned char> *scaled);
// The live picture of the pass, for the console's desk in tile 1's process.
void TakeLive(WallContext *wall, Carrier *carrier);

// "tilewall-YYYYMMDD-HHMMSS.png" of the local time, in the working folder,
// with "-2", "-3", ... when the name is taken.
std::string PictureName(std::time_t now);
