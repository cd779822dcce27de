// The room file: each fault named by its field's path, the model's place by
// default, the text written back to the same bits, the flat wall as a room
// whose screens give the flat wall's frustums, and the example rooms.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

#include "camera/frustum.h"
#include "camera/screen_view.h"
#include "room/room.h"

namespace {

// One screen ahead, 3 m square, as in the README's example.
const std::string Front = R"({"bottom_left": [-1.5, -1.5, -1.5], "bottom_right": [1.5, -1.5, -1.5],
    "top_left": [-1.5, 1.5, -1.5], "pixels": [1920, 1080]})";

// A room of the front screen, the screen given, and the fields after it.
std::string WithScreen(const std::string &screen, const std::string &rest = "") {
    // Front is screens[0] here, so the screen under test is screens[1], the index that the
    // expected errors name. The text in rest lands after the array's closing bracket and has to
    // bring its own leading comma.
    return R"({"screens": [)" + Front + ", " + screen + "]" + rest + "}";
}
std::string WithFields(const std::string &rest) {
    return R"({"screens": [)" + Front + "]" + rest + "}";
}
// A screen whose bottom_left is the origin and whose other corners are given.
std::string Corners(const std::string &bottomRight, const std::string &topLeft, const std::string &rest = "") {
    // The corners come in as JSON text and not as numbers, so a case can hand over a malformed one
    // such as [0, true, 0]. The text in rest lands inside the screen's own object, after "pixels";
    // a second "pixels" passed there is therefore a field given twice.
    return R"({"bottom_left": [0, 0, 0], "bottom_right": )" + bottomRight + R"(, "top_left": )" + topLeft +
           R"(, "pixels": [100, 100])" + rest + "}";
}

// Reads a text that must be refused and returns the message for the caller to compare. It also
// checks that a refusal leaves the caller's room alone, which matters most for faults found late,
// after good screens have been read.
std::string Error(const std::string &text) {
    Room room;
    // 42 is not the default of 0.01, so a reader that put defaults into the caller's room before
    // it failed would be caught as well as one that stored the file's own value.
    room.zNear = 42;
    std::string error;
    // The text is cut to 300 characters because one case is 16 MiB of brackets, which would swamp
    // the test's output.
    EXPECT_FALSE(ReadRoom(text, &room, &error)) << text.substr(0, 300);
    EXPECT_EQ(room.zNear, 42) << "a room refused is left as it was";
    EXPECT_TRUE(room.screens.empty());
    return error;
}

std::string Times(const std::string &text, int n) {
    std::string out;
    for (int k = 0; k < n; ++k) {
        out += text;
    }
    return out;
}

// The check is an EXPECT because gtest's ASSERT macros need a function that returns void. After a
// failed read the caller still gets a room, perhaps with no screens, so callers assert the number
// of screens or use at() before they index.
Room Read(const std::string &text) {
    Room room;
    std::string error;
    EXPECT_TRUE(ReadRoom(text, &room, &error)) << error << "\n" << text;
    return room;
}

