// The programs' own options, one table for both executables: the command line
// is read from it and --help is written from it. Every other argument is the
// toolkit's, left in the command line in its order. An option that takes a
// value takes it as the next word or after "=" ("--monitors=A,B,...").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/light.h"
#include "model/up.h"
#include "tiles/tiles.h"
#include "view/view_state.h"

// Which executable reads the command line; an option names those that take it.
enum Program { SingleWall = 1, ClusterWall = 2 };
const char *ProgramName(int program); // "tilewall", "tilewall_cluster"

// What the command line asked for.
struct Options {
    bool help = false;                  // --help, if it came before any --version
    bool version = false;               // --version, if it came before any --help
    bool fullScreen = false;            // --fullscreen
    bool monitors = false;              // --monitors
    const char *monitorNames = nullptr; // its value, if one was given
    const char *model = nullptr;        // --model FILE
    float spin = 20.0f;                 // --spin DEGREES: a model's turntable, per second
    bool spinGiven = false;             // --spin
    Light light = Light::Head;          // --light head|white|scene: a model's light
    bool lightGiven = false;
    Up up = Up::Y; // --up AXIS: the model's axis that points up on the wall
    bool upGiven = false;
    // --background COLOUR: behind the scene, 0xRRGGBB
    std::uint32_t background = WhiteBackground;
    int pointSize = 1; // --point-size N: a point cloud's points, in pixels
    bool pointSizeGiven = false;
    float detail = 1; // --detail PIXELS: a model's error on the wall, at most; 0: the full model
    bool detailGiven = false;
    int textureLimit = 8192; // --texture-limit PIXELS: a model's images scaled to at most this on a side
    bool textureLimitGiven = false;
    // --cache DIR: where prepared models are kept (null: the user's cache
    // folder); --no-cache: nowhere; --cache-size SIZE: how much the folder
    // may hold, in bytes
    const char *cache = nullptr;
    bool noCache = false;
    unsigned long long cacheSize = 20000000000ull;
    bool stretch = false;           // --stretch: a model's square view stretched over the wall
    bool aspectGiven = false;       // --aspect (which a model's wall has unless --stretch)
    const char *snapshot = nullptr; // --snapshot FILE: save the wall's picture there and end
    long snapshotPass = 0;          // --snapshot-pass N: of the pass after N animation steps
    bool snapshotPassGiven = false;
    // --movie FILE: the tour played once, recorded to FILE (H.264 in MP4,
    // or a PNG a frame where FILE has %d), then the wall ends
    const char *movie = nullptr;
    int fps = 30; // --fps N: the movie's frames a second
    bool fpsGiven = false;
    int movieQuality = 18; // --movie-quality CRF: the encoder's constant quality, 0 (lossless) to 51
    bool movieQualityGiven = false;
    std::string consoleAddress;   // --console [ADDRESS:]PORT: where the console listens
    int consolePort = -1;         // -1: no console
    const char *models = nullptr; // --models DIR: the folder the console loads models from
    Grid grid;                    // --grid, --tile-size, --bezel, --aspect
    bool tileSizeGiven = false;   // --tile-size
    bool bezelGiven = false;      // --bezel
    bool gridGiven = false;       // --grid
    // --views FILE: the kept views' file (view/views_file.h); --tour FILE: the
    // tour played (tour/tour.h)
    const char *views = nullptr;
    const char *tour = nullptr;
    // --room FILE: the screens placed in a room (room/room.h) instead of the grid
    const char *room = nullptr;
    bool printTiles = false;  // --print-tiles: how many processes the cluster's wall takes
    bool printRoom = false;   // --print-room: the flat wall as a room file, on standard output
    double screenWidth = 0;   // --screen-width METRES: with --print-room, each screen's width; 0: the near plane's
    bool screenWidthGiven = false;
    const char *track = nullptr; // --track SOURCE: the head's pose from a file or OSC datagrams
    Stereo stereo = Stereo::Off; // --stereo MODE
    bool stereoGiven = false;
    double eyeSeparation = 0.064; // --eye-separation METRES
    bool eyeSeparationGiven = false;
    // Words left for the toolkit that it does not take either, once each in
    // their order: ones like options that are none of the program's nor the
    // toolkit's ("--foo", "-foo") and bare words that are no toolkit option's
    // value (a model's file named without --model). ReadOptions refuses them.
    std::vector<std::string> strangers;
    // What the program is to say before it starts, once, "warning: " before
    // each: a --snapshot FILE whose name does not end in .png.
    std::vector<std::string> warnings;
};

