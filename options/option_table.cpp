// The options table of both executables, and the readers of its values.
#include "options/options.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "text/names.h"
#include "view/view_state.h"

namespace {

// What a wrong value of a pair option says: what the option takes and what it got.
std::string WrongValue(const char *option, const char *takes, const char *value) {
    return std::string(option) + " takes " + takes + ", not \"" + ShownName(value) + "\"";
}

} // namespace

// Reads [ADDRESS:]PORT. Without a colon the whole text is the port and the address is 127.0.0.1.
// The results are written only once both parts have passed, so a refused text leaves them as they
// were.
bool ReadListen(const char *text, std::string *address, int *port) {
    std::string value = text, host = "127.0.0.1", digits = value;
    // The last colon divides the two, since an IPv6 address has colons of its own: [::1]:8080
    // gives the host [::1] and the digits 8080.
    const std::size_t colon = value.rfind(':');
    if (colon != std::string::npos) {
        host = value.substr(0, colon);
        digits = value.substr(colon + 1);
        // Brackets mark an IPv6 address and are taken off, so the caller gets ::1. One without
        // brackets goes to the IPv4 branch and is refused there, as is an empty host.
        if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
            host = host.substr(1, host.size() - 2);
            in6_addr six{};
            if (inet_pton(AF_INET6, host.c_str(), &six) != 1) {
                return false;
            }
        } else {
            in_addr four{};
            if (inet_pton(AF_INET, host.c_str(), &four) != 1) {
                return false;
            }
        }
    }
    // The order matters: std::stoi throws on text without digits and on numbers too large for an
    // int, so it runs only after the length and the characters are checked. The most it can meet
    // is 99999, which the last test refuses.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(digits) > 65535) {
        return false;
    }
    *address = host;
    *port = std::stoi(digits);
    return true;
}

// Reads two whole numbers from low to high with an x between them, such as 4x3: no sign, no
// spaces, nothing after. Both results stay as they were unless the whole text passes.
bool ReadPair(const char *text, int low, int high, int *a, int *b) {
    int numbers[2] = {0, 0};
    const char *c = text;
    for (int k = 0; k < 2; ++k) {
        // Each half needs a digit of its own, so x3 and 4x are refused.
        if (*c < '0' || *c > '9') {
            return false;
        }
        long number = 0;
        for (; *c >= '0' && *c <= '9'; ++c) {
            // Held at high + 1, which keeps a long run of digits from growing without end and
            // still fails the range check below. With high 16, the text 999 goes 9, 17, 17.
            number = std::min(10 * number + (*c - '0'), static_cast<long>(high) + 1);
        }
        // The first number has to end at the x and the second at the end of the text, so 4x3x2 and
        // 4x3 with a space after it fail here.
        if (number < low || number > high || *c != (k == 0 ? 'x' : '\0')) {
            return false;
        }
        numbers[k] = static_cast<int>(number);
        ++c;
    }
    *a = numbers[0];
    *b = numbers[1];
    return true;
}

bool ReadWhole(const char *text, int low, int high, int *n) {
    // Digits only, read as a pair's first half would be.
    int number = 0, zero = 0;
    // The pair is read from 0, not from low, because the added 0 has to pass too; low is checked
    // apart, on the number alone. "12" is read as "12x0" and gives 12, while a text "3x0" becomes
    // "3x0x0" and is refused.
    const std::string pair = std::string(text) + "x0";
    if (text[0] == '\0' || !ReadPair(pair.c_str(), 0, high, &number, &zero) || number < low) {
        return false;
    }
    *n = number;
    return true;
}

// Reads a plain decimal number from low to high, both ends included. The form is checked by hand
// first, as std::strtod by itself would take exponents, hexadecimal and leading spaces, and would
// stop quietly at the first character it can't use.
bool ReadDegrees(const char *text, double low, double high, float *degrees) {
    // Digits, one point at most, a sign before them: no exponent, no "inf" or "nan".
    const char *p = text;
    if (*p == '-' || *p == '+') {
        ++p;
    }
    int digits = 0, points = 0;
    for (const char *q = p; *q != '\0'; ++q) {
        if (*q >= '0' && *q <= '9') {
            ++digits;
        } else if (*q == '.' && points == 0) {
            ++points;
        } else {
            return false;
        }
    }
    // A sign or a point alone has no digit and is refused; .5 and 5. both pass.
    if (digits == 0 || digits > 32) {
        return false;
    }
    const double value = std::strtod(text, nullptr);
    // The bounds are compared as doubles, before the value is rounded to a float.
    if (!(value >= low && value <= high)) {
        return false;
    }
    *degrees = static_cast<float>(value);
    return true;
}