// Runs each broken text through Error and compares the whole message, so a change to a field's
// path, a limit or the wording shows up here. Many cases sit just past a limit: 8193 pixels
// against 8192, a place of -100001 against -100000, far equal to near.
TEST(RoomFile, EachFaultNamesItsField) {
    std::string many = R"({"screens": [)";
    // The loop runs to MaxTiles inclusive and so makes one screen too many. The expected text
    // spells out 257 and 256, so it has to change along with MaxTiles.
    for (int k = 0; k <= MaxTiles; ++k) {
        // The brackets round the conditional are needed: without them Front would join only the
        // empty string of the first round, and later rounds would add nothing but commas.
        many += (k ? ", " : "") + Front;
    }
    many += "]}";
    const struct {
        // Both are std::string because many texts are joined together at run time, some of them
        // very long.
        std::string text, error;
    } cases[] = {
        // Missing, unknown, given twice.
        {"{}", "screens: missing"},
        {R"({"screens": []})", "screens: none"},
        {R"({"screens": {}})", "screens: not an array"},
        {many, "screens: 257, more than 256"},
        {R"({"screens": [3]})", "screens[0]: not an object"},
        {R"({"screens": [{"bottom_left": [0, 0, 0], "bottom_right": [1, 0, 0], "pixels": [1, 1]}]})",
         "screens[0].top_left: missing"},
        {R"({"screens": [{"bottom_left": [0, 0, 0], "bottom_right": [1, 0, 0], "top_left": [0, 1, 0]}]})",
         "screens[0].pixels: missing"},
        {WithFields(R"(, "colour": "red")"), "colour: unknown field"},
        {WithScreen(Corners("[1, 0, 0]", "[0, 1, 0]", R"(, "colour": 1)")), "screens[1].colour: unknown field"},
        {WithFields(R"(, "model": {"centre": [0, 0, 0], "colour": 1})"), "model.colour: unknown field"},
        {WithFields(R"(, "near": 0.1, "near": 0.2)"), "near: given twice"},
        {WithScreen(Corners("[1, 0, 0]", "[0, 1, 0]", R"(, "place": [0, 0], "place": [1, 1])")),
         "screens[1].place: given twice"},
        // Not numbers, or not finite.
        {WithScreen(Corners("[1, 0, 0]", R"(["0", "1", "0"])")), "screens[1].top_left: not three numbers"},
        {WithScreen(Corners("[1, 0, 0]", "[0, 1]")), "screens[1].top_left: not three numbers"},
        {WithScreen(Corners("[1, 0, 0]", "[0, 1, 0, 0]")), "screens[1].top_left: not three numbers"},
        {WithScreen(Corners("[1, 0, 0]", "[0, true, 0]")), "screens[1].top_left: not three numbers"},
        {WithScreen(Corners("[1, 0, null]", "[0, 1, 0]")), "screens[1].bottom_right: not three numbers"},
        {WithScreen(Corners("[1, 0, 0]", "[0, 1e999, 0]")), "screens[1].top_left[1]: not a finite number (1e999)"},
        {WithFields(R"(, "near": -1e999)"), "near: not a finite number (-1e999)"},
        {WithFields(R"(, "observer": ["0", 0, 0])"), "observer: not three numbers"},
        {WithFields(R"(, "observer": [0, 0, 0, 0])"), "observer: not three numbers"},
        {WithFields(R"(, "near": "0.1")"), "near: not a number"},
        {WithFields(R"(, "far": [1000])"), "far: not a number"},
        // Screens that are no rectangle, or have no area.
        {WithScreen(Corners("[1, 0, 0]", "[0.0017453283658983088, 0.99999847691328769, 0]")),
         "screens[1]: not a rectangle (its edges meet at 89.9 degrees)"},
        {WithScreen(Corners("[1, 0, 0]", "[1, 1, 0]")), "screens[1]: not a rectangle (its edges meet at 45 degrees)"},
        {WithScreen(Corners("[1, 0, 0]", "[2e-6, 1, 0]")),
         "screens[1]: not a rectangle (its edges meet at 89.9999 degrees)"},
        {WithScreen(Corners("[2, 0, 0]", "[-1, 0, 0]")), "screens[1]: not a rectangle (its edges meet at 180 degrees)"},
        {WithScreen(Corners("[0, 0, 0]", "[0, 1, 0]")), "screens[1]: no area (bottom_right is bottom_left)"},
        {WithScreen(Corners("[1, 0, 0]", "[0, 0, 0]")), "screens[1]: no area (top_left is bottom_left)"},
        {WithScreen(R"({"bottom_left": [-1e308, 0, 0], "bottom_right": [1e308, 0, 0], "top_left": [-1e308, 1, 0],
                        "pixels": [1, 1]})"),
         "screens[1]: too large (an edge is longer than a double holds)"},
        // Pixels, places and monitors.
        {WithScreen(Corners("[1, 0, 0]", "[0, 1, 0]", R"(, "pixels": [0, 1080])")), "screens[1].pixels: given twice"},
        {R"({"screens": [{"bottom_left": [0, 0, 0], "bottom_right": [1, 0, 0], "top_left": [0, 1, 0],
                          "pixels": [0, 1080]}]})",
         "screens[0].pixels: not two whole numbers from 1 to 8192"},
        {R"({"screens": [{"bottom_left": [0, 0, 0], "bottom_right": [1, 0, 0], "top_left": [0, 1, 0],
                          "pixels": [1920.5, 1080]}]})",
         "screens[0].pixels: not two whole numbers from 1 to 8192"},
        {R"({"screens": [{"bottom_left": [0, 0, 0], "bottom_right": [1, 0, 0], "top_left": [0, 1, 0],
                          "pixels": [8193, 1080]}]})",
         "screens[0].pixels: not two whole numbers from 1 to 8192"},
        {R"({"screens": [{"bottom_left": [0, 0, 0], "bottom_right": [1, 0, 0], "top_left": [0, 1, 0],
                          "pixels": [1920]}]})",
         "screens[0].pixels: not two whole numbers from 1 to 8192"},
        {R"({"screens": [{"bottom_left": [0, 0, 0], "bottom_right": [1, 0, 0], "top_left": [0, 1, 0],
                          "pixels": ["1920", "1080"]}]})",
         "screens[0].pixels: not two whole numbers from 1 to 8192"},
        {WithScreen(Corners("[1, 0, 0]", "[0, 1, 0]", R"(, "place": [0.5, 0])")),
         "screens[1].place: not two whole numbers from -100000 to 100000"},
        {WithScreen(Corners("[1, 0, 0]", "[0, 1, 0]", R"(, "place": [0, -100001])")),
         "screens[1].place: not two whole numbers from -100000 to 100000"},
        {WithScreen(Corners("[1, 0, 0]", "[0, 1, 0]", R"(, "monitor": 0)")),
         "screens[1].monitor: not a whole number from 1 up"},
        {WithScreen(Corners("[1, 0, 0]", "[0, 1, 0]", R"(, "monitor": 1.5)")),
         "screens[1].monitor: not a whole number from 1 up"},
        {WithScreen(Corners("[1, 0, 0]", "[0, 1, 0]", R"(, "monitor": 3000000000)")),
         "screens[1].monitor: not a whole number from 1 up"},
        // The clipping planes and the model.
        {WithFields(R"(, "near": 0)"), "near: must be more than 0"},
        {WithFields(R"(, "near": -0.5)"), "near: must be more than 0"},
        {WithFields(R"(, "far": 0.005)"), "far: must be more than near (0.01)"},
        {WithFields(R"(, "near": 0.01, "far": 0.01)"), "far: must be more than near (0.01)"},
        {WithFields(R"(, "near": 2000)"), "far: must be more than near (2000)"},
        {WithFields(R"(, "model": [0, 0, 0])"), "model: not an object"},
        {WithFields(R"(, "model": {"centre": [0, 0]})"), "model.centre: not three numbers"},
        {WithFields(R"(, "model": {"size": 0})"), "model.size: must be more than 0"},
        {WithFields(R"(, "model": {"size": -1})"), "model.size: must be more than 0"},
        {WithFields(R"(, "model": {"size": "1"})"), "model.size: not a number"},
        // Not a room at all.
        {"[1, 2]", "not a JSON object"},
        {"3", "not a JSON object"},
        {"", "not JSON, at byte 1 (line 1, column 1): syntax error while parsing value - unexpected end of input; "
             "expected '[', '{', or a literal"},
        {"{\n  \"screens\": [,]}",
         "not JSON, at byte 17 (line 2, column 15): syntax error while parsing value - unexpected ','; expected "
         "'[', '{', or a literal"},
        {R"({"screens": [1 2]})", "not JSON, at byte 16 (line 1, column 16): syntax error while parsing array - "
                                  "unexpected number literal; expected ']'"},
        {"{\"screens\": [{\"bottom_left\": \"\xff\"}]}",
         "not JSON, at byte 31 (line 1, column 31): syntax error while parsing value - invalid string: ill-formed "
         "UTF-8 byte; last read: '\"?'"},
        // Nested too deep: refused where it goes too deep, before the parser
        // has taken a gigabyte for the brackets of a large file.
        {R"({"screens": [)" + std::string(100000, '[') + std::string(100000, ']') + "]}",
         "screens" + Times("[0]", 15) + ": nested deeper than 16 objects and arrays"},
        {std::string(16 << 20, '['), Times("[0]", 16) + ": nested deeper than 16 objects and arrays"},
        {R"({"screens": [{"bottom_left": [[[[[[[[[[[[[[0]]]]]]]]]]]]]]}]})",
         "screens[0].bottom_left" + Times("[0]", 13) + ": nested deeper than 16 objects and arrays"},
        {R"({"near": 1,)", "not JSON, at byte 12 (line 1, column 12): syntax error while parsing object key - "
                           "unexpected end of input; expected string literal"},
    };
    for (const auto &c : cases) {
        // EXPECT lets the remaining cases run after one fails, and the text is printed to tell
        // which case it was.
        EXPECT_EQ(Error(c.text), c.error) << c.text.substr(0, 300);
    }
}

