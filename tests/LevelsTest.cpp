// Levels of detail, without a window: the level that the error rule picks,
// in a table worked by hand from the geometry; every cut of the tree through
// the levels of closed models a closed surface, edge for edge, with no hole
// and no crack; and what the tree holds: each chunk drawn once, errors that
// grow and triangles that fall, a cloud's levels within its points, the
// coarsest cut small, and the memory the levels cost.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "camera/frustum.h"
#include "model/chunks.h"
#include "model/levels.h"
#include "model/mesh.h"

namespace {

// --- The error rule, by hand ------------------------------------------------------------------
//
// A level of error e model units, at the depth z of its node's box's nearest
// corner (z no less than the near plane's, 1), spans e * s * P / z pixels of
// the wall's picture, where s is the modelview's scale and P the pixels that
// one unit spans at a depth of one: the picture's width over the frustum's
// at the near plane, or its height over the frustum's, whichever is more.
// At 90 degrees (3.14 for pi, as the wall has it) the frustum's half width
// is tan(0.785) = 0.99920; the default wall's picture is 750 x 500 on a
// square frustum, so P = 750 / (2 * 0.99920) = 375.30, and as much on the
// wall's shape (its height 500 over a frustum two thirds as high).

Grid GridOf(int columns, int rows, int width, int height, bool aspect) {
    Grid grid;
    grid.columns = columns;
    grid.rows = rows;
    grid.width = grid.shapeWidth = width;
    grid.height = grid.shapeHeight = height;
    grid.aspect = aspect;
    return grid;
}

// A node's levels, fine to coarse.
std::vector<Level> Own(const Levels &levels, const LevelNode &node) {
    return std::vector<Level>(levels.Of(node), levels.Of(node) + node.levelCount);
}

// Levels of one node with the levels given.
Levels OneNode(const Box &box, const std::vector<Level> &own) {
    Levels levels;
    levels.nodes.resize(1);
    levels.nodes[0].box = box;
    levels.nodes[0].levelCount = static_cast<std::uint32_t>(own.size());
    levels.all = own;
    levels.roots = {0};
    return levels;
}

// The node of the table: a cube of side 2 * half about centre on the x axis,
// with levels of errors 0.001 to 0.032, each twice the one before.
Levels CubeNode(double half, double centre) {
    Box box;
    for (int a = 0; a < 3; ++a) {
        box.low[a] = static_cast<float>((a == 0 ? centre : 0) - half);
        box.high[a] = static_cast<float>((a == 0 ? centre : 0) + half);
    }
    std::vector<Level> own;
    for (int l = 0; l < 6; ++l) {
        own.push_back({0, static_cast<std::uint32_t>(1000 >> l), 0.001f * float(1 << l)});
    }
    return OneNode(box, own);
}

struct RuleCase {
    const char *what;
    float angle;
    Grid grid;
    double half, distance; // the cube's, and the observer's distance from its centre
    bool turned;           // the cube at x = 3, the modelview turning by 90 degrees about y and scaling by 2
    double detail;
    double pixelScale; // P, worked by hand
    int level;         // the coarsest level within detail pixels: -1, none
};

const Grid Wall = GridOf(3, 2, 250, 250, false);

// Pixels of levels 0 to 5 in the comments, from e * s * P / z.
const RuleCase RuleCases[] = {
    // z 5: P / z = 75.06 px a unit; 0.075 0.150 0.300 0.600 1.201 2.402
    {"90 degrees, the default wall, depth 5", 90, Wall, 0.5, 5.5, false, 1, 375.30, 3},
    // z 10: 0.038 0.075 0.150 0.300 0.600 1.201
    {"twice as far", 90, Wall, 0.5, 10.5, false, 1, 375.30, 4},
    {"half a pixel", 90, Wall, 0.5, 5.5, false, 0.5, 375.30, 2},
    {"64 pixels: the coarsest", 90, Wall, 0.5, 5.5, false, 64, 375.30, 5},
    {"less than the finest level's error: none", 90, Wall, 0.5, 5.5, false, 0.05, 375.30, -1},
    // The nearest corner at 0.4 (0.938 px at level 0, were it not clamped), taken
    // as the near plane's 1: 0.375 0.751 1.501
    {"nearer than the near plane", 90, Wall, 0.5, 0.9, false, 1, 375.30, 1},
    {"the observer inside the box", 90, Wall, 0.5, 0.2, false, 1, 375.30, 1},
    // The cube of side 4 at 7: its nearest face at 5 (as the first case), its
    // centre at 7 would give 0.054 0.107 0.214 0.429 0.858.
    {"a large box: its nearest depth, not its centre's", 90, Wall, 2, 7, false, 1, 375.30, 3},
    // P = 750 / (2 tan(0.2617)) = 1400.26; z 5: 0.280 0.560 1.120
    {"30 degrees", 30, Wall, 0.5, 5.5, false, 1, 1400.26, 1},
    // z 80: 0.018 0.035 0.070 0.140 0.280 0.560
    {"30 degrees, far", 30, Wall, 0.5, 80.5, false, 1, 1400.26, 5},
    // z 1: 1.400 at level 0
    {"30 degrees, at the near plane: none", 30, Wall, 0.5, 1.5, false, 1, 1400.26, -1},
    // P = 750 / (2 tan(1.308)) = 100.75; z 2: 0.050 0.101 0.201 0.403 0.806 1.612
    {"150 degrees", 150, Wall, 0.5, 2.5, false, 1, 100.75, 4},
    {"the wall's shape (--aspect)", 90, GridOf(3, 2, 250, 250, true), 0.5, 5.5, false, 1, 375.30, 3},
    {"one window as large as the wall", 90, GridOf(1, 1, 750, 500, true), 0.5, 5.5, false, 1, 375.30, 3},
    // 5760 x 2160: P = 5760 / (2 * 0.99920) = 2882.29; z 50: 0.058 0.115 0.231 0.461 0.922 1.845
    {"six screens of 1920 x 1080", 90, GridOf(3, 2, 1920, 1080, true), 0.5, 50.5, false, 1, 2882.29, 4},
    // Stretched: a picture of 1200 x 80 on a square frustum, P the larger,
    // 1200 / (2 * 0.99920) = 600.48; z 10: 0.060 0.120 0.240 0.480 0.961 1.922
    // (by its height, 40.03, it would be level 5).
    {"stretched wide: 4 x 1 of 300 x 80", 90, GridOf(4, 1, 300, 80, false), 0.5, 10.5, false, 1, 600.48, 4},
    // 100 x 1200: by its width, 50.04, it would be level 5.
    {"stretched tall: 1 x 4 of 100 x 300", 90, GridOf(1, 4, 100, 300, false), 0.5, 10.5, false, 1, 600.48, 4},
    // Scaled by 2, the cube's x from 2.5 to 3.5 at depths 22 to 20:
    // 2 * 375.30 / 20 = 37.53 a unit; 0.038 0.075 0.150 0.300 0.600 1.201
    {"turned, moved and scaled by the modelview", 90, Wall, 0.5, 15, true, 1, 375.30, 4},
};

// The modelview of a case, column by column: T(0, 0, -distance), turned
// R_y(90) S(2) if asked (x goes to -z, z to x).
std::array<double, 16> ModelviewOf(const RuleCase &c) {
    std::array<double, 16> m{};
    m[15] = 1;
    m[14] = -c.distance;
    if (c.turned) {
        m[2] = -2;
        m[5] = 2;
        m[8] = 2;
    } else {
        m[0] = m[5] = m[10] = 1;
    }
    return m;
}

TEST(LevelRule, TableOfDistancesAnglesAndGrids) {
    for (const RuleCase &c : RuleCases) {
        SCOPED_TRACE(c.what);
        const double scale = WallPixelScale(c.angle, c.grid);
        EXPECT_NEAR(scale, c.pixelScale, 0.01);
        LevelView view{};
        const std::array<double, 16> m = ModelviewOf(c);
        std::copy(m.begin(), m.end(), view.modelview);
        view.pixelScale = scale;
        view.zNear = 1;
        view.detail = c.detail;
        const Levels cube = CubeNode(c.half, c.turned ? 3 : 0);
        EXPECT_EQ(CoarsestLevel(view, cube, cube.nodes[0]), c.level);
    }
}

// The error exactly at the detail allowed is within it; a node without
// levels has none to choose.
TEST(LevelRule, AtTheDetailItselfAndWithoutLevels) {
    LevelView view{};
    view.modelview[0] = view.modelview[5] = view.modelview[10] = view.modelview[15] = 1;
    view.modelview[14] = -4.5; // the cube's near face at 4
    view.pixelScale = 8;       // 2 px a unit there
    view.zNear = 1;
    const Box box = CubeNode(0.5, 0).nodes[0].box;
    const Levels two = OneNode(box, {{0, 10, 0.25f}, {0, 5, 0.5f}}); // 0.5 and 1 px, exactly
    view.detail = 1;
    EXPECT_EQ(ProjectedError(view, box, 0.5), 1.0);
    EXPECT_EQ(CoarsestLevel(view, two, two.nodes[0]), 1);
    view.detail = 0.999;
    EXPECT_EQ(CoarsestLevel(view, two, two.nodes[0]), 0);
    const Levels none = OneNode(box, {});
    view.detail = 64;
    EXPECT_EQ(CoarsestLevel(view, none, none.nodes[0]), -1);
}

// --- Closed models made here ---------------------------------------------------------------------

void AddVertex(Mesh *m, const double p[3], const double n[3]) {
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int a = 0; a < 3; ++a) {
        m->positions.push_back(static_cast<float>(p[a]));
        m->normals.push_back(static_cast<float>(n[a] / length));
        m->colours.push_back(static_cast<std::uint8_t>(90 + 60 * a));
    }
}