enum ValueKind {
    NoValue,
    Value,         // the next word, whatever it is, or after "="
    OptionalValue, // after "=", or the next word unless it starts with "-"
};

struct Option {
    const char *name; // as typed, "--monitors"
    ValueKind kind;
    const char *value; // the value's name in --help; null for NoValue
    int programs;      // SingleWall, ClusterWall or both
    const char *help;  // one line for --help
    // Takes the option into options; value: null if none was given. Returns
    // what is wrong with the value, or "".
    std::string (*take)(Options *options, const char *value);
};

extern const Option OptionTable[];
extern const int OptionCount;

// Takes the program's options of the table out of argv, leaving argv[0] and the
// toolkit's arguments in order (argc shrinks; argv[argc] is null). A word that
// starts with "-" and is no option of the program nor one of freeglut's
// (-display, -geometry, -sync, -direct, -indirect, -iconic, -gldebug) stays
// in argv too, and is noted in strangers; so is a word that does not start
// with "-" and is not the value of a toolkit option that takes one (-display
// NAME, -geometry WxH+X+Y) in what is left. Returns false, and why, for a
// value missing, given to an option that takes none, a wrong value, or an
// option with a value given twice.
bool TakeOptions(const Option *table, int count, int program, int *argc, char **argv, Options *options,
                 std::string *error);
// "AxB": two decimal numbers, each from low to high, and nothing else.
bool ReadPair(const char *text, int low, int high, int *a, int *b);
// A whole number from low to high (at least 0): digits only.
bool ReadWhole(const char *text, int low, int high, int *n);

// A size in bytes: a number (a point allowed) and a unit, K, M, G or T
// (powers of 1000, an optional B after them), Ki, Mi, Gi or Ti (of 1024, an
// optional B after them), or none (bytes): "500M", "20G", "1.5TB", "64KiB",
// "4096". At least one byte; false if it is none of these.
bool ReadSize(const char *text, unsigned long long *bytes);

// "[ADDRESS:]PORT": a port from 0 to 65535, after a numeric IPv4 address or
// an IPv6 one in brackets; the address is 127.0.0.1 if none is given.
bool ReadListen(const char *text, std::string *address, int *port);

// A number of degrees: an optional sign, decimal digits with at most one
// point, from low to high.
bool ReadDegrees(const char *text, double low, double high, float *degrees);
// A length in metres, written as degrees are, from low to high, in double precision.
bool ReadMetres(const char *text, double low, double high, double *metres);

// The same with the programs' own table; false, too, for any stranger, the
// error then one line for each (StrangerLines), every line after the first
// beginning with the program's name, as the first will when said. Then what
// one option asks of another: --spin, --light, --up, --point-size and
// --stretch only with --model (or --models), --stretch not with --aspect; and
// a model's wall in its true shape (--aspect) unless --stretch, from the
// start with --model, from the pass that shows the console's first model
// with --models alone.
bool ReadOptions(int program, int *argc, char **argv, Options *options, std::string *error);
// The same for a tool of the tests or the benchmarks, which reads words of
// its own after the wall's: the strangers are left in argv, not refused.
bool ReadOptionsAndOwnWords(int program, int *argc, char **argv, Options *options, std::string *error);

// "--monitors [NAME1,...,NAMEn]": the option and its value's name, as --help
// writes it and an option missing its value says it.
std::string OptionUsage(const Option &option);

// --help: "usage: COMMAND [options...] [toolkit options...]", then about (a
// paragraph of the caller's), the program's options and the keys.
std::string Help(int program, const char *command, const char *about);
// --version: "PROGRAM VERSION".
std::string Version(int program);
// What to say of each stranger, one line each in their order: that it is no
// option of the program (but of the other one, if so), and the nearest of the
// program's own (Nearest) or else to see --help; of a bare word, that it is
// no option and that --model may have been meant.
std::vector<std::string> StrangerLines(int program, const Options &options);
// The program's option nearest to the word, by its letters after the dashes:
// at most two edits away (a letter put in, taken out, changed, or two
// swapped) and at most one edit for every three letters of the option's
// name; the first in the table of those fewest edits away; "" if none is.
std::string Nearest(int program, const std::string &word);