TEST(RoomFile, TheFieldsAndTheirDefaults) {
    // The accepted side of the limits that EachFaultNamesItsField tests from outside. The side
    // edge leans by 5e-7 of its length, within the 1e-6 allowed, where 2e-6 is refused. The place
    // uses both ends of its range, -100000 and 100000, so the ends themselves are valid.
    Room room = Read(WithScreen(Corners("[1, 0, 0]", "[5e-7, 1, 0]", R"(, "place": [-100000, 100000], "monitor": 2)")));
    ASSERT_EQ(room.screens.size(), 2u) << "edges 1e-6 of their lengths from a right angle make a rectangle";
    const RoomScreen &front = room.screens[0], &second = room.screens[1];
    EXPECT_EQ(front.bottomLeft, (RoomPoint{-1.5, -1.5, -1.5}));
    EXPECT_EQ(front.bottomRight, (RoomPoint{1.5, -1.5, -1.5}));
    EXPECT_EQ(front.topLeft, (RoomPoint{-1.5, 1.5, -1.5}));
    EXPECT_EQ(front.width, 1920);
    EXPECT_EQ(front.height, 1080);
    EXPECT_FALSE(front.placed);
    // 0 stands for no monitor given. It cannot be mistaken for a number from the file, where
    // monitors count from 1 and a 0 is refused.
    EXPECT_EQ(front.monitor, 0);
    EXPECT_EQ(second.width, 100);
    EXPECT_TRUE(second.placed);
    EXPECT_EQ(second.x, -100000);
    EXPECT_EQ(second.y, 100000);
    EXPECT_EQ(second.monitor, 2);
    EXPECT_EQ(room.observer, (RoomPoint{0, 0, 0}));
    // Exact comparison is right here: the default and the literal are the same double, with no
    // arithmetic between them.
    EXPECT_EQ(room.zNear, 0.01);
    EXPECT_EQ(room.zFar, 1000);

    room = Read(WithFields(R"(, "observer": [0.5, 1.75, -2], "near": 0.5, "far": 20)"));
    EXPECT_EQ(room.observer, (RoomPoint{0.5, 1.75, -2}));
    EXPECT_EQ(room.zNear, 0.5);
    EXPECT_EQ(room.zFar, 20);
    // Whole numbers written as decimals are whole.
    room = Read(R"({"screens": [{"bottom_left": [0, 0, 0], "bottom_right": [1, 0, 0], "top_left": [0, 1, 0],
                                "pixels": [1920.0, 1.08e3]}]})");
    // The function at() throws if the read failed and left no screens, where plain indexing would
    // run off an empty vector. 1.08e3 is 1080, a whole number in spite of its notation; 1920.5 is
    // among the refused cases.
    EXPECT_EQ(room.screens.at(0).width, 1920);
    EXPECT_EQ(room.screens.at(0).height, 1080);
}