// A bumpy sphere: an icosahedron's faces each cut into four, times times,
// its vertices shared and pushed out or in along their directions.
Mesh Sphere(int times) {
    const double t = (1 + std::sqrt(5.0)) / 2;
    std::vector<std::array<double, 3>> v = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0},
                                            {0, -1, t}, {0, 1, t}, {0, -1, -t}, {0, 1, -t},
                                            {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    std::vector<std::uint32_t> f = {0, 11, 5,  0, 5,  1, 0, 1, 7, 0, 7,  10, 0, 10, 11, 1, 5, 9, 5, 11,
                                    4, 11, 10, 2, 10, 7, 6, 7, 1, 8, 3,  9,  4, 3,  4,  2, 3, 2, 6, 3,
                                    6, 8,  3,  8, 9,  4, 9, 5, 2, 4, 11, 6,  2, 10, 8,  6, 7, 9, 8, 1};
    for (int k = 0; k < times; ++k) {
        std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> middles;
        auto middle = [&](std::uint32_t a, std::uint32_t b) {
            const auto key = std::minmax(a, b);
            const auto found = middles.find(key);
            if (found != middles.end()) {
                return found->second;
            }
            v.push_back({(v[a][0] + v[b][0]) / 2, (v[a][1] + v[b][1]) / 2, (v[a][2] + v[b][2]) / 2});
            return middles[key] = static_cast<std::uint32_t>(v.size() - 1);
        };
        std::vector<std::uint32_t> finer;
        for (std::size_t i = 0; i < f.size(); i += 3) {
            const std::uint32_t a = f[i], b = f[i + 1], c = f[i + 2];
            const std::uint32_t ab = middle(a, b), bc = middle(b, c), ca = middle(c, a);
            finer.insert(finer.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
        }
        f = std::move(finer);
    }
    Mesh m;
    for (const std::array<double, 3> &p : v) {
        const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        const double d[3] = {p[0] / length, p[1] / length, p[2] / length};
        const double r = 1 + 0.06 * std::sin(7 * d[0]) * std::sin(5 * d[1] + 1) * std::sin(3 * d[2] + 2);
        const double at[3] = {r * d[0], r * d[1], r * d[2]};
        AddVertex(&m, at, d);
    }
    m.indices = f;
    return m;
}

// A bumpy torus of columns x rows quads, two triangles each, closed both ways.
Mesh Torus(int columns, int rows) {
    const double pi = std::acos(-1.0);
    Mesh m;
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            const double u = 2 * pi * i / columns, v = 2 * pi * j / rows;
            const double r = 0.6 * (1 + 0.15 * std::sin(6 * u) * std::cos(4 * v));
            const double n[3] = {std::cos(v) * std::cos(u), std::cos(v) * std::sin(u), std::sin(v)};
            const double p[3] = {2 * std::cos(u) + r * n[0], 2 * std::sin(u) + r * n[1], r * n[2]};
            AddVertex(&m, p, n);
        }
    }
    auto at = [&](int i, int j) { return static_cast<std::uint32_t>((j % rows) * columns + i % columns); };
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            m.indices.insert(m.indices.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j),
                                               at(i + 1, j + 1), at(i, j + 1)});
        }
    }
    return m;
}

