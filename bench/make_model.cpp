// tilewall_make_model FILE TRIANGLES: writes the benchmark's model, a finely
// tessellated closed surface (a torus knot's tube) of about TRIANGLES
// triangles with a colour per vertex, as binary PLY.
//
// tilewall_make_model --textured FILE.obj TRIANGLES [SIDE]: the same tube as
// OBJ with texture coordinates (the image once along the knot and once around
// the tube), its material in FILE.mtl (white, map_Kd FILE.png) and the image,
// SIDE x SIDE pixels (2048): a colour gradient under a checkerboard.
//
// tilewall_make_model --cloud FILE.ply POINTS: a cloud of about POINTS points
// on the tube, with a colour each, as binary PLY: vertices, no faces.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "picture/png_file.h"

namespace {

const double Pi = std::acos(-1.0);

// A ring of the tube: the knot's point at t and two unit normals of the curve.
struct Ring {
    double c[3], n[3], b[3];
};

Ring RingAt(double t) {
    auto knot = [](double t, double p[3]) { // a (2, 3) torus knot
        p[0] = (2 + std::cos(3 * t)) * std::cos(2 * t);
        p[1] = (2 + std::cos(3 * t)) * std::sin(2 * t);
        p[2] = std::sin(3 * t);
    };
    Ring r;
    double ahead[3];
    knot(t, r.c);
    knot(t + 1e-4, ahead);
    double tangent[3] = {ahead[0] - r.c[0], ahead[1] - r.c[1], ahead[2] - r.c[2]};
    const double tl = std::sqrt(tangent[0] * tangent[0] + tangent[1] * tangent[1] + tangent[2] * tangent[2]);
    for (double &x : tangent) {
        x /= tl;
    }
    // A normal and a binormal of the curve, from the z axis.
    const double nl = std::sqrt(tangent[0] * tangent[0] + tangent[1] * tangent[1]) + 1e-12;
    r.n[0] = -tangent[1] / nl, r.n[1] = tangent[0] / nl, r.n[2] = 0;
    r.b[0] = tangent[1] * r.n[2] - tangent[2] * r.n[1];
    r.b[1] = tangent[2] * r.n[0] - tangent[0] * r.n[2];
    r.b[2] = tangent[0] * r.n[1] - tangent[1] * r.n[0];
    return r;
}

// The tube's point at angle a about the ring.
void OnTube(const Ring &r, double a, float v[3]) {
    for (int k = 0; k < 3; ++k) {
        v[k] = static_cast<float>(r.c[k] + 0.4 * (std::cos(a) * r.n[k] + std::sin(a) * r.b[k]));
    }
}

// The tube's vertices, ring after ring (across to a ring): position and colour.
void Tube(int along, int across, FILE *out, bool colours) {
    for (int i = 0; i < along; ++i) {
        const double t = 2 * Pi * i / along;
        const Ring r = RingAt(t);
        const std::uint8_t colour[3] = {static_cast<std::uint8_t>(128 + 127 * std::cos(t)),
                                        static_cast<std::uint8_t>(128 + 127 * std::sin(3 * t)), 200};
        for (int j = 0; j < across; ++j) {
            float v[3];
            OnTube(r, 2 * Pi * j / across, v);
            if (colours) {
                std::fwrite(v, sizeof v, 1, out);
                std::fwrite(colour, sizeof colour, 1, out);
            } else {
                std::fprintf(out, "v %.6f %.6f %.6f\n", v[0], v[1], v[2]);
            }
        }
    }
}

int Knot(const char *path, long triangles) {
    const int across = 64;                                                      // around the tube
    const int along = static_cast<int>(std::max(3L, triangles / (2 * across))); // along the knot
    FILE *out = std::fopen(path, "wb");
    if (out == nullptr) {
        std::perror(path);
        return 1;
    }
    std::fprintf(out,
                 "ply\nformat binary_little_endian 1.0\nelement vertex %d\n"
                 "property float x\nproperty float y\nproperty float z\n"
                 "property uchar red\nproperty uchar green\nproperty uchar blue\n"
                 "element face %ld\nproperty list uchar int vertex_indices\nend_header\n",
                 along * across, 2L * along * across);
    Tube(along, across, out, true);
    for (int i = 0; i < along; ++i) {
        for (int j = 0; j < across; ++j) {
            const std::int32_t a = i * across + j, b = ((i + 1) % along) * across + j,
                               c = ((i + 1) % along) * across + (j + 1) % across,
                               d = i * across + (j + 1) % across;
            const std::uint8_t three = 3;
            const std::int32_t f1[3] = {a, b, c}, f2[3] = {a, c, d};
            std::fwrite(&three, 1, 1, out);
            std::fwrite(f1, sizeof f1, 1, out);
            std::fwrite(&three, 1, 1, out);
            std::fwrite(f2, sizeof f2, 1, out);
        }
    }
    return std::fclose(out) == 0 ? 0 : 1;
}

// The knot as OBJ: positions wrap around, texture coordinates do not (the
// seams have 0 on one side and 1 on the other), so the grid of coordinates
// is a ring and a column larger than that of the positions.
int TexturedKnot(const std::string &path, long triangles, int side) {
    const std::size_t dot = path.rfind('.'), slash = path.rfind('/');
    const std::string stem =
        dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path : path.substr(0, dot);
    const std::string name = stem.substr(stem.rfind('/') == std::string::npos ? 0 : stem.rfind('/') + 1);
    const int across = 64, along = static_cast<int>(std::max(3L, triangles / (2 * across)));

    FILE *mtl = std::fopen((stem + ".mtl").c_str(), "w");
    if (mtl == nullptr) {
        std::perror((stem + ".mtl").c_str());
        return 1;
    }
    std::fprintf(mtl, "newmtl knot\nKd 1 1 1\nmap_Kd %s.png\n", name.c_str());
    if (std::fclose(mtl) != 0) {
        return 1;
    }

    PngFile png;
    std::string error;
    if (!png.Open(stem + ".png", side, side, &error)) {
        std::fprintf(stderr, "tilewall_make_model: %s\n", error.c_str());
        return 1;
    }
    std::vector<unsigned char> row(3 * std::size_t(side));
    const int square = std::max(1, side / 32);
    for (int y = 0; y < side && error.empty(); ++y) {
        for (int x = 0; x < side; ++x) {
            const bool dark = ((x / square) + (y / square)) % 2 != 0;
            row[3 * x] = static_cast<unsigned char>(255L * x / side);
            row[3 * x + 1] = static_cast<unsigned char>(255L * y / side);
            row[3 * x + 2] = dark ? 40 : 230;
        }
        if (!png.Row(row.data(), &error)) {
            break;
        }
    }
    if (!error.empty() || !png.Finish(&error)) {
        std::fprintf(stderr, "tilewall_make_model: %s\n", error.c_str());
        return 1;
    }

    FILE *out = std::fopen(path.c_str(), "w");
    if (out == nullptr) {
        std::perror(path.c_str());
        return 1;
    }
    std::fprintf(out, "mtllib %s.mtl\nusemtl knot\n", name.c_str());
    Tube(along, across, out, false);
    for (int i = 0; i <= along; ++i) {
        for (int j = 0; j <= across; ++j) {
            std::fprintf(out, "vt %.6f %.6f\n", double(i) / along, double(j) / across);
        }
    }
    for (int i = 0; i < along; ++i) {
        for (int j = 0; j < across; ++j) {
            // 1-based: position, then texture coordinate, of each corner.
            const long a = i * across + j + 1, b = ((i + 1) % along) * across + j + 1,
                       c = ((i + 1) % along) * across + (j + 1) % across + 1,
                       d = i * across + (j + 1) % across + 1;
            const long ta = long(i) * (across + 1) + j + 1, tb = ta + (across + 1), tc = tb + 1, td = ta + 1;
            std::fprintf(out, "f %ld/%ld %ld/%ld %ld/%ld\nf %ld/%ld %ld/%ld %ld/%ld\n", a, ta, b, tb, c, tc,
                         a, ta, c, tc, d, td);
        }
    }
    return std::fclose(out) == 0 ? 0 : 1;
}

int Cloud(const char *path, long points) {
    const int across = 256, along = static_cast<int>(std::max(3L, points / across));
    FILE *out = std::fopen(path, "wb");
    if (out == nullptr) {
        std::perror(path);
        return 1;
    }
    std::fprintf(out,
                 "ply\nformat binary_little_endian 1.0\nelement vertex %ld\n"
                 "property float x\nproperty float y\nproperty float z\n"
                 "property uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n",
                 long(along) * across);
    Tube(along, across, out, true);
    return std::fclose(out) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    const bool textured = argc >= 2 && std::strcmp(argv[1], "--textured") == 0;
    const bool cloud = argc >= 2 && std::strcmp(argv[1], "--cloud") == 0;
    if (textured && (argc == 4 || argc == 5)) {
        const int side = argc == 5 ? std::atoi(argv[4]) : 2048;
        if (side < 1 || side > 16384) {
            std::fprintf(stderr, "tilewall_make_model: the image's side is 1 to 16384 pixels\n");
            return 2;
        }
        return TexturedKnot(argv[2], std::atol(argv[3]), side);
    }
    if (cloud && argc == 4) {
        return Cloud(argv[2], std::atol(argv[3]));
    }
    if (!textured && !cloud && argc == 3) {
        return Knot(argv[1], std::atol(argv[2]));
    }
    std::fprintf(stderr, "usage: tilewall_make_model FILE TRIANGLES\n"
                         "       tilewall_make_model --textured FILE.obj TRIANGLES [SIDE]\n"
                         "       tilewall_make_model --cloud FILE.ply POINTS\n");
    return 2;
}