// The expected centre is the middle of the box round the screens' corners, and the expected size
// is half the box's smallest extent that is not zero. For the front and the floor the box is 3 x 3
// x 1.5, which gives a size of 0.75 and a centre halfway between z = 0 and z = -1.5.
TEST(RoomFile, TheModelByDefaultFillsTheScreensBox) {
    // The floor's top edge is the front screen's bottom edge, at y = -1.5 and z = -1.5, and from
    // there it runs 1.5 m towards the observer. Together they give the box a depth, which the
    // front alone lacks.
    const std::string floor = R"({"bottom_left": [-1.5, -1.5, 0], "bottom_right": [1.5, -1.5, 0],
        "top_left": [-1.5, -1.5, -1.5], "pixels": [100, 100]})";
    const struct {
        std::string text;
        RoomPoint centre;
        double size;
    } cases[] = {
        // The box of a 3 m square is 3 x 3 x 0: the zero extent does not count.
        {WithFields(""), {0, 0, -1.5}, 1.5},
        // A square turned 45 degrees in its plane: its fourth corner (0, 2, 0)
        // makes the box 2 high, not 1.
        {R"({"screens": [{"bottom_left": [0, 0, 0], "bottom_right": [1, 1, 0], "top_left": [-1, 1, 0],
                          "pixels": [10, 10]}]})",
         {0, 1, 0},
         1},
        // The front and a floor before it: 3 wide and high, 1.5 deep.
        {WithScreen(floor), {0, 0, -0.75}, 0.75},
        // Either field given keeps the other's default.
        {WithScreen(floor, R"(, "model": {"size": 4})"), {0, 0, -0.75}, 4},
        {WithScreen(floor, R"(, "model": {"centre": [1, 2, -3]})"), {1, 2, -3}, 0.75},
        {WithScreen(floor, R"(, "model": {"centre": [1, 2, -3], "size": 0.25})"), {1, 2, -3}, 0.25},
        {WithScreen(floor, R"(, "model": {})"), {0, 0, -0.75}, 0.75},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const Room room = Read(c.text);
        // Equality without a tolerance works because the corners used are small multiples of 1/2
        // and halving them loses nothing in binary.
        EXPECT_EQ(room.modelCentre, c.centre);
        EXPECT_EQ(room.modelSize, c.size);
    }
}