// --- What a cut of the tree draws ---------------------------------------------------------------

using Corner = std::array<float, 3>;
using Triangle = std::array<Corner, 3>;

Corner At(const Mesh &mesh, std::size_t v) {
    return {mesh.positions[3 * v], mesh.positions[3 * v + 1], mesh.positions[3 * v + 2]};
}

// The triangles that a part drawn makes, as the renderer takes them: a
// chunk's own from the mesh's indices, or a node's level from its block.
void AddDrawn(const Mesh &mesh, const std::vector<Chunk> &chunks, const Levels &levels, const Drawn &drawn,
              std::vector<Triangle> *out) {
    const LevelNode &node = levels.nodes[drawn.node];
    if (drawn.level < 0) {
        const Chunk &chunk = chunks[static_cast<std::size_t>(node.chunk)];
        for (std::size_t t = chunk.first; t < chunk.first + chunk.count; ++t) {
            out->push_back({At(mesh, mesh.indices[3 * t]), At(mesh, mesh.indices[3 * t + 1]),
                            At(mesh, mesh.indices[3 * t + 2])});
        }
        return;
    }
    const Level &level = levels.Of(node)[drawn.level];
    for (std::size_t k = 0; k < 3 * std::size_t(level.count); k += 3) {
        Triangle t;
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t i = node.longIndices ? levels.longIndices[level.first + k + c]
                                                     : levels.shortIndices[level.first + k + c];
            EXPECT_LT(i, node.vertices) << "an index within its node's block";
            t[c] = At(mesh, node.firstVertex + i);
        }
        out->push_back(t);
    }
}

std::vector<Triangle> TrianglesOf(const Mesh &mesh, const std::vector<Chunk> &chunks, const Levels &levels,
                                  const std::vector<Drawn> &drawn) {
    std::vector<Triangle> all;
    for (const Drawn &d : drawn) {
        AddDrawn(mesh, chunks, levels, d, &all);
    }
    return all;
}

struct CornerHash {
    std::size_t operator()(const Corner &c) const {
        std::uint32_t w[3];
        std::memcpy(w, c.data(), sizeof w);
        return (std::size_t(w[0]) * 73856093u) ^ (std::size_t(w[1]) * 19349663u) ^
               (std::size_t(w[2]) * 83492791u);
    }
};

// The surface that triangles make, their corners told apart by position only:
// edges used by one triangle (holes, cracks, T-gaps), by more than two (parts
// drawn twice over), triangles with two corners at one place, and the Euler
// characteristic V - E + F.
struct Surface {
    std::size_t triangles = 0, open = 0, crowded = 0, degenerate = 0;
    long euler = 0;
    bool Closed() const { return triangles > 0 && open == 0 && crowded == 0 && degenerate == 0; }
};

Surface SurfaceOf(const std::vector<Triangle> &triangles) {
    std::unordered_map<Corner, std::uint32_t, CornerHash> ids;
    std::unordered_map<std::uint64_t, int> edges;
    Surface s;
    s.triangles = triangles.size();
    for (const Triangle &t : triangles) {
        std::uint32_t id[3];
        for (int c = 0; c < 3; ++c) {
            id[c] = ids.emplace(t[c], static_cast<std::uint32_t>(ids.size())).first->second;
        }
        if (id[0] == id[1] || id[1] == id[2] || id[2] == id[0]) {
            ++s.degenerate;
        }
        for (int c = 0; c < 3; ++c) {
            const auto e = std::minmax(id[c], id[(c + 1) % 3]);
            ++edges[std::uint64_t(e.first) << 32 | e.second];
        }
    }
    for (const auto &e : edges) {
        s.open += e.second == 1;
        s.crowded += e.second > 2;
    }
    s.euler = long(ids.size()) - long(edges.size()) + long(triangles.size());
    return s;
}

std::string Told(const Surface &s) {
    return std::to_string(s.triangles) + " triangles, " + std::to_string(s.open) + " edges of one, " +
           std::to_string(s.crowded) + " of more than two, " + std::to_string(s.degenerate) +
           " degenerate, Euler characteristic " + std::to_string(s.euler);
}

// A cut of the tree: from each root down, choose(node) gives the level to
// draw it at, or -1 to go on to its children (a chunk: to draw it in full).
std::vector<Drawn> Cut(const Levels &levels, const std::function<int(const LevelNode &)> &choose) {
    std::vector<Drawn> drawn;
    std::function<void(std::uint32_t)> visit = [&](std::uint32_t n) {
        const LevelNode &node = levels.nodes[n];
        const int level = choose(node);
        if (level >= 0 || node.children == 0) {
            drawn.push_back({n, level});
            return;
        }
        for (std::uint32_t c = node.firstChild; c < node.firstChild + node.children; ++c) {
            visit(c);
        }
    };
    for (const std::uint32_t root : levels.roots) {
        visit(root);
    }
    return drawn;
}