// Reads a number and an optional unit into whole bytes, a fraction of a byte dropped: 1.5K is 1500
// and 1.5Ki is 1536. *bytes is written only when the size is accepted.
bool ReadSize(const char *text, unsigned long long *bytes) {
    const std::string value = text;
    std::size_t digits = 0;
    bool point = false;
    while (digits < value.size() &&
           ((value[digits] >= '0' && value[digits] <= '9') || (value[digits] == '.' && !point))) {
        point = point || value[digits] == '.';
        ++digits;
    }
    // The number has to begin and end with a digit, so .5G and 5.G are refused though ReadDegrees
    // takes such forms. The 20 characters count the point.
    if (digits == 0 || digits > 20 || value[0] == '.' || value[digits - 1] == '.') {
        return false;
    }
    const double number = std::strtod(value.substr(0, digits).c_str(), nullptr);
    const double kibi = 1024;
    // The empty unit is plain bytes. Units match by case, so 5k is refused where 5K passes.
    const struct {
        const char *unit;
        double factor;
    } units[] = {{"", 1},
                 {"B", 1},
                 {"K", 1e3},
                 {"KB", 1e3},
                 {"M", 1e6},
                 {"MB", 1e6},
                 {"G", 1e9},
                 {"GB", 1e9},
                 {"T", 1e12},
                 {"TB", 1e12},
                 {"Ki", kibi},
                 {"KiB", kibi},
                 {"Mi", kibi * kibi},
                 {"MiB", kibi * kibi},
                 {"Gi", kibi * kibi * kibi},
                 {"GiB", kibi * kibi * kibi},
                 {"Ti", kibi * kibi * kibi * kibi},
                 {"TiB", kibi * kibi * kibi * kibi}};
    for (const auto &[unit, factor] : units) {
        // Everything after the number is compared with the unit, not just its start, so the order
        // of the rows doesn't matter, and 5GBx matches none and is refused.
        if (value.compare(digits, std::string::npos, unit) == 0) {
            const double all = std::floor(number * factor);
            // Less than one whole byte is refused, such as 0 or 0.5 without a unit. The upper
            // bound lies under 2 to the 64th, about 1.845e19, because converting a larger double
            // to a 64-bit integer is undefined.
            if (all < 1 || all > 1.8e19) {
                return false;
            }
            *bytes = static_cast<unsigned long long>(all);
            return true;
        }
    }
    return false;
}

// Reads a length as a double, from low to high with both ends included. ReadDegrees serves only to
// check the form: its bounds here are wide, yet within what a float holds, and the real range is
// checked afterwards.
bool ReadMetres(const char *text, double low, double high, double *metres) {
    float value = 0;
    // The same words as degrees: a sign, digits and at most one point.
    if (!ReadDegrees(text, -1e30, 1e30, &value)) {
        return false;
    }
    // Read again from the text, since the float above has lost digits: 0.064 would come back as
    // about 0.0640000030.
    const double exact = std::strtod(text, nullptr);
    if (!(exact >= low && exact <= high)) {
        return false;
    }
    *metres = exact;
    return true;
}