// Comparing bits is stricter than ==, which takes -0.0 and 0.0 for equal and would miss a sign
// lost in the text. The copy through memcpy is the well-defined way to look at a double's bits.
std::uint64_t Bits(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

void ExpectSameBits(const RoomPoint &a, const RoomPoint &b, const char *what) {
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(Bits(a[k]), Bits(b[k])) << what << "[" << k << "]: " << a[k] << " against " << b[k];
    }
}

// Writes two rooms as text, reads them back and compares each field, the doubles by their bits.
// One room is made by hand from awkward numbers, the other comes from FlatRoom. Both must also
// pass the reader's own checks, so the awkward values still have to form rectangles and keep near
// below far.
TEST(RoomFile, ItsTextReadsBackBitForBit) {
    // A screen turned about y and one tilted about x, their edges at right
    // angles to the last bit; numbers of every kind the file may hold.
    const double c = std::cos(0.7), s = std::sin(0.7), w = 1.0 / 3, h = 0.1;
    Room room;
    // The bottom edge changes only x and z, the side edge only y. Their dot product is therefore
    // exactly 0 however the cosine and sine were rounded, and the reader cannot refuse the screen
    // for its angle.
    RoomScreen turned;
    turned.bottomLeft = {0.1, -1.0 / 7, -2.0 / 3};
    turned.bottomRight = {0.1 + c * w, -1.0 / 7, -2.0 / 3 - s * w};
    turned.topLeft = {0.1, -1.0 / 7 + h, -2.0 / 3};
    turned.width = 1920, turned.height = 1080;
    RoomScreen tilted;
    // The bottom edge runs along x alone and the side edge in y and z, so this right angle is
    // exact too. The side is 1e7 long because doubles near 1e22 are 2097152 apart: the step in z
    // of about 6.4e6 comes out as three such gaps, while a step of 1 would vanish.
    tilted.bottomLeft = {-0.0, 1e-300, -1e22};
    tilted.bottomRight = {std::sqrt(2.0), 1e-300, -1e22};
    tilted.topLeft = {-0.0, 1e-300 + c * 1e7, -1e22 - s * 1e7};
    // The smallest and the largest pixel counts that the reader accepts.
    tilted.width = 1, tilted.height = 8192;
    tilted.placed = true, tilted.x = -100000, tilted.y = 12345;
    tilted.monitor = 3;
    room.screens = {turned, tilted};
    // The smallest positive double, a negative zero and the smallest normal double: values that a
    // writer with too few digits, or a reader that flushes tiny numbers to zero, would change.
    room.observer = {std::ldexp(1.0, -1074), -0.0, DBL_MIN};
    room.zNear = 1e-300;
    room.zFar = DBL_MAX;
    // The last number is above 2^53 and is stored as 123456789012345680, since doubles of that
    // size are 16 apart. The test asks for the stored double back, not for the digits in the
    // source.
    room.modelCentre = {1.0 / 3, -1e22, 123456789012345678.0};
    room.modelSize = 1.0 / 7;

    const Room flat = FlatRoom(Grid(), 63);
    for (const Room &original : {room, flat}) {
        const std::string text = RoomText(original);
        SCOPED_TRACE(text);
        const Room back = Read(text);
        // An ASSERT, because the loop below indexes both rooms with the same k.
        ASSERT_EQ(back.screens.size(), original.screens.size());
        for (std::size_t k = 0; k < back.screens.size(); ++k) {
            const RoomScreen &a = original.screens[k], &b = back.screens[k];
            ExpectSameBits(a.bottomLeft, b.bottomLeft, "bottom_left");
            ExpectSameBits(a.bottomRight, b.bottomRight, "bottom_right");
            ExpectSameBits(a.topLeft, b.topLeft, "top_left");
            EXPECT_EQ(a.width, b.width);
            EXPECT_EQ(a.height, b.height);
            EXPECT_EQ(a.placed, b.placed);
            EXPECT_EQ(a.x, b.x);
            EXPECT_EQ(a.y, b.y);
            EXPECT_EQ(a.monitor, b.monitor);
        }
        ExpectSameBits(original.observer, back.observer, "observer");
        ExpectSameBits(original.modelCentre, back.modelCentre, "model.centre");
        EXPECT_EQ(Bits(original.zNear), Bits(back.zNear));
        EXPECT_EQ(Bits(original.zFar), Bits(back.zFar));
        EXPECT_EQ(Bits(original.modelSize), Bits(back.modelSize));
        // Writing the room that was read must give the same text again, so reading and writing can
        // be repeated without the file drifting.
        EXPECT_EQ(RoomText(back), text);
    }
    // "place" and "monitor" only where a screen has them; the rest always.
    const std::string text = RoomText(room);
    // The first and the last match are at the same spot, so the word occurs at most once. It would
    // also hold if the word were absent; the next check rules that out by finding the tilted
    // screen's fields, and shows that "monitor" closes the object.
    EXPECT_EQ(text.find("\"place\""), text.rfind("\"place\""));
    EXPECT_NE(text.find("\"place\": [-100000, 12345], \"monitor\": 3}"), std::string::npos);
    EXPECT_EQ(text.find("\"monitor\""), text.rfind("\"monitor\""));
    // The numbers have as many digits as it takes to read the same double back: 1/7 needs 17,
    // while 1e-300 stays short.
    for (const char *field : {"\"observer\": ", "\"near\": 1e-300", "\"far\": 1.7976931348623157e+308",
                              "\"model\": {\"centre\": ", "\"size\": 0.14285714285714285"}) {
        EXPECT_NE(text.find(field), std::string::npos) << field;
    }
}

