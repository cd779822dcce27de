// Recording the movie.
#include "wall/recording.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "controls/keys.h"
#include "picture/frame_name.h"
#include "picture/gather.h"
#include "picture/movie.h"
#include "picture/png_file.h"
#include "text/names.h"
#include "wall/pictures.h"

// Records the wall's passes as a movie or as numbered PNGs, keeping its state between passes in
// wall->recording. The first RecordFrame makes that state; each call then lays out the wall, has
// the writing process open what the frame goes into, gathers the bands and counts the frame once
// all processes know it was written. EndRecording closes the movie and lets the state go, and does
// nothing after a failed frame, which has already dropped it. Every process makes the same carrier
// calls in the same order, whether or not it writes. DropPersonsInput stands apart and only
// filters the waiting events.
struct Recording {
    bool sequence = false;         // a PNG a frame, not one movie
    WindowSize size{0, 0};         // the picture's, fixed by the first frame
    // Also the number of the frame being taken, counted from 0, as used in the PNGs' names and the
    // error messages.
    long done = 0;                 // frames recorded
    std::int64_t bytes = 0;        // a sequence's PNGs so far
    // Null for a sequence, and until the first frame has given the size to open it with.
    std::unique_ptr<MovieFile> movie; // in tile 1's process
    bool terminal = false;         // whether the progress is redrawn in one line
    int tenths = 0;                // the tenths of the frames said, elsewhere
    // Set before the first frame is gathered, so the rate said includes the time to open the
    // movie.
    std::chrono::steady_clock::time_point start;
};

namespace {

// Units change at 1024 and 1048576: 1023 gives "1023 bytes", 1536 gives "1.5 KiB".
std::string SizeText(std::int64_t bytes) {
    char text[64];
    if (bytes >= (std::int64_t(1) << 20)) {
        std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
    } else if (bytes >= 1024) {
        std::snprintf(text, sizeof text, "%.1f KiB", static_cast<double>(bytes) / 1024);
    } else {
        std::snprintf(text, sizeof text, "%lld bytes", static_cast<long long>(bytes));
    }
    return text;
}

// The frames done of all, their rate and the time left: one line redrawn on
// a terminal, else a line at every tenth of the frames.
void SayProgress(const WallSetup &setup, Recording *r) {
    const long long all = setup.movieFrames;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - r->start).count();
    // The average since the start, not the latest speed: 50 of 200 frames in 10 s are 5 frames/s,
    // so 30 s are left. Both figures fall back to 0 rather than divide by zero.
    const double rate = seconds > 0 ? static_cast<double>(r->done) / seconds : 0.0;
    const double left = rate > 0 ? static_cast<double>(all - r->done) / rate : 0.0;
    const std::string shown = ShownName(setup.movieFile);
    if (r->terminal) {
        // A bar of 20 steps, and the figures after it.
        const int filled = static_cast<int>(20 * r->done / std::max(all, 1LL));
        const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                                std::string(static_cast<std::size_t>(20 - filled), ' ');
        std::fprintf(stderr, "\r\033[K%s: %s [%s] %ld/%lld frames, %.1f frames/s, %.0f s left", setup.program,
                     shown.c_str(), bar.c_str(), r->done, all, rate, std::round(left));
        return;
    }
    // Whole tenths, rounded down, and a line only when they grow. A short movie skips some: 4
    // frames say 20%, 50%, 70% and 100%.
    const int tenths = static_cast<int>(10 * r->done / std::max(all, 1LL));
    if (tenths > r->tenths) {
        r->tenths = tenths;
        std::fprintf(stderr, "%s: %s: %d%%, frame %ld of %lld, %.1f frames/s, %.0f s left\n", setup.program,
                     shown.c_str(), 10 * tenths, r->done, all, rate, std::round(left));
    }
}

void EndProgressLine(const Recording &r) {
    // The progress line has no newline, so it is wiped before a message is written, which would
    // otherwise follow the bar.
    if (r.terminal) {
        std::fputs("\r\033[K", stderr);
    }
}

} // namespace

void DropPersonsInput(Events *pending) {
    // The events kept stay in their order. Snapshot and console pictures pass the Picture test,
    // which drops only the Named ones.
    pending->erase(std::remove_if(pending->begin(), pending->end(),
                                  [](const Event &e) {
                                      // Every key but Escape, F12, the tracker, the views' keys.
                                      return TakesOver(e) || (e.kind == EventKind::Key && e.key != Escape) ||
                                             (e.kind == EventKind::Picture && e.picture == PictureFor::Named) ||
                                             e.kind == EventKind::Pose || e.kind == EventKind::Keep ||
                                             e.kind == EventKind::Tour;
                                  }),
                   pending->end());
}

