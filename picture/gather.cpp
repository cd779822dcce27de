// The wall's pictures, put together over the carrier.
#include "picture/gather.h"

#include <algorithm>
#include <cstring>

// Brings each process's share of the wall to tile 1's process and puts the shares together there.
// The sizes come first, because the layout and the byte counts of the later gathers follow from
// them. Each gather lists the bytes of every tile, and every process works that list out for
// itself, so sender and receiver agree without a message. Tiles are packed in ascending order,
// which is how the receiving side finds them again.
std::vector<WindowSize> EveryWindowSize(Carrier *carrier, const std::vector<WindowSize> &mine, int tiles) {
    std::vector<unsigned char> own(mine.size() * sizeof(WindowSize)), all;
    std::memcpy(own.data(), mine.data(), own.size());
    carrier->ToFirst(&own, std::vector<std::size_t>(static_cast<std::size_t>(tiles), sizeof(WindowSize)),
                     &all);
    std::vector<WindowSize> sizes(static_cast<std::size_t>(tiles));
    // Without the full set of bytes the sizes keep their initial values until FromFirst fills
    // them.
    if (all.size() == sizes.size() * sizeof(WindowSize)) {
        std::memcpy(sizes.data(), all.data(), all.size());
    }
    // From here every process has the same sizes, and so comes to the same layout.
    carrier->FromFirst(sizes.data(), sizes.size() * sizeof(WindowSize));
    return sizes;
}

// The loop and its counts depend on nothing that differs between processes, so all of them go
// through the same bands and meet in ToFirst once for each.
bool WriteBands(Carrier *carrier, const Grid &grid, const PictureLayout &layout, int first, int last,
                int bandRows, const TileRows &read, RowSink *sink, std::string *error) {
    const int tiles = TileCount(grid);
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(layout.width);
    std::vector<unsigned char> band, own, gathered;
    std::vector<std::size_t> counts(static_cast<std::size_t>(tiles));
    std::vector<int> held(static_cast<std::size_t>(tiles)); // each tile's rows of the band
    bool written = true;
    for (int y = 0; y < layout.height;) {
        const Band b = BandAt(layout, y, bandRows);
        // Which tiles the band holds, and how many of its rows: a frame's,
        // none; else those of its row, each as far down as its window goes
        // (a room's shorter screens leave the rest of the band black).
        for (int q = 0; q < tiles; ++q) {
            // Grid rows count from the bottom and layout rows from the top: of two rows, TileRow 0
            // is the layout's row 1.
            const bool in = !b.frame && grid.rows - 1 - TileRow(grid, q + 1) == b.r;
            // A window 600 high gives a band of 256 rows at 512 only 88 rows, and one at 768 none:
            // the difference is negative there, hence the 0.
            const int rows =
                in ? std::max(0, std::min(b.rows, PictureRows(layout, grid, q + 1) - b.inTile)) : 0;
            held[static_cast<std::size_t>(q)] = rows;
            counts[static_cast<std::size_t>(q)] =
                3 * static_cast<std::size_t>(layout.columnWidth[TileColumn(grid, q + 1)]) * rows;
        }
        own.clear();
        for (int n = first; n <= last; ++n) {
            const std::size_t count = counts[static_cast<std::size_t>(n - 1)];
            if (count > 0) {
                own.resize(own.size() + count);
                // The place to write is taken after the resize, which may move the buffer.
                read(n, layout.columnWidth[TileColumn(grid, n)], PictureRows(layout, grid, n), b.inTile,
                     held[static_cast<std::size_t>(n - 1)], own.data() + own.size() - count);
            }
        }
        // Called for a frame's band too, where all counts are 0, so that the processes stay in
        // step.
        carrier->ToFirst(&own, counts, &gathered);
        if (sink != nullptr && written) {
            // Zeros are the black of the frames and of the space below shorter windows; the tiles
            // are copied over them.
            band.assign(rowBytes * b.rows, 0);
            std::size_t offset = 0;
            for (int q = 0; q < tiles; ++q) {
                const std::size_t count = counts[static_cast<std::size_t>(q)];
                if (count == 0) {
                    continue;
                }
                const int c = TileColumn(grid, q + 1);
                const std::size_t w = 3 * static_cast<std::size_t>(layout.columnWidth[c]);
                const std::size_t x = 3 * static_cast<std::size_t>(layout.columnX[c]);
                for (int k = 0; k < held[static_cast<std::size_t>(q)]; ++k) {
                    // Rows lie close together in gathered, w bytes each, but a whole picture row
                    // apart in the band.
                    std::memcpy(&band[k * rowBytes + x], &gathered[offset + w * k], w);
                }
                offset += count;
            }
            written = sink->Rows(band.data(), b.rows, error);
        }
        y += b.rows;
    }
    return written;
}

void GatherLive(Carrier *carrier, const Grid &grid, const std::vector<WindowSize> &sizes,
                const PictureLayout &layout, int divisor, int first, int last, const TileScaled &scaled,
                std::vector<unsigned char> *picture) {
    const int tiles = TileCount(grid);
    std::vector<std::size_t> counts(static_cast<std::size_t>(tiles));
    for (int q = 0; q < tiles; ++q) {
        // Each side is divided and rounded down before multiplying, as ScaleDown does; scaled must
        // give exactly this many bytes, or the tiles after it would be cut at the wrong offsets.
        counts[static_cast<std::size_t>(q)] =
            3 * static_cast<std::size_t>(sizes[q].width / divisor) * (sizes[q].height / divisor);
    }
    std::vector<unsigned char> own, tile, gathered;
    for (int n = first; n <= last; ++n) {
        scaled(n, sizes[n - 1], divisor, &tile);
        own.insert(own.end(), tile.begin(), tile.end());
    }
    carrier->ToFirst(&own, counts, &gathered);
    if (first != 1) {
        return; // tile 1's process puts it together
    }
    const PictureLayout live = Divided(layout, divisor);
    picture->assign(3 * static_cast<std::size_t>(live.width) * live.height, 0);
    std::size_t offset = 0;
    for (int q = 0; q < tiles; ++q) {
        const std::size_t count = counts[static_cast<std::size_t>(q)];
        tile.assign(gathered.begin() + static_cast<std::ptrdiff_t>(offset),
                    gathered.begin() + static_cast<std::ptrdiff_t>(offset + count));
        // Left and top come from the divided layout, so they are in the live picture's pixels.
        Place(tile, sizes[q].width / divisor, sizes[q].height / divisor, PictureLeft(live, grid, q + 1),
              PictureTop(live, grid, q + 1), live.width, picture);
        offset += count;
    }
}