struct FlatCase {
    const char *name;
    Grid grid;
    float angle;
    // In metres. A 0 leaves the size to FlatRoom, and the test then skips its check of the width.
    double screenWidth;
};

Grid MakeGrid(int columns, int rows, int width, int height, int bezelX, int bezelY, bool aspect) {
    Grid g;
    g.columns = columns, g.rows = rows;
    // The size and the shape are set alike, and the fields not named here, such as sizes, keep
    // Grid's defaults.
    g.width = g.shapeWidth = width, g.height = g.shapeHeight = height;
    g.bezelX = bezelX, g.bezelY = bezelY, g.aspect = aspect;
    return g;
}

// A frustum depends on the directions from the observer to the corners, scaled to the near plane,
// and not on how big the screens are: twice the size at twice the distance gives the same one. So
// walls of 0.5 m and 2 m screens must match TileFrustum just as the default size does, both as
// made and after a trip through the text.
TEST(FlatRoom, ItsScreensGiveTheFlatWallsFrustums) {
    const FlatCase cases[] = {
        {"the default wall", Grid(), 90, 0},
        {"frames and the wall's aspect", MakeGrid(3, 2, 200, 150, 40, 30, true), 60, 0},
        {"4x3, frames across, 0.5 m screens", MakeGrid(4, 3, 120, 100, 16, 0, false), 178, 0.5},
        {"1x4 in the wall's shape, 2 m screens", MakeGrid(1, 4, 300, 80, 0, 0, true), 3, 2},
    };
    for (const FlatCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Room flat = FlatRoom(c.grid, c.angle, c.screenWidth);
        ASSERT_EQ(flat.screens.size(), static_cast<std::size_t>(TileCount(c.grid)));
        EXPECT_EQ(flat.observer, (RoomPoint{0, 0, 0}));
        EXPECT_EQ(flat.zNear, 1);
        EXPECT_EQ(flat.zFar, 100);
        EXPECT_EQ(flat.modelCentre, (RoomPoint{0, 0, -10})) << "the cubes' midpoint";
        if (c.screenWidth > 0) {
            const RoomScreen &first = flat.screens[0];
            // The screens are parallel to x, so the difference in x is the full width. The
            // tolerance grows with the width and leaves room only for the rounding of the corners
            // and of this subtraction.
            EXPECT_NEAR(first.bottomRight[0] - first.bottomLeft[0], c.screenWidth, 1e-15 * c.screenWidth);
        }
        Room read;
        std::string error;
        // Calls ReadRoom directly and not through Read, so that a failure ends the test before the
        // loop indexes the screens.
        ASSERT_TRUE(ReadRoom(RoomText(flat), &read, &error)) << error;
        // The cast gives both entries the type const Room *; without it the list would mix two
        // pointer types and its type could not be deduced.
        for (const Room *room : {&flat, const_cast<const Room *>(&read)}) {
            for (int n = 1; n <= TileCount(c.grid); ++n) {
                SCOPED_TRACE(testing::Message() << (room == &flat ? "made" : "read back") << ", tile " << n);
                // Tiles count from 1 and screens from 0, so screen n - 1 has to be tile n. The
                // checks of TileX and TileY below would show a wall written out in another order.
                const RoomScreen &s = room->screens[n - 1];
                const ScreenView view = ViewOfScreen(s.bottomLeft.data(), s.bottomRight.data(), s.topLeft.data(),
                                                     room->observer.data(), room->zNear, room->zFar);
                const Frustum want = TileFrustum(c.angle, c.grid, n);
                EXPECT_TRUE(view.seen);
                // The sides are computed from the corners and may differ in the last digits, hence
                // the tolerance. The near and far distances only pass through and are compared
                // exactly.
                EXPECT_NEAR(view.frustum.left, want.left, 1e-12);
                EXPECT_NEAR(view.frustum.right, want.right, 1e-12);
                EXPECT_NEAR(view.frustum.bottom, want.bottom, 1e-12);
                EXPECT_NEAR(view.frustum.top, want.top, 1e-12);
                EXPECT_EQ(view.frustum.zNear, want.zNear);
                EXPECT_EQ(view.frustum.zFar, want.zFar);
                EXPECT_EQ(s.width, c.grid.width);
                EXPECT_EQ(s.height, c.grid.height);
                EXPECT_TRUE(s.placed);
                EXPECT_EQ(s.x, TileX(c.grid, n));
                EXPECT_EQ(s.y, TileY(c.grid, n));
                EXPECT_EQ(s.monitor, 0);
            }
        }
    }
}