// The chunks under each part drawn, one count each.
std::vector<int> Coverage(const Levels &levels, std::size_t chunks, const std::vector<Drawn> &drawn) {
    std::vector<int> covered(chunks, 0);
    std::function<void(std::uint32_t)> visit = [&](std::uint32_t n) {
        const LevelNode &node = levels.nodes[n];
        if (node.children == 0) {
            ++covered[static_cast<std::size_t>(node.chunk)];
        }
        for (std::uint32_t c = node.firstChild; c < node.firstChild + node.children; ++c) {
            visit(c);
        }
    };
    for (const Drawn &d : drawn) {
        visit(d.node);
    }
    return covered;
}

// The view of a frame of the default wall (one unit at a depth of one 375
// pixels), the model turned about y and at a distance before the observer.
LevelView TurnedView(double distance, double turn, double detail) {
    LevelView view{};
    view.modelview[0] = view.modelview[10] = std::cos(turn);
    view.modelview[8] = std::sin(turn);
    view.modelview[2] = -std::sin(turn);
    view.modelview[5] = view.modelview[15] = 1;
    view.modelview[14] = -distance;
    view.pixelScale = 375.3;
    view.zNear = 1;
    view.detail = detail;
    return view;
}

// A model made here, cut into chunks and given its levels, with the mesh's
// triangles as they were before the levels.
struct Made {
    Mesh mesh;
    std::vector<Chunk> chunks;
    Levels levels;
    std::vector<Triangle> full;
};

Made MakeLevelsOf(Mesh mesh, std::size_t trianglesPerChunk) {
    Made m;
    m.mesh = std::move(mesh);
    std::string error;
    EXPECT_TRUE(CheckMesh(m.mesh, &error)) << error;
    m.chunks = CutIntoChunks(&m.mesh, trianglesPerChunk);
    for (std::size_t t = 0; t < m.mesh.Triangles(); ++t) {
        m.full.push_back({At(m.mesh, m.mesh.indices[3 * t]), At(m.mesh, m.mesh.indices[3 * t + 1]),
                          At(m.mesh, m.mesh.indices[3 * t + 2])});
    }
    m.levels = MakeLevels(&m.mesh, m.chunks);
    return m;
}

std::vector<Triangle> Sorted(std::vector<Triangle> t) {
    for (Triangle &corners : t) {
        std::sort(corners.begin(), corners.end());
    }
    std::sort(t.begin(), t.end());
    return t;
}

// Whether a cut mixes the three kinds of part: groups at a level, chunks at
// a level and chunks in full.
bool Mixes(const Levels &levels, const std::vector<Drawn> &drawn) {
    bool group = false, level = false, full = false;
    for (const Drawn &d : drawn) {
        const bool leaf = levels.nodes[d.node].children == 0;
        group |= !leaf;
        level |= leaf && d.level >= 0;
        full |= d.level < 0;
    }
    return group && level && full;
}

// The depth of the tree below a node: 0 for a chunk.
int Depth(const Levels &levels, std::uint32_t n) {
    const LevelNode &node = levels.nodes[n];
    int depth = 0;
    for (std::uint32_t c = node.firstChild; c < node.firstChild + node.children; ++c) {
        depth = std::max(depth, 1 + Depth(levels, c));
    }
    return depth;
}

// --- No cracks ----------------------------------------------------------------------------------

struct ClosedCase {
    const char *what;
    Mesh (*make)();
    std::size_t trianglesPerChunk;
    long euler; // of the closed surface: 2 a sphere, 0 a torus
};

const ClosedCase ClosedCases[] = {
    {"a sphere of 20480 triangles, chunks of 64", [] { return Sphere(5); }, 64, 2},
    {"a torus of 24576 triangles, chunks of 96", [] { return Torus(192, 64); }, 96, 0},
};

TEST(LevelsClosed, EveryCutOfTheTreeIsAClosedSurface) {
    for (const ClosedCase &c : ClosedCases) {
        SCOPED_TRACE(c.what);
        const Made m = MakeLevelsOf(c.make(), c.trianglesPerChunk);
        const Surface whole = SurfaceOf(m.full);
        ASSERT_TRUE(whole.Closed()) << "the model itself: " << Told(whole);
        ASSERT_EQ(whole.euler, c.euler);
        ASSERT_GT(m.chunks.size(), 64u);
        ASSERT_GE(Depth(m.levels, m.levels.roots[0]), 2) << "groups of groups";

        // The extremes: all in full (the chunks' triangles as they were),
        // every chunk at its finest level, every group at its finest, the
        // roots at their coarsest.
        const std::vector<Drawn> full = Cut(m.levels, [](const LevelNode &) { return -1; });
        EXPECT_EQ(Sorted(TrianglesOf(m.mesh, m.chunks, m.levels, full)), Sorted(m.full))
            << "in full, the model's own triangles";
        const std::pair<const char *, std::function<int(const LevelNode &)>> extremes[] = {
            {"all in full", [](const LevelNode &) { return -1; }},
            {"the chunks at their finest",
             [](const LevelNode &n) { return n.children == 0 && n.levelCount != 0 ? 0 : -1; }},
            {"the chunks at their coarsest",
             [](const LevelNode &n) { return n.children == 0 ? int(n.levelCount) - 1 : -1; }},
            {"the groups at their finest",
             [](const LevelNode &n) { return n.children > 0 && n.levelCount != 0 ? 0 : -1; }},
            {"all at the coarsest", [](const LevelNode &n) { return int(n.levelCount) - 1; }},
        };
        std::size_t fewest = SIZE_MAX;
        for (const auto &extreme : extremes) {
            const std::vector<Drawn> drawn = Cut(m.levels, extreme.second);
            const Surface s = SurfaceOf(TrianglesOf(m.mesh, m.chunks, m.levels, drawn));
            EXPECT_TRUE(s.Closed() && s.euler == c.euler) << extreme.first << ": " << Told(s);
            fewest = std::min(fewest, s.triangles);
        }
        EXPECT_LT(fewest, m.full.size() / 4) << "the coarsest cut is far coarser";

        // Random cuts: each node at one of its levels, or on to its
        // children (a chunk: in full), by halves.
        std::mt19937 random(20240611);
        int mixed = 0;
        for (int k = 0; k < 150; ++k) {
            const std::vector<Drawn> drawn = Cut(m.levels, [&](const LevelNode &n) {
                if (n.levelCount == 0 || std::bernoulli_distribution(0.5)(random)) {
                    return -1;
                }
                return std::uniform_int_distribution<int>(0, int(n.levelCount) - 1)(random);
            });
            mixed += Mixes(m.levels, drawn);
            const Surface s = SurfaceOf(TrianglesOf(m.mesh, m.chunks, m.levels, drawn));
            ASSERT_TRUE(s.Closed() && s.euler == c.euler) << "random cut " << k << ": " << Told(s);
        }
        EXPECT_GT(mixed, 30) << "cuts that mix groups, chunks and levels";

        // And the cuts that the frames choose, near and far, the model
        // turned: one unit at a depth of one 375 pixels (the default wall).
        std::set<std::size_t> sizes;
        int mixing = 0;
        for (const double distance : {1.5, 2.0, 3.0, 4.0, 6.0, 12.0, 40.0}) {
            for (const double detail : {0.25, 0.5, 1.0, 4.0, 16.0}) {
                const LevelView view = TurnedView(distance, 0.6, detail);
                std::array<Plane, 6> everywhere;
                everywhere.fill({0, 0, 0, 1});
                std::vector<Drawn> drawn;
                ChooseLevels(m.levels, view, everywhere, &drawn);
                const Surface s = SurfaceOf(TrianglesOf(m.mesh, m.chunks, m.levels, drawn));
                EXPECT_TRUE(s.Closed() && s.euler == c.euler)
                    << "at " << distance << " within " << detail << " px: " << Told(s);
                sizes.insert(s.triangles);
                mixing += Mixes(m.levels, drawn);
            }
        }
        EXPECT_GT(mixing, 0) << "choices that mix groups, chunks and levels";
        EXPECT_GT(sizes.size(), 4u) << "the frames' choices differ";
    }
}

