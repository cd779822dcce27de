// fuzz_models DIR CASES SEED IMPORTER: reads CASES mutations of the valid
// models in DIR (written by write_models) through the wall's own reader and
// the importer it starts (tilewall-import of this build): bits flipped, files
// cut short, and counts in headers made huge; and in the image that a .glb
// holds, the same done to the image alone, its sides among its counts. Every case must end in a
// checked mesh or in "cannot read FILE: " and a reason, within the reader's
// time limit; a crash or hang of the importer shows as such a reason. Prints
// how the cases ended; the exit status is 1 if any ended otherwise.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "model/import.h"

namespace {

std::string Read(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Write(const std::string &path, const std::string &data) {
    std::ofstream(path, std::ios::binary) << data;
}

// Replaces the first count after the word with a huge one.
std::string HugeCount(std::string data, const std::string &word, const std::string &huge) {
    const size_t at = data.find(word);
    if (at == std::string::npos) {
        return data;
    }
    size_t from = at + word.size(), to = from;
    while (to < data.size() && (data[to] == ' ' || std::isdigit(static_cast<unsigned char>(data[to])))) {
        ++to;
    }
    return data.replace(from, to - from, " " + huge);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: fuzz_models DIR CASES SEED IMPORTER\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int cases = std::atoi(argv[2]);
    std::mt19937 random(static_cast<unsigned>(std::atoi(argv[3])));
    const std::vector<std::string> seeds = {"octahedron.obj", "ascii.ply",  "binary.ply",
                                            "ascii.stl",      "binary.stl", "octahedron.off",
                                            "nodes.gltf",     "nodes.glb",  "textured.glb"};
    const std::string textured = "textured.glb";
    std::map<std::string, int> outcomes;
    int wrong = 0;
    // Each model as written reads: the importer runs, and tells a mesh.
    for (const std::string &seed : seeds) {
        Mesh mesh;
        std::string error;
        std::vector<std::string> warnings;
        if (!ReadModel((dir + "/" + seed).c_str(), &mesh, &error, argv[4], nullptr, &warnings)) {
            ++wrong;
            std::printf("%s, unchanged: %s\n", seed.c_str(), error.c_str());
        } else if (seed == textured && (mesh.textures.size() != 1 || !warnings.empty())) {
            ++wrong;
            std::printf("%s, unchanged: %zu textures, %zu warnings\n", seed.c_str(), mesh.textures.size(),
                        warnings.size());
        }
    }
    const auto start = std::chrono::steady_clock::now();
    for (int c = 0; c < cases; ++c) {
        const std::string &seed = seeds[c % seeds.size()];
        std::string data = Read(dir + "/" + seed);
        std::string how;
        // Half the image file's cases change its image alone: what follows
        // its signature, to the end of the file.
        const std::size_t image = seed == textured ? data.find("\x89PNG") : std::string::npos;
        if (image != std::string::npos && random() % 2 == 0) {
            std::string png = data.substr(image);
            switch (random() % 3) {
            case 0:
                for (int f = 1 + random() % 8; f > 0; --f) {
                    png[random() % png.size()] ^= static_cast<char>(1 << (random() % 8));
                }
                how = "image flipped";
                break;
            case 1:
                png.resize(random() % png.size());
                how = "image cut";
                break;
            default: { // its width and height (IHDR's first bytes), huge
                const char *sides[] = {"\x00\x01\x86\xa0", "\x7f\xff\xff\xff", "\x00\x00\x40\x01",
                                       "\x00\x00\x00\x00"};
                png.replace(16, 4, sides[random() % 4], 4);
                png.replace(20, 4, sides[random() % 4], 4);
                how = "image huge";
                break;
            }
            }
            data = data.substr(0, image) + png;
        } else {
            switch (random() % 4) {
            case 0: { // bits flipped
                const int flips = 1 + random() % 8;
                for (int f = 0; f < flips && !data.empty(); ++f) {
                    data[random() % data.size()] ^= static_cast<char>(1 << (random() % 8));
                }
                how = "flipped";
                break;
            }
            case 1: // cut short
                data.resize(random() % data.size());
                how = "cut";
                break;
            case 2: { // a huge count in the header
                const char *huge[] = {"4294967295", "2147483648", "99999999999", "0"};
                const std::string h = huge[random() % 4];
                data =
                    HugeCount(HugeCount(HugeCount(data, "element vertex", h), "element face", h), "OFF\n", h);
                if (seed == "binary.stl" && data.size() >= 84) {
                    data.replace(80, 4, std::string("\xff\xff\xff\x7f", 4));
                }
                if (seed == "nodes.gltf" || seed == "nodes.glb") {
                    const size_t at = data.find("\"count\":");
                    if (at != std::string::npos) {
                        data.insert(at + 8, h);
                    }
                }
                how = "huge";
                break;
            }
            default: { // bytes of the file repeated and moved
                const size_t from = random() % data.size(), length = random() % 64;
                data.insert(random() % data.size(), data.substr(from, length));
                how = "spliced";
                break;
            }
            }
        }
        const std::string path = dir + "/case-" + std::to_string(c) + "-" + seed;
        Write(path, data);
        Mesh mesh;
        std::string error;
        std::vector<std::string> warnings;
        const bool read = ReadModel(path.c_str(), &mesh, &error, argv[4], nullptr, &warnings);
        const std::string prefix = "cannot read " + path + ": ";
        // An image that cannot be shown is a warning of its own, naming it,
        // and leaves no texture.
        const std::string warned = path + ": texture ";
        bool warningsRight = warnings.size() <= 1 && mesh.textures.size() + warnings.size() <= 1;
        for (const std::string &w : warnings) {
            warningsRight =
                warningsRight && w.rfind(warned, 0) == 0 && w.find(" not shown: ") != std::string::npos;
        }
        if (read && !warningsRight) {
            ++wrong;
            std::printf("case %d (%s %s): %zu textures, warnings:", c, how.c_str(), seed.c_str(),
                        mesh.textures.size());
            for (const std::string &w : warnings) {
                std::printf(" '%s'", w.c_str());
            }
            std::printf("\n");
        } else if (read) {
            ++outcomes[warnings.empty() ? "read" : "read, its image not shown"];
        } else if (error.rfind(prefix, 0) == 0 && error.size() > prefix.size()) {
            const std::string reason = error.substr(prefix.size());
            const bool failed = reason.rfind("the importer failed", 0) == 0,
                       late = reason.rfind("the importer took", 0) == 0,
                       notRun = reason.rfind("the importer tilewall-import is not installed", 0) == 0 ||
                                reason.find(" cannot be started: ") != std::string::npos;
            if (reason.rfind("the importer", 0) == 0) {
                std::printf("case %d (%s %s): %s\n", c, how.c_str(), seed.c_str(), reason.c_str());
            }
            if (notRun) {
                ++wrong;
            } else {
                ++outcomes[failed ? "the importer failed"
                           : late ? "the importer took too long"
                                  : "a message"];
            }
        } else {
            ++wrong;
            std::printf("case %d (%s %s): %s\n", c, how.c_str(), seed.c_str(), error.c_str());
        }
        std::remove(path.c_str());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d cases in %.1f s:", cases, seconds);
    for (const auto &[outcome, n] : outcomes) {
        std::printf(" %s %d;", outcome.c_str(), n);
    }
    std::printf(" otherwise %d\n", wrong);
    return wrong == 0 ? 0 : 1;
}