TEST(FlatRoom, ItsModelStandsWhereTheFlatWallFramesOne) {
    // The default wall at 90 degrees is about 2 wide and 2 high at z = -1:
    // a sphere of radius r fits it at a distance of r sqrt(1 + t^2) / t,
    // t the frustum's half side over the near plane's 1. At the cubes' 10
    // the sphere, and the box's diagonal, is 2 r.
    const Room flat = FlatRoom(Grid(), 90);
    const double t = TileFrustum(90, Grid(), 6).top;
    EXPECT_NEAR(flat.modelSize, 2 * 10 * t / std::sqrt(1 + t * t), 1e-12);
    // A number written out by hand, which does not depend on TileFrustum as the check above does.
    // With t exactly 1 the size would be 20 / sqrt(2), about 14.142, just outside the tolerance,
    // so t has to be a little below 1.
    EXPECT_NEAR(flat.modelSize, 14.13, 0.01);
    EXPECT_EQ(flat.modelCentre, (RoomPoint{0, 0, -10}));
    // The same for a wall of another shape: its narrower side frames it.
    Grid wide;
    wide.columns = 4;
    wide.aspect = true;
    const Room shaped = FlatRoom(wide, 90);
    // With four columns the wall is wider than it is high, so half its height, the top of tile 8
    // on a near plane of 1, takes the part of t.
    const double half = TileFrustum(90, wide, 8).top;
    EXPECT_NEAR(shaped.modelSize, 2 * 10 * half / std::sqrt(1 + half * half), 1e-12);
}

TEST(RoomGrid, OneRowOfTheScreensPixels) {
    // The second screen has a place on the desktop, which must not affect the grid: its left edge
    // is expected at 1920, straight after the first screen, and not at 7.
    Room room = Read(WithScreen(Corners("[1, 0, 0]", "[0, 1, 0]", R"(, "place": [7, 9])")));
    room.screens.push_back(room.screens[0]);
    // The copy gets a size of its own, so that three different sizes show whether widths and
    // heights are looked up per tile. The room goes straight to RoomGrid, so the corners need not
    // suit the new pixels.
    room.screens[2].width = 640, room.screens[2].height = 480;
    const Grid grid = RoomGrid(room);
    EXPECT_EQ(grid.columns, 3);
    EXPECT_EQ(grid.rows, 1);
    EXPECT_EQ(grid.width, 1920);
    EXPECT_EQ(grid.height, 1080);
    EXPECT_EQ(grid.shapeWidth, 1920);
    EXPECT_EQ(grid.shapeHeight, 1080);
    EXPECT_EQ(grid.bezelX, 0);
    EXPECT_EQ(grid.bezelY, 0);
    EXPECT_FALSE(grid.aspect);
    ASSERT_EQ(grid.sizes.size(), 3u);
    // Each left edge is the sum of the widths before it: 0, then 1920, then 1920 + 100 = 2020.
    // Adding the last 640 gives the picture's width of 2660, while its height is that of the
    // tallest screen, 1080.
    const int widths[] = {1920, 100, 640}, heights[] = {1080, 100, 480}, lefts[] = {0, 1920, 2020};
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(TileWidth(grid, n), widths[n - 1]);
        EXPECT_EQ(TileHeight(grid, n), heights[n - 1]);
        EXPECT_EQ(TileLeft(grid, n), lefts[n - 1]);
    }
    EXPECT_EQ(PictureWidth(grid), 2660);
    EXPECT_EQ(PictureHeight(grid), 1080);
}