// A row holds the option's name, whether it takes a value, the value's name, the walls it is for,
// its help, and a function that stores the value and returns an empty string, or the message for a
// wrong value. Limits stand in the help, the reader's call and the message alike, so a change to
// one has to reach all three. The flags ending in Given are set before the value is read, thus for
// a refused one too.
const Option OptionTable[] = {
    {"--fullscreen", NoValue, nullptr, ClusterWall, "make the window fill its screen from the start",
     [](Options *o, const char *) {
         o->fullScreen = true;
         return std::string();
     }},
    {"--monitors", OptionalValue, "NAME1,...,NAMEn", SingleWall | ClusterWall,
     "each tile covers a monitor of the X screen",
     [](Options *o, const char *names) {
         // The flag is set whether or not names come with the option.
         o->monitors = true;
         o->monitorNames = names;
         return std::string();
     }},
    {"--model", Value, "FILE", SingleWall | ClusterWall, "show the 3-D model in FILE instead of the cubes",
     [](Options *o, const char *file) {
         o->model = file;
         return std::string();
     }},
    {"--spin", Value, "DEGREES", SingleWall | ClusterWall, "the model's turn per second, -360 to 360 (20)",
     [](Options *o, const char *value) {
         o->spinGiven = true;
         // A refused value leaves o->spin as it was; the message is what reports it.
         return ReadDegrees(value, -360, 360, &o->spin)
                    ? std::string()
                    : WrongValue("--spin", "degrees per second from -360 to 360 (such as 20, -7.5 or 0)",
                                 value);
     }},
    {"--light", Value, "head|white|scene", SingleWall | ClusterWall,
     "the model's light: from the eye, white or gold",
     [](Options *o, const char *value) {
         o->lightGiven = true;
         const std::string light = value;
         // A word that is none of the three sets Head here, but the next lines then return the
         // message for it.
         o->light = light == "scene" ? Light::Scene : light == "white" ? Light::White : Light::Head;
         return light == "head" || light == "scene" || light == "white"
                    ? std::string()
                    : WrongValue("--light", "head, white or scene", value);
     }},
    {"--up", Value, "AXIS", SingleWall | ClusterWall, "the model's up: y, -y, z, -z, x or -x (y)",
     [](Options *o, const char *value) {
         o->upGiven = true;
         // The match is exact: Y and +y are refused.
         return ReadUp(value, &o->up)
                    ? std::string()
                    : WrongValue("--up", "the model's axis that points up: y, -y, z, -z, x or -x", value);
     }},
    {"--background", Value, "COLOUR", SingleWall | ClusterWall,
     "background: RRGGBB, black, white, grey (white)",
     [](Options *o, const char *value) {
         return ReadColour(value, &o->background)
                    ? std::string()
                    : WrongValue(
                          "--background",
                          "a colour: RRGGBB or #RRGGBB in hexadecimal (such as 202020), black, white or grey",
                          value);
     }},
    {"--point-size", Value, "N", SingleWall | ClusterWall, "a point cloud's points, 1 to 16 pixels (1)",
     [](Options *o, const char *value) {
         o->pointSizeGiven = true;
         return ReadWhole(value, 1, 16, &o->pointSize)
                    ? std::string()
                    : WrongValue("--point-size", "a whole number of pixels from 1 to 16 (such as 1 or 3)",
                                 value);
     }},
    {"--detail", Value, "PIXELS", SingleWall | ClusterWall, "a model's error, 0 to 64 pixels; 0: in full (1)",
     [](Options *o, const char *value) {
         o->detailGiven = true;
         // ReadDegrees serves as the reader of any decimal number, so fractions of a pixel such as
         // 0.5 pass.
         return ReadDegrees(value, 0, 64, &o->detail)
                    ? std::string()
                    : WrongValue("--detail", "pixels from 0 to 64 (such as 1, 0.5 or 0 for the full model)",
                            value);
     }},
    {"--texture-limit", Value, "PIXELS", SingleWall | ClusterWall,
     "an image's longest side, 64 to 16384 (8192)",
     [](Options *o, const char *value) {
         o->textureLimitGiven = true;
         return ReadWhole(value, 64, 16384, &o->textureLimit)
                    ? std::string()
                    : WrongValue("--texture-limit",
                            "a whole number of pixels from 64 to 16384 (such as 8192 or 2048)", value);
     }},
    {"--cache", Value, "DIR", SingleWall | ClusterWall, "keep prepared models in DIR (~/.cache/tilewall)",
     [](Options *o, const char *dir) {
         o->cache = dir;
         // The name is stored either way; only an empty one is an error. Whether the folder exists
         // is not looked at here.
         return dir[0] != '\0' ? std::string() : std::string("--cache takes a folder, not \"\"");
     }},
    {"--no-cache", NoValue, nullptr, SingleWall | ClusterWall, "prepare every model anew, and keep none",
     [](Options *o, const char *) {
         // o->cache is left alone, and --cache leaves this flag alone, so the order of the two
         // options makes no difference here.
         o->noCache = true;
         return std::string();
     }},
    {"--cache-size", Value, "SIZE", SingleWall | ClusterWall, "the cache's bound, such as 500M or 20G (20G)",
     [](Options *o, const char *value) {
         // The default's 20G is 20000000000 bytes, where 20Gi would be 21474836480.
         return ReadSize(value, &o->cacheSize)
                    ? std::string()
                    : WrongValue(
                          "--cache-size",
                          "a size: bytes, or a number with K, M, G or T (powers of 1000) or Ki, Mi, Gi or "
                          "Ti (of 1024), such as 500M or 20G",
                          value);
     }},
    {"--stretch", NoValue, nullptr, SingleWall | ClusterWall, "a model's view square, not the wall's shape",
     [](Options *o, const char *) {
         o->stretch = true;
         return std::string();
     }},
    {"--snapshot", Value, "FILE", SingleWall | ClusterWall, "save the wall's picture as FILE (PNG), then end",
     [](Options *o, const char *file) {
         o->snapshot = file;
         return std::string();
     }},
    {"--snapshot-pass", Value, "N", SingleWall | ClusterWall,
     "with --snapshot: of the pass after N steps (0)",
     [](Options *o, const char *value) {
         o->snapshotPassGiven = true;
         int pass = 0;
         // The comma operator stores the pass and then yields the empty string, so both sides of
         // the conditional are strings and o->snapshotPass changes only when the value is
         // accepted.
         return ReadWhole(value, 0, 1000000000, &pass)
                    ? (o->snapshotPass = pass, std::string())
                    : WrongValue("--snapshot-pass", "a whole number of passes from 0 (such as 0 or 120)",
                                 value);
     }},
    {"--console", Value, "[ADDRESS:]PORT", SingleWall | ClusterWall,
     "serve the console there (port 0: any free one)",
     [](Options *o, const char *value) {
         return ReadListen(value, &o->consoleAddress, &o->consolePort)
                    ? std::string()
                    : WrongValue("--console",
                            "[ADDRESS:]PORT, a port from 0 to 65535 after an optional numeric address "
                            "(such as 8080, 0.0.0.0:8080 or [::1]:8080)",
                            value);
     }},
    {"--models", Value, "DIR", SingleWall | ClusterWall, "the folder whose models the console loads",
     [](Options *o, const char *folder) {
         o->models = folder;
         return std::string();
     }},
    {"--grid", Value, "CxR", SingleWall | ClusterWall, "C columns by R rows of tiles (3x2)",
     [](Options *o, const char *value) {
         o->gridGiven = true;
         // The message spells out the limit that MaxGridSide sets, so the two have to change
         // together.
         return ReadPair(value, 1, MaxGridSide, &o->grid.columns, &o->grid.rows)
                    ? std::string()
                    : WrongValue("--grid", "CxR, columns and rows from 1 to 16 each (such as 4x3)", value);
     }},
    {"--tile-size", Value, "WxH", SingleWall | ClusterWall, "each tile's window W by H pixels (250x250)",
     [](Options *o, const char *value) {
         o->tileSizeGiven = true;
         const bool read = ReadPair(value, 1, MaxTilePixels, &o->grid.width, &o->grid.height);
         // The shape follows the window's size, so 1920x1080 sets both. After a refused value this
         // copies the width and height already there, as ReadPair has written nothing.
         o->grid.shapeWidth = o->grid.width;
         o->grid.shapeHeight = o->grid.height;
         return read ? std::string()
                     : WrongValue("--tile-size",
                             "WxH, a width and a height in pixels from 1 to 8192 each (such as 1920x1080)",
                             value);
     }},
    {"--bezel", Value, "BXxBY", SingleWall | ClusterWall, "screens' frames: BX across, BY down (0x0)",
     [](Options *o, const char *value) {
         o->bezelGiven = true;
         // The range starts at 0, unlike the grid's and the tile size's: 40x0 is a frame across
         // and none down.
         return ReadPair(value, 0, MaxTilePixels, &o->grid.bezelX, &o->grid.bezelY)
                    ? std::string()
                    : WrongValue("--bezel",
                            "BXxBY, the pixels between two screens across and down, from 0 to 8192 each "
                            "(such as 40x30)",
                            value);
     }},
    {"--aspect", NoValue, nullptr, SingleWall | ClusterWall, "give the view the wall's shape, not a square",
     [](Options *o, const char *) {
         o->grid.aspect = true;
         o->aspectGiven = true;
         return std::string();
     }},
    {"--room", Value, "FILE", SingleWall | ClusterWall, "the screens placed in a room, from FILE (JSON)",
     [](Options *o, const char *file) {
         o->room = file;
         return std::string();
     }},
    {"--print-tiles", NoValue, nullptr, ClusterWall,
     "print how many tiles (processes) the wall has, and exit",
     [](Options *o, const char *) {
         o->printTiles = true;
         return std::string();
     }},
    {"--print-room", NoValue, nullptr, SingleWall, "print the flat wall as a room file, and exit",
     [](Options *o, const char *) {
         o->printRoom = true;
         return std::string();
     }},
    {"--screen-width", Value, "METRES", SingleWall, "with --print-room: each screen's width",
     [](Options *o, const char *value) {
         o->screenWidthGiven = true;
         // ReadMetres includes both ends of its range, so "above 0" is asked for as at least a
         // millionth of a metre.
         return ReadMetres(value, 1e-6, 1e6, &o->screenWidth)
                    ? std::string()
                    : WrongValue("--screen-width", "metres above 0 (such as 1.2)", value);
     }},
    {"--track", Value, "SOURCE", SingleWall | ClusterWall, "the head in a room: FILE.csv or osc.udp://[A]:P",
     [](Options *o, const char *source) {
         o->track = source;
         return std::string();
     }},
    {"--stereo", Value, "MODE", SingleWall | ClusterWall, "anaglyph, side-by-side, top-bottom or quad",
     [](Options *o, const char *value) {
         o->stereoGiven = true;
         const std::string mode = value;
         const struct {
             const char *name;
             Stereo stereo;
         } modes[] = {{"off", Stereo::Off},
                      {"anaglyph", Stereo::Anaglyph},
                      {"side-by-side", Stereo::SideBySide},
                      {"top-bottom", Stereo::TopBottom},
                      {"quad", Stereo::Quad}};
         // A match returns at once; a word that gets past the loop is unknown and leaves o->stereo
         // as it was. A new mode needs its row above and its name in the message and the help.
         for (const auto &m : modes) {
             if (mode == m.name) {
                 o->stereo = m.stereo;
                 return std::string();
             }
         }
         return WrongValue("--stereo", "off, anaglyph, side-by-side, top-bottom or quad", value);
     }},
    {"--eye-separation", Value, "METRES", SingleWall | ClusterWall,
     "in a room: between the eyes, 0 to 1 (0.064)",
     [](Options *o, const char *value) {
         o->eyeSeparationGiven = true;
         return ReadMetres(value, 0, 1, &o->eyeSeparation)
                    ? std::string()
                    : WrongValue("--eye-separation", "metres from 0 to 1 (such as 0.064)", value);
     }},
    {"--views", Value, "FILE", SingleWall | ClusterWall, "the kept views, in FILE (JSON; made if missing)",
     [](Options *o, const char *file) {
         o->views = file;
         return std::string();
     }},
    {"--tour", Value, "FILE", SingleWall | ClusterWall, "play the tour of views in FILE (JSON)",
     [](Options *o, const char *file) {
         o->tour = file;
         return std::string();
     }},
    {"--movie", Value, "FILE", SingleWall | ClusterWall, "record the tour once to FILE (%d: PNGs)",
     [](Options *o, const char *file) {
         o->movie = file;
         return std::string();
     }},
    {"--fps", Value, "N", SingleWall | ClusterWall, "with --movie: frames a second, 1 to 120 (30)",
     [](Options *o, const char *value) {
         o->fpsGiven = true;
         // Whole numbers only, so a rate such as 29.97 is refused.
         return ReadWhole(value, 1, 120, &o->fps)
                    ? std::string()
                    : WrongValue("--fps", "a whole number of frames a second from 1 to 120 (such as 30)", value);
     }},
    {"--movie-quality", Value, "CRF", SingleWall | ClusterWall,
     "the movie's H.264 CRF, 0 (lossless) to 51 (18)",
     [](Options *o, const char *value) {
         o->movieQualityGiven = true;
         return ReadWhole(value, 0, 51, &o->movieQuality)
                    ? std::string()
                    : WrongValue("--movie-quality",
                                 "a whole CRF from 0 (lossless) to 51 (the smallest), such as 18", value);
     }},
    {"--help", NoValue, nullptr, SingleWall | ClusterWall, "print this help and exit",
     [](Options *o, const char *) {
         // The first of --help and --version wins: after --help, --version sets its own flag to
         // !true, which is false, and the other way round. Giving the same one twice changes
         // nothing.
         o->help = !o->version;
         return std::string();
     }},
    {"--version", NoValue, nullptr, SingleWall | ClusterWall, "print the version and exit",
     [](Options *o, const char *) {
         o->version = !o->help;
         return std::string();
     }},
};
// Counted from the table itself, so a new row needs no change here.
const int OptionCount = sizeof OptionTable / sizeof OptionTable[0];
