// A movie's name and frames: the names that make a PNG a frame, the frames
// a tour's time makes; and the movie file itself: its frames handed in bands
// of any size, the name taken only when finished, and what cannot be
// written said and left behind as nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "picture/frame_name.h"
#include "picture/movie.h"
#include "tests/temporary_folder.h"

namespace {

TEST(FrameName, OneFrameNumberAtMostAndNoOtherPercent) {
    const struct {
        const char *name;
        bool ok, sequence;
        const char *frame7; // frame 7's name of a sequence
        const char *said;   // the error's end
    } cases[] = {
        {"tour.mp4", true, false, "", ""},
        {"frames/f%d.png", true, true, "frames/f7.png", ""},
        {"f%05d.png", true, true, "f00007.png", ""},
        {"%01d", true, true, "7", ""},
        {"f%09d.png", true, true, "f000000007.png", ""},
        {"f%10d.png", false, false, "", "taken only as %d or %0Nd (N from 1 to 9), the frame's number"},
        {"f%00d.png", false, false, "", "taken only as %d or %0Nd"},
        {"f%5d.png", false, false, "", "taken only as %d or %0Nd"},
        {"f%s.png", false, false, "", "taken only as %d or %0Nd"},
        {"100%.mp4", false, false, "", "taken only as %d or %0Nd"},
        {"100%%.mp4", false, false, "", "taken only as %d or %0Nd"},
        {"f%", false, false, "", "taken only as %d or %0Nd"},
        {"f%0", false, false, "", "taken only as %d or %0Nd"},
        {"a%d-%d.png", false, false, "", "one %d (or %0Nd) at most, the frame's number"},
        {"a%d-%03d.png", false, false, "", "one %d (or %0Nd) at most"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of what is expected, so a call that says yes without setting the
        // flag fails the comparison below.
        bool sequence = !c.sequence;
        std::string error;
        EXPECT_EQ(ReadFramePattern(c.name, &sequence, &error), c.ok) << error;
        if (c.ok) {
            EXPECT_EQ(sequence, c.sequence);
            if (c.sequence) {
                EXPECT_EQ(FrameName(c.name, 7), c.frame7);
            }
        } else {
            // rfind with position 0 can match only at the very start, so this is a test of the
            // prefix: the message must open with the option and the name as given.
            EXPECT_EQ(error.rfind(std::string("--movie ") + c.name + ": ", 0), 0u) << error;
            EXPECT_NE(error.find(c.said), std::string::npos) << error;
        }
    }
    EXPECT_EQ(FrameName("f%04d.png", 0), "f0000.png") << "the first frame is 0";
    // The width is a minimum: 12345 has five digits where two are asked for, and none is cut, so
    // later frames keep names of their own.
    EXPECT_EQ(FrameName("f%02d.png", 12345), "f12345.png");
}

// Frame k is shown at k / fps seconds and counts if that is before the tour's end, which makes the
// count ms * fps / 1000 rounded up. For 1001 ms at 30 that is 30.03, so 31; for 999 ms it is
// 29.97, so 30; a tour of 0 ms has no frame. Ten hours at 120 make a product of 4320000000, more
// than 32 bits hold, hence the long long.
TEST(FrameName, TheFramesReachIntoTheTour) {
    const struct {
        long long ms;
        int fps;
        long long frames;
    } cases[] = {
        {2000, 10, 20}, // hold 0.5 s, move 1 s, hold 0.5 s: exactly 20
        {1000, 30, 30}, {1001, 30, 31}, {999, 30, 30},
        {33, 30, 1},    // frame 0 alone is at 0 s, within the 33 ms
        {34, 30, 2},    // frame 1 at 33.3 ms is within
        {1, 1, 1},      {1, 120, 1},   {0, 30, 0},
        // Hours of tour at the most frames a second, in whole numbers.
        {10LL * 3600 * 1000, 120, 10LL * 3600 * 120},
        {10LL * 3600 * 1000 + 1, 120, 10LL * 3600 * 120 + 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MovieFrames(c.ms, c.fps), c.frames) << c.ms << " ms at " << c.fps;
    }
}

// Adds to the temporary folder what the movie tests share: a made-up picture, a writer that checks
// each stage of a MovieFile, and a reader of the result. The tests count the folder's entries to
// see what was left behind.
class MovieFileTest : public TemporaryFolderTest {
  protected:
    // A file that cannot be opened gives an empty string, not an error, so a test must know that
    // there is something in the file before it takes two equal results as proof.
    static std::string Bytes(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Frame k of width x height: a pattern that moves from frame to frame.
    static std::vector<unsigned char> Frame(int width, int height, int k) {
        // Three bytes a pixel, rows one after another with no gap. The cast comes first so that
        // the product is worked out in size_t.
        std::vector<unsigned char> rgb(3 * static_cast<std::size_t>(width) * height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                unsigned char *p = &rgb[3 * (static_cast<std::size_t>(y) * width + x)];
                // The cast keeps the low eight bits, so the ramp starts again: x 63 in frame 1
                // gives 4 * 64 = 256, stored as 0.
                p[0] = static_cast<unsigned char>(4 * (x + k));
                p[1] = static_cast<unsigned char>(5 * y);
                // Squares of 8 x 8 pixels that are 0 or 255; adding k swaps them in each next
                // frame, so one frame written in another's place changes the movie.
                p[2] = static_cast<unsigned char>(((x / 8 + y / 8 + k) % 2) * 255);
            }
        }
        return rgb;
    }
    // The movie of frames frames, each handed in bands of the rows given in
    // turn; whether it was finished, and why not.
    bool Write(const std::string &path, int width, int height, int frames, const std::vector<int> &bands,
               std::string *error) {
        // A local, so each early return below destroys it unfinished, and the caller can then
        // count what remains in the folder.
        MovieFile movie;
        // Counted before Open, since the folder may already hold other entries: two of them in the
        // test of what cannot be written.
        const int before = Entries();
        if (!movie.Open(path, width, height, 25, 18, error)) {
            return false;
        }
        // While the movie is being written, there must be exactly one new entry, and not under the
        // movie's own name.
        if (Entries() != before + 1 || access(path.c_str(), F_OK) == 0) {
            *error = "the movie has its name before it is finished";
            return false;
        }
        for (int k = 0; k < frames; ++k) {
            const std::vector<unsigned char> rgb = Frame(width, height, k);
            // y moves on in the body by the rows really handed over, while b goes round the list
            // of bands. With 48 rows and bands 7, 2, 5, 1 three rounds make 45 rows, and the next
            // band of 7 is cut to the 3 that are left, so no band reaches into the next frame.
            for (int y = 0, b = 0; y < height; b = (b + 1) % static_cast<int>(bands.size())) {
                const int rows = std::min(bands[static_cast<std::size_t>(b)], height - y);
                if (!movie.Rows(&rgb[3 * static_cast<std::size_t>(width) * y], rows, error)) {
                    return false;
                }
                y += rows;
            }
            if (movie.frames() != k + 1) {
                *error = "frame " + std::to_string(k) + " is not counted once whole";
                return false;
            }
        }
        if (!movie.Finish(error)) {
            return false;
        }
        struct stat about {};
        // The size said by the movie is compared with the one on disk, which is possible only
        // after Finish has given the file its name.
        if (stat(path.c_str(), &about) != 0 || about.st_size != movie.bytes() || movie.bytes() <= 0) {
            *error = "the finished file's size is not said";
            return false;
        }
        return true;
    }
};

// The same frames make the same movie in whatever bands their rows come, odd
// sizes and an odd picture (padded) among them.
TEST_F(MovieFileTest, AFramesBandsOfAnySizeMakeTheSameMovie) {
    const struct {
        int width, height;
    } sizes[] = {{64, 48}, {75, 33}};
    for (const auto &size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        std::string error;
        const std::string whole = dir + "/whole.mp4", banded = dir + "/banded.mp4", rows = dir + "/rows.mp4";
        ASSERT_TRUE(Write(whole, size.width, size.height, 5, {size.height}, &error)) << error;
        ASSERT_TRUE(Write(banded, size.width, size.height, 5, {7, 2, 5, 1}, &error)) << error;
        ASSERT_TRUE(Write(rows, size.width, size.height, 5, {1}, &error)) << error;
        // The three movies and nothing besides: no working file outlives Finish.
        EXPECT_EQ(Entries(), 3);
        const std::string bytes = Bytes(whole);
        // An MP4 begins with a box: four bytes of length, then its type. This also shows that the
        // bytes compared below are not empty.
        EXPECT_EQ(bytes.substr(4, 4), "ftyp") << "an MP4";
        EXPECT_EQ(Bytes(banded), bytes);
        EXPECT_EQ(Bytes(rows), bytes);
        // The next size counts three entries again, so the folder must be empty by then. The
        // quotes end before the star, so the shell still expands it.
        ASSERT_EQ(std::system(("rm -f '" + dir + "'/*").c_str()), 0);
    }
}

TEST_F(MovieFileTest, AMovieNotFinishedLeavesNothing) {
    {
        MovieFile movie;
        std::string error;
        ASSERT_TRUE(movie.Open(dir + "/tour.mp4", 32, 32, 30, 18, &error)) << error;
        const std::vector<unsigned char> rgb = Frame(32, 32, 0);
        ASSERT_TRUE(movie.Rows(rgb.data(), 32, &error)) << error;
        // Ten of the second frame's 32 rows: the frame stays open, and the count stays at 1.
        ASSERT_TRUE(movie.Rows(rgb.data(), 10, &error)) << error;
        EXPECT_EQ(movie.frames(), 1);
    }
    // The inner block has ended, so the movie's destructor has run; without that block the
    // unfinished file would still be there to be counted.
    EXPECT_EQ(Entries(), 0);
}

TEST_F(MovieFileTest, WhatCannotBeWrittenSaysSoAndLeavesNothing) {
    ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0700), 0);
    // Nobody reads from this FIFO, and a plain open for writing would wait for a reader, so it has
    // to be refused without waiting.
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    const struct {
        const char *what;
        std::string path;
        std::string said;
    } cases[] = {
        {"a missing folder", dir + "/missing/tour.mp4",
         "cannot write the movie " + dir + "/missing/tour.mp4: No such file"},
        {"a folder", dir + "/folder", "cannot write the movie " + dir + "/folder: it is a folder"},
        {"a FIFO, where the movie's index cannot go back", dir + "/fifo",
         "cannot write the movie " + dir + "/fifo: it is no regular file"},
        {"a name under a file", dir + "/fifo/tour.mp4", "cannot write the movie " + dir + "/fifo/tour.mp4: Not a directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        // Write also returns false when one of its own checks fails; the beginning of the message,
        // compared next, shows that the movie itself refused the path.
        EXPECT_FALSE(Write(c.path, 32, 32, 2, {32}, &error));
        EXPECT_EQ(error.rfind(c.said, 0), 0u) << error;
        EXPECT_EQ(Entries(), 2) << "the folder and the FIFO, nothing else";
    }
}

} // namespace