std::string FileText(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // A file that could not be opened has its fail bit set and is neither good nor at its end, so
    // the path is reported. The function then returns an empty string, which callers have to
    // expect.
    EXPECT_TRUE(in.good() || in.eof()) << path;
    return text.str();
}

TEST(ExampleRooms, ReadAndFaceTheObserver) {
    const struct {
        const char *name;
        std::size_t screens;
    } examples[] = {{"cave.json", 4}, {"arc12.json", 12}};
    for (const auto &e : examples) {
        SCOPED_TRACE(e.name);
        const std::string text = FileText(std::string(TILEWALL_SOURCE_DIR) + "/examples/rooms/" + e.name);
        // Stops here on a missing or empty file, before the reader adds a complaint of its own
        // about the syntax.
        ASSERT_FALSE(text.empty());
        const Room room = Read(text);
        ASSERT_EQ(room.screens.size(), e.screens);
        // Each screen's corners in the order that turns its front to the
        // observer: otherwise it would show only the background.
        for (std::size_t k = 0; k < room.screens.size(); ++k) {
            const RoomScreen &s = room.screens[k];
            const ScreenView view = ViewOfScreen(s.bottomLeft.data(), s.bottomRight.data(), s.topLeft.data(),
                                                 room.observer.data(), room.zNear, room.zFar);
            EXPECT_TRUE(view.seen) << "screen " << k;
            // Square pixels: the screen's shape is its pixels'.
            const double across = std::hypot(s.bottomRight[0] - s.bottomLeft[0], s.bottomRight[1] - s.bottomLeft[1],
                                             s.bottomRight[2] - s.bottomLeft[2]);
            const double up = std::hypot(s.topLeft[0] - s.bottomLeft[0], s.topLeft[1] - s.bottomLeft[1],
                                         s.topLeft[2] - s.bottomLeft[2]);
            // The cast avoids whole-number division, which would make 1920 / 1080 come out as 1.
            // The lengths are taken in three dimensions because the screens may be turned or lie
            // flat.
            EXPECT_NEAR(across / up, static_cast<double>(s.width) / s.height, 1e-9) << "screen " << k;
        }
    }
}

TEST(ExampleRooms, TheArcsScreensMeetEdgeToEdge) {
    const Room arc = Read(FileText(std::string(TILEWALL_SOURCE_DIR) + "/examples/rooms/arc12.json"));
    ASSERT_EQ(arc.screens.size(), 12u);
    // Only x and z are fixed: y is taken from the file itself, so the check holds at whatever
    // height the arc stands. With the next check it pins the ends at 90 degrees to the left and to
    // the right, which the loop over the inner joints leaves out.
    EXPECT_EQ(arc.screens.front().bottomLeft, (RoomPoint{-2, arc.screens[0].bottomLeft[1], 0}));
    EXPECT_EQ(arc.screens.back().bottomRight, (RoomPoint{2, arc.screens[0].bottomLeft[1], 0}));
    for (std::size_t k = 0; k + 1 < arc.screens.size(); ++k) {
        // Exact equality, so neighbours must have their shared corner written with the same value;
        // a tolerance would let a hairline gap or overlap through.
        EXPECT_EQ(arc.screens[k].bottomRight, arc.screens[k + 1].bottomLeft) << "screens " << k << " and " << k + 1;
        // Each corner 2 m from the observer's axis, each screen a 15 degree step.
        const RoomPoint &p = arc.screens[k].bottomRight;
        EXPECT_NEAR(std::hypot(p[0], p[2]), 2, 1e-12);
        // The angle is measured from straight ahead, which is -z, and grows to the right. Twelve
        // screens of 15 degrees span 180, so the first joint is at -90 + 15 = -75 degrees and the
        // eleventh, with k = 10, at 75.
        EXPECT_NEAR(std::atan2(p[0], -p[2]) * 180 / std::acos(-1.0), -90 + 15.0 * (k + 1), 1e-9);
    }
}

} // namespace