// --- What the tree holds ------------------------------------------------------------------------

// The error of a node's coarsest: its last level's; of one without levels,
// its children's largest (a chunk's own triangles: none).
float CoarsestError(const Levels &levels, std::uint32_t n) {
    const LevelNode &node = levels.nodes[n];
    if (node.levelCount != 0) {
        return Own(levels, node).back().error;
    }
    float error = 0;
    for (std::uint32_t c = node.firstChild; c < node.firstChild + node.children; ++c) {
        error = std::max(error, CoarsestError(levels, c));
    }
    return error;
}

// And its triangles (points), the chunk's own without levels.
std::size_t CoarsestCount(const Levels &levels, const std::vector<Chunk> &chunks, std::uint32_t n) {
    const LevelNode &node = levels.nodes[n];
    if (node.levelCount != 0) {
        return Own(levels, node).back().count;
    }
    if (node.children == 0) {
        return chunks[static_cast<std::size_t>(node.chunk)].count;
    }
    std::size_t count = 0;
    for (std::uint32_t c = node.firstChild; c < node.firstChild + node.children; ++c) {
        count += CoarsestCount(levels, chunks, c);
    }
    return count;
}

void ExpectTree(const Levels &levels, const std::vector<Chunk> &chunks) {
    ASSERT_FALSE(levels.roots.empty());
    std::vector<int> parents(levels.nodes.size(), 0), leaves(chunks.size(), 0);
    for (std::size_t n = 0; n < levels.nodes.size(); ++n) {
        const LevelNode &node = levels.nodes[n];
        SCOPED_TRACE("node " + std::to_string(n));
        for (std::size_t l = 0; l + 1 < node.levelCount; ++l) {
            EXPECT_LE(Own(levels, node)[l].error, Own(levels, node)[l + 1].error)
                << "errors grow, level " << l;
            EXPECT_GT(Own(levels, node)[l].count, Own(levels, node)[l + 1].count)
                << "fewer each, level " << l;
        }
        for (const Level &level : Own(levels, node)) {
            EXPECT_GT(level.error, 0);
        }
        if (node.children == 0) {
            ASSERT_GE(node.chunk, 0);
            ASSERT_LT(std::size_t(node.chunk), chunks.size());
            ++leaves[std::size_t(node.chunk)];
            if (node.levelCount != 0) {
                EXPECT_LT(Own(levels, node).front().count, chunks[std::size_t(node.chunk)].count);
            }
            continue;
        }
        EXPECT_LT(node.firstChild, n) << "a group after its children";
        float childError = 0;
        std::size_t childCount = 0;
        for (std::uint32_t c = node.firstChild; c < node.firstChild + node.children; ++c) {
            ++parents[c];
            childError = std::max(childError, CoarsestError(levels, c));
            childCount += CoarsestCount(levels, chunks, c);
            for (int a = 0; a < 3; ++a) {
                EXPECT_LE(node.box.low[a], levels.nodes[c].box.low[a]);
                EXPECT_GE(node.box.high[a], levels.nodes[c].box.high[a]);
            }
            EXPECT_EQ(levels.nodes[c].texture, node.texture);
        }
        if (node.levelCount != 0) {
            EXPECT_GE(Own(levels, node).front().error, childError) << "on top of its children's coarsest";
            EXPECT_LT(Own(levels, node).front().count, childCount) << "fewer than its children's coarsest";
        }
    }
    for (const std::uint32_t root : levels.roots) {
        ++parents[root];
    }
    for (std::size_t n = 0; n < levels.nodes.size(); ++n) {
        EXPECT_EQ(parents[n], 1) << "node " << n << " in the tree once";
    }
    EXPECT_EQ(std::count(leaves.begin(), leaves.end(), 1), long(chunks.size())) << "a leaf for each chunk";
}

