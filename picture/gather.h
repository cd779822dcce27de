// The wall's pictures put together in tile 1's process from every process's
// tiles, over the carrier: the sizes of the windows, the picture band by band
// into its PNG, and the console's live picture. Each process reads its own
// tiles (first to last) through the function it is given.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "carrier/carrier.h"
#include "picture/layout.h"
#include "picture/row_sink.h"

// Every tile's window size in tile order, in every process, from mine: the
// sizes of this process's tiles, in tile order.
std::vector<WindowSize> EveryWindowSize(Carrier *carrier, const std::vector<WindowSize> &mine, int tiles);

// Rows [from, from + count) of tile n's window, width wide and height high,
// counted from its top, into rgb: count rows of width RGB triples.
using TileRows = std::function<void(int n, int width, int height, int from, int count, unsigned char *rgb)>;

// The picture of the layout, band by band of at most bandRows rows: each
// process reads the rows of the band that its tiles hold, and tile 1's,
// where sink is given, hands it the band with the frames black (a PNG file,
// a movie's frame). Tile 1's process holds one band at a time, never the
// whole picture. False in tile 1's process, and why, once the sink takes no
// more; the others go on sending to the end, as they do not know.
bool WriteBands(Carrier *carrier, const Grid &grid, const PictureLayout &layout, int first, int last,
                int bandRows, const TileRows &read, RowSink *sink, std::string *error);

// Tile n's window of the size given, scaled down by divisor.
using TileScaled = std::function<void(int n, WindowSize size, int divisor, std::vector<unsigned char> *rgb)>;

// The live picture of the console, the layout divided by divisor: each
// process's tiles scaled down and put together in tile 1's, into picture
// (live.width x live.height RGB triples, where live is Divided(layout, divisor)).
void GatherLive(Carrier *carrier, const Grid &grid, const std::vector<WindowSize> &sizes,
                const PictureLayout &layout, int divisor, int first, int last, const TileScaled &scaled,
                std::vector<unsigned char> *picture);
