// tilewall_make_model FILE TRIANGLES: writes the benchmark's model, a finely
// tessellated closed surface (a torus knot's tube) of about TRIANGLES
// triangles with a colour per vertex, as binary PLY.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tilewall_make_model FILE TRIANGLES\n");
        return 2;
    }
    const long triangles = std::atol(argv[2]);
    const int across = 64;                                                      // around the tube
    const int along = static_cast<int>(std::max(3L, triangles / (2 * across))); // along the knot
    FILE *out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out,
                 "ply\nformat binary_little_endian 1.0\nelement vertex %d\n"
                 "property float x\nproperty float y\nproperty float z\n"
                 "property uchar red\nproperty uchar green\nproperty uchar blue\n"
                 "element face %ld\nproperty list uchar int vertex_indices\nend_header\n",
                 along * across, 2L * along * across);
    const double pi = std::acos(-1.0);
    auto knot = [&](double t, double p[3]) { // a (2, 3) torus knot
        p[0] = (2 + std::cos(3 * t)) * std::cos(2 * t);
        p[1] = (2 + std::cos(3 * t)) * std::sin(2 * t);
        p[2] = std::sin(3 * t);
    };
    for (int i = 0; i < along; ++i) {
        const double t = 2 * pi * i / along;
        double c[3], ahead[3];
        knot(t, c);
        knot(t + 1e-4, ahead);
        double tangent[3] = {ahead[0] - c[0], ahead[1] - c[1], ahead[2] - c[2]};
        const double tl =
            std::sqrt(tangent[0] * tangent[0] + tangent[1] * tangent[1] + tangent[2] * tangent[2]);
        for (double &x : tangent) {
            x /= tl;
        }
        // A normal and a binormal of the curve, from the z axis.
        double n[3] = {-tangent[1], tangent[0], 0};
        const double nl = std::sqrt(n[0] * n[0] + n[1] * n[1]) + 1e-12;
        for (double &x : n) {
            x /= nl;
        }
        const double b[3] = {tangent[1] * n[2] - tangent[2] * n[1], tangent[2] * n[0] - tangent[0] * n[2],
                             tangent[0] * n[1] - tangent[1] * n[0]};
        for (int j = 0; j < across; ++j) {
            const double a = 2 * pi * j / across;
            float v[3];
            for (int k = 0; k < 3; ++k) {
                v[k] = static_cast<float>(c[k] + 0.4 * (std::cos(a) * n[k] + std::sin(a) * b[k]));
            }
            const std::uint8_t colour[3] = {static_cast<std::uint8_t>(128 + 127 * std::cos(t)),
                                            static_cast<std::uint8_t>(128 + 127 * std::sin(3 * t)), 200};
            std::fwrite(v, sizeof v, 1, out);
            std::fwrite(colour, sizeof colour, 1, out);
        }
    }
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