TEST(LevelsTree, ErrorsGrowTrianglesFallAndEveryChunkIsDrawnOnce) {
    const Made m = MakeLevelsOf(Torus(192, 64), 96);
    ExpectTree(m.levels, m.chunks);
    std::array<Plane, 6> everywhere;
    everywhere.fill({0, 0, 0, 1});
    std::set<std::size_t> parts;
    int mixing = 0;
    for (const double distance : {0.5, 2.0, 5.0, 20.0, 90.0}) {
        for (const double detail : {0.25, 1.0, 8.0, 64.0}) {
            LevelView view{};
            view.modelview[0] = view.modelview[5] = view.modelview[10] = view.modelview[15] = 1;
            view.modelview[14] = -distance;
            view.pixelScale = 375.3;
            view.zNear = 1;
            view.detail = detail;
            std::vector<Drawn> drawn;
            ChooseLevels(m.levels, view, everywhere, &drawn);
            const std::vector<int> covered = Coverage(m.levels, m.chunks.size(), drawn);
            EXPECT_EQ(std::count(covered.begin(), covered.end(), 1), long(covered.size()))
                << "every chunk once at " << distance << " within " << detail << " px";
            parts.insert(drawn.size());
            mixing += Mixes(m.levels, drawn);
            for (const Drawn &d : drawn) {
                const LevelNode &node = m.levels.nodes[d.node];
                if (d.level >= 0) {
                    EXPECT_LE(ProjectedError(view, node.box, Own(m.levels, node)[std::size_t(d.level)].error),
                              detail);
                } else {
                    EXPECT_EQ(node.children, 0u) << "only a chunk is drawn without a level";
                }
            }
        }
    }
    EXPECT_GT(parts.size(), 3u) << "views that choose differently";
    EXPECT_GT(mixing, 0) << "views whose choice mixes groups, chunks and levels";
}

// Every tile of a wall, and one window as large as the wall, choose the same
// level for what they share: each draws the parts of the one choice that
// lie in its frustum, whatever its frustum's cell of the wall.
// Two views that SameChoice holds for choose alike, and it holds for every
// pair that does: each of the view's numbers changed alone, SameChoice says
// "the same" exactly where neither the error of some box on the picture nor
// the detail allowed changes. Two eyes before a screen (the modelview's
// translation along the screen apart) are the same; an eye nearer the screen
// is not.
TEST(LevelRule, ViewsThatAgreeInWhatTheRuleReadsChooseAlike) {
    LevelView base{};
    // A modelview turned about two axes, scaled by 1.5 and moved.
    const double c = std::cos(0.6), s = std::sin(0.6), a = std::cos(0.3), b = std::sin(0.3), k = 1.5;
    const double m[16] = {k * c, k * b * s,  -k * a * s, 0, 0,    k * a,  k * b, 0,
                          k * s, -k * b * c, k * a * c,  0, 0.25, -0.125, -6.5,  1};
    std::copy(m, m + 16, base.modelview);
    base.pixelScale = 375.3;
    base.zNear = 4; // beyond the nearest corner of some boxes below
    base.detail = 1;
    std::vector<Box> boxes;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> corner(-2, 2);
    for (int n = 0; n < 50; ++n) {
        Box box;
        for (int axis = 0; axis < 3; ++axis) {
            const float p = corner(random), q = corner(random);
            box.low[axis] = std::min(p, q);
            box.high[axis] = std::max(p, q);
        }
        boxes.push_back(box);
    }
    const auto chooses = [&](const LevelView &v) {
        std::vector<double> errors{v.detail};
        for (const Box &box : boxes) {
            errors.push_back(ProjectedError(v, box, 0.01));
        }
        return errors;
    };
    EXPECT_TRUE(SameChoice(base, base));
    for (int field = 0; field < 19; ++field) {
        SCOPED_TRACE("field " + std::to_string(field));
        LevelView v = base;
        double *number = field < 16    ? &v.modelview[field]
                         : field == 16 ? &v.pixelScale
                         : field == 17 ? &v.zNear
                                       : &v.detail;
        *number = *number * 1.25 + 0.5;
        EXPECT_EQ(SameChoice(base, v), chooses(base) == chooses(v));
    }
    LevelView left = base, right = base, nearer = base;
    left.modelview[12] += 0.032;
    right.modelview[12] -= 0.032;
    nearer.modelview[14] += 0.032;
    EXPECT_TRUE(SameChoice(left, right));
    EXPECT_FALSE(SameChoice(left, nearer));
}

TEST(LevelsTree, EveryTileChoosesAsTheWholeWall) {
    const Made m = MakeLevelsOf(Sphere(5), 64);
    const float angle = 90;
    for (const Grid &grid : {GridOf(3, 2, 250, 250, true), GridOf(4, 3, 120, 100, false)}) {
        const Frustum wall = WallFrustum(angle, grid);
        auto matrices = [](const Frustum &f, double p[16], double mv[16]) {
            std::fill(p, p + 16, 0.0);
            std::fill(mv, mv + 16, 0.0);
            p[0] = 2 * f.zNear / (f.right - f.left);
            p[5] = 2 * f.zNear / (f.top - f.bottom);
            p[8] = (f.right + f.left) / (f.right - f.left);
            p[9] = (f.top + f.bottom) / (f.top - f.bottom);
            p[10] = -(f.zFar + f.zNear) / (f.zFar - f.zNear);
            p[11] = -1;
            p[14] = -2 * f.zFar * f.zNear / (f.zFar - f.zNear);
            mv[0] = mv[5] = mv[10] = mv[15] = 1;
            mv[14] = -2; // near parts at 1, far ones at 3
        };
        auto view = [&](const double mv[16]) {
            LevelView v{};
            std::copy(mv, mv + 16, v.modelview);
            v.pixelScale = WallPixelScale(angle, grid); // the wall's, whichever tile
            v.zNear = 1;
            v.detail = 0.5;
            return v;
        };
        double p[16], mv[16];
        matrices(wall, p, mv);
        std::vector<Drawn> whole;
        ChooseLevels(m.levels, view(mv), FrustumPlanes(p, mv), &whole);
        EXPECT_TRUE(Mixes(m.levels, whole)) << "a choice that mixes groups, chunks and levels";
        std::set<std::pair<std::uint32_t, int>> inTiles;
        for (int n = 1; n <= TileCount(grid); ++n) {
            SCOPED_TRACE("tile " + std::to_string(n));
            matrices(TileFrustum(angle, grid, n), p, mv);
            EXPECT_NEAR(p[14] / (p[10] - 1), 1.0, 1e-12) << "the near plane, as the drawing finds it";
            const std::array<Plane, 6> planes = FrustumPlanes(p, mv);
            std::vector<Drawn> tile, expected;
            ChooseLevels(m.levels, view(mv), planes, &tile);
            for (const Drawn &d : whole) {
                if (!Outside(planes, m.levels.nodes[d.node].box)) {
                    expected.push_back(d);
                }
            }
            ASSERT_EQ(tile.size(), expected.size());
            for (std::size_t k = 0; k < tile.size(); ++k) {
                EXPECT_EQ(tile[k].node, expected[k].node);
                EXPECT_EQ(tile[k].level, expected[k].level);
                inTiles.insert({tile[k].node, tile[k].level});
            }
        }
        EXPECT_EQ(inTiles.size(), whole.size()) << "the tiles together draw the whole choice";
    }
}

