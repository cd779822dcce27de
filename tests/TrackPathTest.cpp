// The head's path from a CSV file: poses at and between its lines, before
// the first and after the last, orientations along the shorter arc against
// quaternions worked by hand, a long path's segments found, and wrong files
// refused with the line named.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>

#include "track/track_path.h"
#include "view/saved_view.h"

namespace {

TrackPath Read(const std::string &text) {
    TrackPath path;
    std::string error;
    EXPECT_TRUE(ReadTrackPath(text, &path, &error)) << error;
    return path;
}

void ExpectNear(const double *got, std::initializer_list<double> want, double within) {
    int k = 0;
    for (double w : want) {
        EXPECT_NEAR(got[k], w, within) << "component " << k;
        ++k;
    }
}

TEST(TrackPath, PositionsAtAndBetweenTheLinesHeldAtTheEnds) {
    const TrackPath path = Read("0,0,0,0\n1,1,2,-4\n3,3,2,0\n");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double t;
        double x, y, z;
    } cases[] = {
        {-5, 0, 0, 0},      // before the first line: the first
        {0, 0, 0, 0},       // at lines
        {1, 1, 2, -4},
        {3, 3, 2, 0},
        {0.5, 0.5, 1, -2},  // between them
        {0.25, 0.25, 0.5, -1},
        {2, 2, 2, -2},
        {2.5, 2.5, 2, -1},
        {100, 3, 2, 0},     // after the last: the last
        {nan, 0, 0, 0},     // a time that is no number: the first
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("t = " + std::to_string(c.t));
        const HeadPose pose = PoseAt(path, c.t);
        EXPECT_FALSE(pose.turned);
        ExpectNear(pose.position, {c.x, c.y, c.z}, 1e-15);
        ExpectNear(pose.orientation, {1, 0, 0, 0}, 0);
    }
}

