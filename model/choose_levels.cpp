// The choice of levels: the error rule, and the walk down the tree that
// the tiles of a pass share before each culls it by its own frustum.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/levels.h"

double ProjectedError(const LevelView &view, const Box &box, double error) {
    const double *m = view.modelview;
    double depth = HUGE_VAL;
    for (int corner = 0; corner < 8; ++corner) {
        const double x = corner & 1 ? box.high[0] : box.low[0];
        const double y = corner & 2 ? box.high[1] : box.low[1];
        const double z = corner & 4 ? box.high[2] : box.low[2];
        depth = std::min(depth, -(m[2] * x + m[6] * y + m[10] * z + m[14]));
    }
    depth = std::max(depth, view.zNear);
    const double scale = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]); // the modelview's, uniform
    return error * scale * view.pixelScale / depth;
}

bool SameChoice(const LevelView &a, const LevelView &b) {
    // Compared as bytes, as the walk's numbers are the same only if these are.
    const auto same = [](const double &x, const double &y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    for (const int k : {0, 1, 2, 6, 10, 14}) {
        if (!same(a.modelview[k], b.modelview[k])) {
            return false;
        }
    }
    return same(a.pixelScale, b.pixelScale) && same(a.zNear, b.zNear) && same(a.detail, b.detail);
}

int CoarsestLevel(const LevelView &view, const Levels &levels, const LevelNode &node) {
    if (node.levelCount == 0) {
        return -1;
    }
    // The errors grow with the levels: the pixels of one unit of error are
    // the same for each.
    const double perUnit = ProjectedError(view, node.box, 1);
    const Level *own = levels.Of(node);
    for (int l = static_cast<int>(node.levelCount) - 1; l >= 0; --l) {
        if (own[l].error * perUnit <= view.detail) {
            return l;
        }
    }
    return -1;
}

namespace {

void Walk(const Levels &levels, const LevelView &view, std::uint32_t n, std::vector<Walked> *walk) {
    const LevelNode &node = levels.nodes[n];
    const int level = CoarsestLevel(view, levels, node);
    if (level >= 0 || node.children == 0) {
        walk->push_back({n, level, 0});
        return;
    }
    const std::size_t at = walk->size();
    walk->push_back({n, Through, 0});
    for (std::uint32_t c = node.firstChild; c < node.firstChild + node.children; ++c) {
        Walk(levels, view, c, walk);
    }
    (*walk)[at].end = static_cast<std::uint32_t>(walk->size());
}

} // namespace

void WalkLevels(const Levels &levels, const LevelView &view, std::vector<Walked> *walk) {
    walk->clear();
    for (const std::uint32_t root : levels.roots) {
        Walk(levels, view, root, walk);
    }
}

// A frame's choice was once one walk, culling as it went: a node wholly
// outside the planes was left out with all beneath it. The level a node is
// drawn at depends on the view alone, never on the planes, so the walk
// without planes goes through the same groups and stops at the same nodes
// as that one did wherever that one went on; culling it here tests the same
// boxes in the same order, and skips a group's part of the walk where that
// one skipped the group. (Testing each part's own box alone would be the
// same but for rounding: boxes nest, a group's holding its children's, but
// Outside's margin grows with a box's corners, so that a child can be kept
// by a hair where its group is not.)
void CullWalk(const Levels &levels, const std::vector<Walked> &walk, const std::array<Plane, 6> &planes,
              std::vector<Drawn> *drawn) {
    drawn->clear();
    for (std::size_t k = 0; k < walk.size();) {
        const Walked &w = walk[k];
        if (Outside(planes, levels.nodes[w.node].box)) {
            k = w.level == Through ? w.end : k + 1;
            continue;
        }
        if (w.level != Through) {
            drawn->push_back({w.node, w.level});
        }
        ++k;
    }
}

void ChooseLevels(const Levels &levels, const LevelView &view, const std::array<Plane, 6> &planes,
                  std::vector<Drawn> *drawn) {
    static thread_local std::vector<Walked> walk;
    WalkLevels(levels, view, &walk);
    CullWalk(levels, walk, planes, drawn);
}