bool RecordFrame(WallContext *wall, Carrier *carrier) {
    const WallSetup &setup = wall->setup;
    const bool writes = SpeaksForWall(setup);
    // A failed frame resets the recording, so the caller must stop when told to: another call
    // would begin a new movie at frame 0.
    if (wall->recording == nullptr) {
        auto r = std::make_shared<Recording>();
        std::string ignored;
        ReadFramePattern(setup.movieFile, &r->sequence, &ignored);
        r->terminal = writes && isatty(STDERR_FILENO) != 0;
        r->start = std::chrono::steady_clock::now();
        wall->recording = r;
    }
    Recording &r = *wall->recording;
    const std::vector<WindowSize> sizes = WindowSizes(setup, carrier);
    PictureLayout layout;
    std::string error;
    bool fine = LayOut(setup.grid, sizes, &layout, &error);
    if (!fine) {
        error = "cannot record the movie's frame " + std::to_string(r.done) + ": " + error;
    } else if (r.done == 0) {
        // Each process notes the size for itself, so all can compare later frames with it.
        r.size = {layout.width, layout.height};
    } else if (layout.width != r.size.width || layout.height != r.size.height) {
        // Every frame of a movie has its first frame's size.
        fine = false;
        error = "cannot record the movie's frame " + std::to_string(r.done) + ": the wall's picture is " +
                std::to_string(layout.width) + "x" + std::to_string(layout.height) + ", its first frame's " +
                std::to_string(r.size.width) + "x" + std::to_string(r.size.height);
    }
    // Tile 1's process opens what the frame goes into: the movie with its
    // first frame, or this frame's PNG.
    PngFile png;
    RowSink *sink = nullptr;
    if (fine && writes) {
        if (r.sequence) {
            fine = png.Open(FrameName(setup.movieFile, r.done), layout.width, layout.height, &error);
            // Points at this call's own png, which is enough because a PNG is finished before the
            // call returns. If opening failed, the sink goes unused.
            sink = &png;
        } else {
            if (r.movie == nullptr) {
                r.movie = std::make_unique<MovieFile>();
                fine = r.movie->Open(setup.movieFile, layout.width, layout.height, setup.movieFps,
                                     setup.movieQuality, &error);
            }
            sink = r.movie.get();
        }
    }
    int open = fine;
    // The writer's result decides for all, so that no process starts on the bands of a frame that
    // has nowhere to go.
    carrier->FromFirstValue(&open);
    if (open) {
        const TileRows read = [&setup](int n, int width, int height, int from, int count, unsigned char *rgb) {
            ReadRows(setup.windows[n], width, height, from, count, rgb);
        };
        const bool written = WriteBands(carrier, setup.grid, layout, setup.first, setup.last, setup.bandRows,
                                        read, writes ? sink : nullptr, &error);
        // A PNG is finished with its frame; the movie stays open for the next one until
        // EndRecording.
        fine = !writes || (written && (!r.sequence || png.Finish(&error)));
        struct stat about {};
        // Looked up after Finish, when the file is complete. If stat fails, the frame still counts
        // and only the total size lacks it.
        if (fine && writes && r.sequence && stat(FrameName(setup.movieFile, r.done).c_str(), &about) == 0) {
            r.bytes += about.st_size;
        }
    } else {
        fine = false;
    }
    int recorded = fine;
    // A second agreement, as writing can fail after opening went well. All processes then give up,
    // or count the frame, together.
    carrier->FromFirstValue(&recorded);
    if (!recorded) {
        if (writes) {
            EndProgressLine(r);
            std::fprintf(stderr, "%s: %s\n", setup.program, error.c_str());
        }
        // r refers into wall->recording, so it must not be used once that is reset below.
        r.movie.reset(); // and with it the unfinished file
        wall->status = 1;
        wall->recording.reset();
        return true;
    }
    ++r.done;
    if (writes) {
        SayProgress(setup, &r);
    }
    return r.done >= setup.movieFrames;
}

void EndRecording(WallContext *wall, Carrier *carrier) {
    const WallSetup &setup = wall->setup;
    std::shared_ptr<Recording> r = wall->recording;
    // RecordFrame drops the state in every process alike, so all of them return here and none is
    // left at the exchange below.
    if (r == nullptr) {
        return; // none recorded, or one given up already
    }
    int finished = 1;
    if (SpeaksForWall(setup)) {
        EndProgressLine(*r);
        std::string error;
        const std::string shown = ShownName(setup.movieFile);
        if (r->sequence) {
            std::fprintf(stderr, "%s: the movie's frames are in %s: %ld frames, %s\n", setup.program,
                         shown.c_str(), r->done, SizeText(r->bytes).c_str());
        } else if (r->movie != nullptr && r->movie->Finish(&error)) {
            std::fprintf(stderr, "%s: the movie is in %s: %ld frames, %s\n", setup.program, shown.c_str(),
                         r->movie->frames(), SizeText(r->movie->bytes()).c_str());
        } else {
            std::fprintf(stderr, "%s: %s\n", setup.program, error.c_str());
            finished = 0;
        }
    }
    carrier->FromFirstValue(&finished);
    if (!finished) {
        wall->status = 1;
    }
    wall->recording.reset();
}