TEST(TrackPath, OrientationsBySlerpAlongTheShorterArc) {
    // Identity, then 90 degrees about y, given unnormalised in the file:
    // (1, 0, 1, 0) is (cos 45, 0, sin 45, 0).
    const TrackPath path = Read("0,0,0,0,2,0,0,0\n2,4,0,0,1,0,1,0\n");
    const double c45 = 0.70710678118654752, c22 = 0.92387953251128674, s22 = 0.38268343236508977;
    const double c11 = 0.98078528040323043, s11 = 0.19509032201612825;
    const struct {
        double t;
        double x;
        double w, qx, qy, qz;
    } cases[] = {
        {-1, 0, 1, 0, 0, 0},
        {0, 0, 1, 0, 0, 0},
        {1, 2, c22, 0, s22, 0},   // the midpoint: 45 degrees about y
        {0.5, 1, c11, 0, s11, 0}, // a quarter: 22.5 degrees
        {2, 4, c45, 0, c45, 0},
        {9, 4, c45, 0, c45, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("t = " + std::to_string(c.t));
        const HeadPose pose = PoseAt(path, c.t);
        EXPECT_TRUE(pose.turned);
        ExpectNear(pose.position, {c.x, 0, 0}, 1e-15);
        ExpectNear(pose.orientation, {c.w, c.qx, c.qy, c.qz}, 1e-15);
    }

    // The same turn given as its negative: the long way round would pass
    // 67.5 degrees about y at the midpoint, the short way 45.
    const TrackPath negated = Read("0,0,0,0,1,0,0,0\n2,0,0,0,-1,0,-1,0\n");
    ExpectNear(PoseAt(negated, 1).orientation, {c22, 0, s22, 0}, 1e-15);
    ExpectNear(PoseAt(negated, 0.5).orientation, {c11, 0, s11, 0}, 1e-15);
}

TEST(TrackPath, SlerpTable) {
    // Axis and angle to a quaternion: the test's own reckoning.
    auto turn = [](double angle, double ax, double ay, double az, double *q) {
        q[0] = std::cos(angle / 2);
        q[1] = ax * std::sin(angle / 2);
        q[2] = ay * std::sin(angle / 2);
        q[3] = az * std::sin(angle / 2);
    };
    const double pi = 3.14159265358979323846;
    const struct {
        const char *what;
        double fromAngle, toAngle, u; // about the same axis, so the angle goes linearly
        double ax, ay, az;
    } cases[] = {
        {"a quarter of 120 degrees about x", 0, 2 * pi / 3, 0.25, 1, 0, 0},
        {"30 to 150 degrees about z, at 0.75", pi / 6, 5 * pi / 6, 0.75, 0, 0, 1},
        {"close turns, where the arc is nearly a line", 0.3, 0.31, 0.25, 0, 0.6, 0.8},
        {"the same turn", 1, 1, 0.3, 0, 1, 0},
        {"at the start", 0.2, 1.2, 0, 1, 0, 0},
        {"at the end", 0.2, 1.2, 1, 1, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        double a[4], b[4], want[4], got[4];
        turn(c.fromAngle, c.ax, c.ay, c.az, a);
        turn(c.toAngle, c.ax, c.ay, c.az, b);
        turn(c.fromAngle + c.u * (c.toAngle - c.fromAngle), c.ax, c.ay, c.az, want);
        Slerp(a, b, c.u, got);
        ExpectNear(got, {want[0], want[1], want[2], want[3]}, 1e-14);
        // b's negative is the same turn and gives the same.
        const double minus[4] = {-b[0], -b[1], -b[2], -b[3]};
        Slerp(a, minus, c.u, got);
        ExpectNear(got, {want[0], want[1], want[2], want[3]}, 1e-14);
    }
}

TEST(TrackPath, CommentsBlanksSpacesAndCarriageReturnsSkipped) {
    const TrackPath path = Read("# t,x,y,z\r\n\r\n  0 , 1, 2,3\r\n   # the walk\n\t\n1,+2,2.5e0,-3\n");
    ASSERT_EQ(path.times.size(), 2u);
    EXPECT_TRUE(path.orientations.empty());
    ExpectNear(PoseAt(path, 0).position, {1, 2, 3}, 0);
    ExpectNear(PoseAt(path, 1).position, {2, 2.5, -3}, 0);
    // The last line without its newline is a line.
    EXPECT_EQ(Read("0,0,0,0\n1,5,0,0").times.size(), 2u);
}

TEST(TrackPath, ALongPathsSegmentsFound) {
    std::string text;
    const int lines = 100001;
    for (int i = 0; i < lines; ++i) {
        text += std::to_string(0.5 * i) + "," + std::to_string(i) + ",0," + std::to_string(static_cast<long>(i) * i) +
                "\n";
    }
    const TrackPath path = Read(text);
    ASSERT_EQ(path.times.size(), static_cast<std::size_t>(lines));
    for (int i = 0; i < lines - 1; i += 997) {
        SCOPED_TRACE(i);
        // A quarter into line i's segment: z is a quarter of the way from
        // i^2 to (i + 1)^2.
        const double z = i * static_cast<double>(i) + 0.25 * (2.0 * i + 1);
        ExpectNear(PoseAt(path, 0.5 * i + 0.125).position, {i + 0.25, 0, z}, 1e-9 * (z + 1));
        ExpectNear(PoseAt(path, 0.5 * i).position, {static_cast<double>(i), 0, i * static_cast<double>(i)}, 0);
    }
}

TEST(TrackPath, WrongFilesNameTheLine) {
    const std::string any = "; a line is t,x,y,z or t,x,y,z,qw,qx,qy,qz";
    const std::string none = "no line gives a pose (t,x,y,z or t,x,y,z,qw,qx,qy,qz)";
    const struct {
        const char *what;
        std::string text, error;
    } cases[] = {
        {"three fields", "0,1,2\n", "line 1: 3 fields" + any},
        {"five", "# t,x,y,z\n0,0,0,0,1\n", "line 2: 5 fields" + any},
        {"one, with spaces between", "0 0 0 0\n", "line 1: 1 field" + any},
        {"kinds mixed", "# c\n0,0,0,0\n\n1,0,0,0,1,0,0,0\n",
         "line 4: 8 fields where line 2 has 4: every line of a path has the same"},
        {"a word", "0,0,0,0\n1,0,x,0\n", "line 2: \"x\" is no number"},
        {"an empty field", "0,0,,0\n", "line 1: a field is empty"},
        {"a trailing comma", "0,0,0,\n", "line 1: a field is empty"},
        {"NaN", "0,nan,0,0\n", "line 1: \"nan\" is no finite number"},
        {"infinity", "0,0,-inf,0\n", "line 1: \"-inf\" is no finite number"},
        {"too large for a double", "0,1e999,0,0\n", "line 1: \"1e999\" is out of a number's range"},
        {"two points", "0,1.5.2,0,0\n", "line 1: \"1.5.2\" is no number"},
        {"hexadecimal", "0,0x10,0,0\n", "line 1: \"0x10\" is no number"},
        {"two signs", "0,+-1,0,0\n", "line 1: \"+-1\" is no number"},
        {"words after the number", "0,0,0,0\n1,0,0,0 m\n", "line 2: \"0 m\" is no number"},
        {"a time again", "0,0,0,0\n0,1,1,1\n", "line 2: t 0 is not after line 1's 0: the times must increase"},
        {"a time back, past a comment", "1,0,0,0\n#\n0.5,0,0,0\n",
         "line 3: t 0.5 is not after line 1's 1: the times must increase"},
        {"a zero quaternion", "0,0,0,0,1,0,0,0\n1,0,0,0,0,0,0,0\n",
         "line 2: the orientation is a zero quaternion, which is no turn"},
        {"an empty file", "", none},
        {"comments alone", "# t,x,y,z\n\n", none},
        {"a control character named as shown", "0,0,0,\x1b[2J\n", "line 1: \"\\x1b[2J\" is no number"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TrackPath path;
        path.times = {42};
        std::string error;
        EXPECT_FALSE(ReadTrackPath(c.text, &path, &error));
        EXPECT_EQ(error, c.error);
        // A refused file leaves the path as it was.
        EXPECT_EQ(path.times, std::vector<double>{42});
    }
}

TEST(TrackPath, TenMillionLinesAtMost) {
    // Blank lines count as lines: ten million are read, one more refused.
    std::string text = "0,0,0,0\n" + std::string(MostTrackLines - 1, '\n');
    TrackPath path;
    std::string error;
    EXPECT_TRUE(ReadTrackPath(text, &path, &error)) << error;
    text += "\n";
    EXPECT_FALSE(ReadTrackPath(text, &path, &error));
    EXPECT_EQ(error, "the file has more than 10000000 lines, the most a path may have");
}

class TrackFile : public ::testing::Test {
  protected:
    void SetUp() override {
        char made[] = "/tmp/track-path-XXXXXX";
        ASSERT_NE(mkdtemp(made), nullptr);
        dir = made;
    }
    void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
    std::string Write(const std::string &name, const std::string &text) {
        std::ofstream(dir + "/" + name) << text;
        return dir + "/" + name;
    }
    std::string dir;
};

TEST_F(TrackFile, ReadFromAFileAndWhatIsNoneRefused) {
    TrackPath path;
    std::string error;
    ASSERT_TRUE(LoadTrackPath(Write("walk.csv", "0,0,0,0\n2,1,0,0\n"), &path, &error)) << error;
    ExpectNear(PoseAt(path, 1).position, {0.5, 0, 0}, 0);

    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Larger than 1 GiB by a byte, without its bytes on the disk.
    const std::string large = dir + "/large.csv";
    const int fd = open(large.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, MostTrackBytes + 1), 0);
    close(fd);
    const struct {
        std::string file, error;
    } cases[] = {
        {dir + "/missing.csv", "cannot read " + dir + "/missing.csv: No such file or directory"},
        {dir, "cannot read " + dir + ": it is a folder"},
        {fifo, "cannot read " + fifo + ": it is no regular file"},
        {large, "cannot read " + large + ": it is larger than 1 GiB, the most a path may be"},
        {Write("bad.csv", "0,0,0,0\n1,0,0\n"), dir + "/bad.csv: line 2: 3 fields; a line is t,x,y,z or t,x,y,z,qw,qx,qy,qz"},
        {Write("empty.csv", ""), dir + "/empty.csv: no line gives a pose (t,x,y,z or t,x,y,z,qw,qx,qy,qz)"},
        {Write("new\nline.csv", "x"), dir + "/new\\nline.csv: line 1: 1 field; a line is t,x,y,z or t,x,y,z,qw,qx,qy,qz"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_FALSE(LoadTrackPath(c.file, &path, &error));
        EXPECT_EQ(error, c.error);
    }
}

} // namespace