// The choice as a frame once made it, in one walk that culls as it goes: a
// node outside the planes is left out with all beneath it.
void ChooseAsItWent(const Levels &levels, const LevelView &view, const std::array<Plane, 6> &planes,
                    std::uint32_t n, std::vector<Drawn> *drawn) {
    const LevelNode &node = levels.nodes[n];
    if (Outside(planes, node.box)) {
        return;
    }
    const int level = CoarsestLevel(view, levels, node);
    if (level >= 0 || node.children == 0) {
        drawn->push_back({n, level});
        return;
    }
    for (std::uint32_t c = node.firstChild; c < node.firstChild + node.children; ++c) {
        ChooseAsItWent(levels, view, planes, c, drawn);
    }
}

// The walk that a pass's tiles share (WalkLevels), culled by each tile's
// planes (CullWalk), is the choice culled as it went, node for node and in
// order: for views near and far, turned, and planes of tiles that cut the
// tree anywhere (random ones among them, which cut groups in part).
TEST(LevelsTree, TheSharedWalkCulledIsTheChoiceCulledAsItWent) {
    const Made m = MakeLevelsOf(Torus(192, 64), 48);
    std::mt19937 random(36);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::size_t culled = 0, drawnParts = 0;
    for (const double distance : {2.5, 6.0, 30.0}) {
        for (const double turn : {0.0, 0.7}) {
            const LevelView view = TurnedView(distance, turn, 1);
            std::vector<Walked> walk;
            WalkLevels(m.levels, view, &walk);
            for (int k = 0; k < 40; ++k) {
                SCOPED_TRACE("distance " + std::to_string(distance) + ", turn " + std::to_string(turn) +
                             ", planes " + std::to_string(k));
                std::array<Plane, 6> planes;
                planes.fill({0, 0, 0, 1});
                // Two random planes through the model's middle, and one
                // that leaves half of the model's side out.
                planes[0] = {unit(random), unit(random), unit(random), 0.3 * unit(random)};
                planes[1] = {unit(random), unit(random), unit(random), 1.5};
                planes[2] = {k % 2 ? 1.0 : -1.0, 0, 0, 1.2 * unit(random)};
                std::vector<Drawn> expected, drawn;
                for (const std::uint32_t root : m.levels.roots) {
                    ChooseAsItWent(m.levels, view, planes, root, &expected);
                }
                CullWalk(m.levels, walk, planes, &drawn);
                ASSERT_EQ(drawn.size(), expected.size());
                for (std::size_t d = 0; d < drawn.size(); ++d) {
                    EXPECT_EQ(drawn[d].node, expected[d].node);
                    EXPECT_EQ(drawn[d].level, expected[d].level);
                }
                ChooseLevels(m.levels, view, planes, &drawn);
                EXPECT_EQ(drawn.size(), expected.size()) << "ChooseLevels is the two steps";
                culled += walk.size() - expected.size();
                drawnParts += expected.size();
            }
        }
    }
    EXPECT_GT(culled, drawnParts / 4) << "planes that leave much out";
    EXPECT_GT(drawnParts, 0u);
}

// A model of a quarter of a million triangles: its coarsest cut a few
// thousand triangles, its levels' indices and the vertices they add no more
// than half the bytes of the model's own arrays.
TEST(LevelsTree, TheCoarsestCutIsSmallAndTheLevelsCostLittle) {
    Mesh mesh = Torus(512, 256);
    std::vector<Chunk> chunks = CutIntoChunks(&mesh, 512);
    const std::size_t vertices = mesh.Vertices();
    const std::size_t perVertex = 3 * sizeof(float) + 3 * sizeof(float) + 3;
    const std::size_t own = vertices * perVertex + mesh.indices.size() * sizeof(std::uint32_t);
    const Levels levels = MakeLevels(&mesh, chunks);
    ExpectTree(levels, chunks);
    std::size_t coarsest = 0;
    for (const std::uint32_t root : levels.roots) {
        coarsest += CoarsestCount(levels, chunks, root);
    }
    EXPECT_LE(coarsest, 8192u) << "of " << mesh.Triangles();
    const std::size_t added = (mesh.Vertices() - vertices) * perVertex +
                              levels.shortIndices.size() * sizeof(std::uint16_t) +
                              levels.longIndices.size() * sizeof(std::uint32_t);
    EXPECT_LE(double(added), 0.5 * double(own)) << added << " bytes added to " << own;
    RecordProperty("coarsest", std::to_string(coarsest));
    RecordProperty("added", std::to_string(double(added) / double(own)));
    // The chunks' own triangles stay where they are, their vertices all of the model's.
    EXPECT_EQ(mesh.Triangles(), 262144u);
    for (const Chunk &chunk : chunks) {
        for (std::size_t i = 3 * chunk.first; i < 3 * (chunk.first + chunk.count); ++i) {
            ASSERT_GE(mesh.indices[i], chunk.firstVertex);
            ASSERT_LT(mesh.indices[i], chunk.firstVertex + chunk.vertices);
        }
    }
}

