// Comparing view states, and their digest.
#include "view/view_state.h"

#include <cstdio>
#include <cstring>

namespace {

// The state's values, bit for bit, in a fixed order.
struct StateBytes {
    unsigned char bytes[5 * 4 + 1 + 8 * 8 + 4 + 9 * 8 + 1];
};

StateBytes Bytes(const ViewState &s) {
    StateBytes b{};
    unsigned char *p = b.bytes;
    const float floats[] = {s.ViewAngle, s.ObsX, s.xrot, s.yrot, s.zrot};
    std::memcpy(p, floats, sizeof floats);
    p += sizeof floats;
    *p++ = s.turning ? 1 : 0;
    const double doubles[] = {s.orientation[0], s.orientation[1], s.orientation[2], s.orientation[3],
                              s.panX,           s.panY,           s.distance,       s.time};
    std::memcpy(p, doubles, sizeof doubles);
    p += sizeof doubles;
    std::memcpy(p, &s.background, sizeof s.background);
    p += sizeof s.background;
    const double room[] = {s.head[0],     s.head[1],     s.head[2], s.headTurn[0],     s.headTurn[1],
                           s.headTurn[2], s.headTurn[3], s.panZ,    s.eyeSeparation};
    std::memcpy(p, room, sizeof room);
    p += sizeof room;
    *p = static_cast<unsigned char>(s.stereo);
    return b;
}

} // namespace

bool operator==(const ViewState &a, const ViewState &b) {
    const StateBytes x = Bytes(a), y = Bytes(b);
    return std::memcmp(x.bytes, y.bytes, sizeof x.bytes) == 0;
}

std::uint64_t Digest(const ViewState &state) {
    const StateBytes b = Bytes(state);
    // FNV-1a over the values' bytes, in the machine's order: the wall's
    // processes run one build (cluster/build.h), on one kind of machine.
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char byte : b.bytes) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    return hash;
}

bool ReadColour(const std::string &text, std::uint32_t *rgb) {
    if (text == "black" || text == "white" || text == "grey") {
        *rgb = text == "black" ? 0x000000 : text == "white" ? 0xFFFFFF : 0x808080;
        return true;
    }
    // (A shell takes "#" for a comment: it may be left out.)
    const std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return false;
    }
    *rgb = static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16));
    return true;
}

std::string ColourName(std::uint32_t rgb) {
    char name[8];
    std::snprintf(name, sizeof name, "#%06x", static_cast<unsigned>(rgb & 0xFFFFFF));
    return name;
}
