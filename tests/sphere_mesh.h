// A bumpy sphere of rows x columns quads, every vertex coloured; with
// texture coordinates and two textures, its upper half of one and its lower
// half of the other, if asked (their pixels from base up). For the tests of
// the model's bytes and of the cache.
#pragma once

#include <cmath>
#include <cstdint>

#include "model/mesh.h"

inline Mesh BumpySphere(int rows, int columns, bool textured, std::uint8_t base = 0) {
    const double pi = std::acos(-1.0);
    Mesh m;
    for (int j = 0; j <= rows; ++j) {
        for (int i = 0; i <= columns; ++i) {
            const double u = 2 * pi * i / columns, v = pi * j / rows;
            const double n[3] = {std::sin(v) * std::cos(u), std::sin(v) * std::sin(u), std::cos(v)};
            const double r = 1 + 0.1 * std::sin(5 * u) * std::sin(3 * v);
            for (int a = 0; a < 3; ++a) {
                m.positions.push_back(static_cast<float>(r * n[a]));
                m.normals.push_back(static_cast<float>(n[a]));
            }
            m.colours.insert(m.colours.end(), {std::uint8_t(i), std::uint8_t(j), 200});
            if (textured) {
                m.texcoords.insert(m.texcoords.end(), {float(i) / columns, float(j) / rows});
            }
        }
    }
    auto at = [&](int i, int j) { return static_cast<std::uint32_t>(j * (columns + 1) + i); };
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            m.indices.insert(m.indices.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            m.indices.insert(m.indices.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    }
    if (textured) {
        const auto half = static_cast<std::uint32_t>(m.Triangles() / 2);
        m.parts = {{half, 0}, {static_cast<std::uint32_t>(m.Triangles()) - half, 1}};
        for (std::uint32_t side : {8u, 16u}) {
            Texture t;
            t.width = side;
            t.height = side / 2;
            for (std::uint32_t k = 0; k < 3 * t.width * t.height; ++k) {
                t.rgb.push_back(static_cast<std::uint8_t>(k * side + base));
            }
            m.textures.push_back(t);
        }
    }
    return m;
}
