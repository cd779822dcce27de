// Comparing view states, and their digest.
#include "view/view_state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// The state's values, bit for bit, in a fixed order.
class StateBytes {
  public:
    // Both operator== and Digest see a state only through these bytes, so a field of ViewState
    // that is not added here can differ without either noticing. Values are added one by one, not
    // as a whole struct, whose padding bytes may differ between equal states. Being bitwise, the
    // comparison holds 0.0 and -0.0 apart, and a NaN equal to itself.
    explicit StateBytes(const ViewState &s) {
        const float floats[] = {s.ViewAngle, s.ObsX, s.xrot, s.yrot, s.zrot};
        Add(floats);
        Add(s.turning);
        const double doubles[] = {s.orientation[0], s.orientation[1], s.orientation[2], s.orientation[3],
                                  s.panX,           s.panY,           s.distance,       s.time};
        Add(doubles);
        Add(s.background);
        const double room[] = {s.head[0],     s.head[1],     s.head[2], s.headTurn[0],     s.headTurn[1],
                               s.headTurn[2], s.headTurn[3], s.panZ,    s.eyeSeparation};
        Add(room);
        Add(s.stereo);
        // All slots are added, whichever are in use, so the size is the same for every state.
        for (const SavedView &view : s.slots) {
            AddView(view);
        }
        Add(s.kept);
        Add(s.move.active);
        const double move[] = {s.move.start, s.move.length};
        Add(move);
        Add(s.move.fields);
        AddView(s.move.from);
        AddView(s.move.to);
        Add(s.tour.playing);
        const double tour[] = {s.tour.origin, s.tour.at};
        Add(tour);
    }

    const unsigned char *data() const { return bytes_; }
    std::size_t size() const { return size_; }

  private:
    // The assertion covers one value alone; that the sum of them fits rests on the assertion after
    // the class.
    template <typename T> void Add(const T &value) {
        static_assert(sizeof value <= sizeof bytes_);
        std::memcpy(bytes_ + size_, &value, sizeof value);
        size_ += sizeof value;
    }
    // 20 doubles, a bool and a 32-bit colour: 165 bytes, against 168 for a SavedView with its
    // padding.
    void AddView(const SavedView &v) {
        const double doubles[] = {v.angle,          v.observer,       v.orientation[0], v.orientation[1],
                                  v.orientation[2], v.orientation[3], v.position[0],    v.position[1],
                                  v.position[2],    v.distance,       v.head[0],        v.head[1],
                                  v.head[2],        v.headTurn[0],    v.headTurn[1],    v.headTurn[2],
                                  v.headTurn[3],    v.rotation[0],    v.rotation[1],    v.rotation[2]};
        Add(doubles);
        Add(v.paused);
        Add(v.background);
    }

    // (bools as their one byte, which is 0 or 1)
    unsigned char bytes_[2048];
    // The bytes beyond size_ are never set, so readers must stop there.
    std::size_t size_ = 0;
};
// The 2 are the move's from and to; 256 bytes are kept for all the other values. With 168 bytes a
// view, 10 views take 1680, under the limit of 1792, and 11 take 1848: at most 8 slots fit before
// the buffer must grow.
static_assert(sizeof(SavedView) * (ViewSlots + 2) < 2048 - 256, "a state's bytes fit");

} // namespace

bool operator==(const ViewState &a, const ViewState &b) {
    const StateBytes x(a), y(b);
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size()) == 0;
}

std::uint64_t Digest(const ViewState &state) {
    const StateBytes b(state);
    // FNV-1a over the values' bytes, in the machine's order: the wall's
    // processes run one build (cluster/build.h), on one kind of machine.
    std::uint64_t hash = 14695981039346656037ull;
    // Equal states give equal digests, but different states may, rarely, share one.
    for (std::size_t k = 0; k < b.size(); ++k) {
        hash ^= b.data()[k];
        hash *= 1099511628211ull;
    }
    return hash;
}

// The float fields widen to double exactly, so WithView's casts bring back the same floats.
SavedView ViewOf(const ViewState &s) {
    SavedView v;
    v.angle = s.ViewAngle;
    v.observer = s.ObsX;
    std::copy(std::begin(s.orientation), std::end(s.orientation), v.orientation);
    v.position[0] = s.panX, v.position[1] = s.panY, v.position[2] = s.panZ;
    v.distance = s.distance;
    // The view keeps the opposite sense, paused for not turning; WithView inverts it again.
    v.paused = !s.turning;
    v.background = s.background;
    std::copy(std::begin(s.head), std::end(s.head), v.head);
    std::copy(std::begin(s.headTurn), std::end(s.headTurn), v.headTurn);
    v.rotation[0] = s.xrot, v.rotation[1] = s.yrot, v.rotation[2] = s.zrot;
    return v;
}

// s is a copy, so the caller's state stays as it was, and fields not named keep their values.
ViewState WithView(ViewState s, const SavedView &v, unsigned fields) {
    if (fields & FieldAngle) {
        // The state holds this as a float, so a value such as 45.3 is rounded to the nearest one,
        // and ViewOf then gives that back.
        s.ViewAngle = static_cast<float>(v.angle);
    }
    if (fields & FieldObserver) {
        s.ObsX = static_cast<float>(v.observer);
    }
    if (fields & FieldOrientation) {
        std::copy(std::begin(v.orientation), std::end(v.orientation), s.orientation);
    }
    if (fields & FieldPosition) {
        // z is taken too, even where a file gave just [x, y]; it is then whatever the view held
        // before ReadView.
        s.panX = v.position[0], s.panY = v.position[1], s.panZ = v.position[2];
    }
    if (fields & FieldDistance) {
        s.distance = v.distance;
    }
    if (fields & FieldPaused) {
        s.turning = !v.paused;
    }
    if (fields & FieldBackground) {
        s.background = v.background;
    }
    if (fields & FieldHead) {
        std::copy(std::begin(v.head), std::end(v.head), s.head);
        std::copy(std::begin(v.headTurn), std::end(v.headTurn), s.headTurn);
    }
    if (fields & FieldRotation) {
        s.xrot = static_cast<float>(v.rotation[0]);
        s.yrot = static_cast<float>(v.rotation[1]);
        s.zrot = static_cast<float>(v.rotation[2]);
    }
    return s;
}

bool ReadColour(const std::string &text, std::uint32_t *rgb) {
    // The names match in lower case only.
    if (text == "black" || text == "white" || text == "grey") {
        *rgb = text == "black" ? 0x000000 : text == "white" ? 0xFFFFFF : 0x808080;
        return true;
    }
    // (A shell takes "#" for a comment: it may be left out.)
    const std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    // Checked before std::stoul, which would accept a sign, leading spaces or "0x" and throw on
    // text without digits. Six hex digits always fit; "#fff" is refused for its length.
    if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return false;
    }
    *rgb = static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16));
    return true;
}

std::string ColourName(std::uint32_t rgb) {
    char name[8];
    // The mask keeps it to six digits, so "#", the digits and the final null fill name's 8
    // characters exactly. Black comes out as "#000000", which ReadColour takes as it takes
    // "black".
    std::snprintf(name, sizeof name, "#%06x", static_cast<unsigned>(rgb & 0xFFFFFF));
    return name;
}