// --- Clouds ------------------------------------------------------------------------------------

// Points on a bumpy sphere, a colour each, no normals.
Mesh Cloud(std::size_t points) {
    std::mt19937 random(7);
    std::normal_distribution<double> normal;
    Mesh m;
    for (std::size_t k = 0; k < points; ++k) {
        double d[3] = {normal(random), normal(random), normal(random)};
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        const double r = 1 + 0.1 * std::sin(5 * d[0] / length);
        for (int a = 0; a < 3; ++a) {
            m.positions.push_back(static_cast<float>(r * d[a] / length));
            m.colours.push_back(static_cast<std::uint8_t>(random() % 256));
        }
    }
    return m;
}

// The points of the node's first count vertices.
std::multiset<Corner> PointsOf(const Mesh &mesh, std::uint32_t first, std::uint32_t count) {
    std::multiset<Corner> points;
    for (std::uint32_t v = first; v < first + count; ++v) {
        points.insert(At(mesh, v));
    }
    return points;
}

TEST(LevelsCloud, EachLevelIsAPrefixOfItsNodesPointsAndTheFinerOnesHoldIt) {
    Mesh mesh = Cloud(60000);
    std::vector<Chunk> chunks = CutIntoChunks(&mesh, 512);
    std::vector<std::multiset<Corner>> before;
    for (const Chunk &chunk : chunks) {
        EXPECT_EQ(chunk.first, chunk.firstVertex);
        before.push_back(PointsOf(mesh, chunk.firstVertex, chunk.vertices));
    }
    const Levels levels = MakeLevels(&mesh, chunks);
    ExpectTree(levels, chunks);
    EXPECT_TRUE(levels.shortIndices.empty() && levels.longIndices.empty()) << "points need no indices";
    std::size_t groups = 0;
    for (std::size_t n = 0; n < levels.nodes.size(); ++n) {
        const LevelNode &node = levels.nodes[n];
        SCOPED_TRACE("node " + std::to_string(n));
        for (const Level &level : Own(levels, node)) {
            EXPECT_LE(level.count, node.vertices);
        }
        if (node.children == 0) {
            // Its points all still there, in another order.
            EXPECT_EQ(PointsOf(mesh, node.firstVertex, node.vertices), before[std::size_t(node.chunk)]);
            continue;
        }
        ++groups;
        // A group's block is its first level, of its children's coarsest points.
        std::multiset<Corner> children;
        std::function<void(std::uint32_t)> coarsest = [&](std::uint32_t c) {
            const LevelNode &child = levels.nodes[c];
            if (child.levelCount == 0 && child.children > 0) {
                for (std::uint32_t k = child.firstChild; k < child.firstChild + child.children; ++k) {
                    coarsest(k);
                }
                return;
            }
            const std::multiset<Corner> points =
                PointsOf(mesh, child.firstVertex,
                         child.levelCount == 0 ? child.vertices : Own(levels, child).back().count);
            children.insert(points.begin(), points.end());
        };
        for (std::uint32_t c = node.firstChild; c < node.firstChild + node.children; ++c) {
            coarsest(c);
        }
        if (node.levelCount == 0) {
            continue;
        }
        EXPECT_EQ(node.vertices, Own(levels, node).front().count);
        const std::multiset<Corner> own = PointsOf(mesh, node.firstVertex, node.vertices);
        EXPECT_TRUE(std::includes(children.begin(), children.end(), own.begin(), own.end()));
    }
    EXPECT_GT(groups, 1u);
    // A level's error tells how far apart its points lie: a chunk's points
    // are within about that of one of the level's (the grid that the
    // simplifier samples is not quite the one the error is worked from:
    // within one error for nearly all levels, one and a half for every one).
    std::size_t chunkLevels = 0, within = 0;
    for (std::size_t n = 0; n < levels.nodes.size(); ++n) {
        const LevelNode &node = levels.nodes[n];
        for (const Level &level : node.children > 0 ? std::vector<Level>() : Own(levels, node)) {
            double worst = 0;
            for (std::uint32_t v = node.firstVertex; v < node.firstVertex + node.vertices; ++v) {
                double nearest = HUGE_VAL;
                for (std::uint32_t k = node.firstVertex; k < node.firstVertex + level.count; ++k) {
                    double d2 = 0;
                    for (int a = 0; a < 3; ++a) {
                        const double d = double(mesh.positions[3 * v + a]) - mesh.positions[3 * k + a];
                        d2 += d * d;
                    }
                    nearest = std::min(nearest, d2);
                }
                worst = std::max(worst, std::sqrt(nearest));
            }
            ++chunkLevels;
            within += worst <= level.error;
            EXPECT_LE(worst, 1.5 * level.error)
                << "chunk " << node.chunk << ", " << level.count << " of " << node.vertices << " points";
        }
    }
    EXPECT_GT(chunkLevels, 100u);
    EXPECT_GE(double(within), 0.95 * double(chunkLevels)) << within << " of " << chunkLevels;
    // Drawn once, whatever the view.
    std::array<Plane, 6> everywhere;
    everywhere.fill({0, 0, 0, 1});
    for (const double distance : {1.0, 4.0, 30.0}) {
        LevelView view{};
        view.modelview[0] = view.modelview[5] = view.modelview[10] = view.modelview[15] = 1;
        view.modelview[14] = -distance;
        view.pixelScale = 375.3;
        view.zNear = 1;
        view.detail = 2;
        std::vector<Drawn> drawn;
        ChooseLevels(levels, view, everywhere, &drawn);
        const std::vector<int> covered = Coverage(levels, chunks.size(), drawn);
        EXPECT_EQ(std::count(covered.begin(), covered.end(), 1), long(covered.size()));
    }
}

} // namespace
