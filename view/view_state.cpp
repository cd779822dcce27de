// Comparing view states, and their digest.
#include "view/view_state.h"

#include <cstring>

namespace {

const int Words = 6;

// The state's values, bit for bit, in a fixed order.
void StateWords(const ViewState &s, std::uint32_t words[Words]) {
    const float values[] = {s.ViewAngle, s.ObsX, s.xrot, s.yrot, s.zrot};
    std::memcpy(words, values, sizeof values);
    words[5] = s.turning ? 1 : 0;
}

} // namespace

bool operator==(const ViewState &a, const ViewState &b) {
    std::uint32_t x[Words], y[Words];
    StateWords(a, x);
    StateWords(b, y);
    return std::memcmp(x, y, sizeof x) == 0;
}

std::uint64_t Digest(const ViewState &state) {
    std::uint32_t words[Words];
    StateWords(state, words);
    // FNV-1a over the values' bytes, lowest byte first on every machine.
    std::uint64_t hash = 14695981039346656037ull;
    for (const std::uint32_t word : words) {
        for (int byte = 0; byte < 4; ++byte) {
            hash ^= (word >> (8 * byte)) & 0xff;
            hash *= 1099511628211ull;
        }
    }
    return hash;
}
