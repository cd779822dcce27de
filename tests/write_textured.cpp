// write_textured DIR: writes the textured models, point clouds and lit
// shapes that texture_test.sh shows, made here: a checkerboard image as PNG
// (libpng) and as JPEG (TurboJPEG), a quad that shows it from an OBJ's .mtl
// (the PNG in a folder below, the JPEG named with Windows' backslash) and
// from a GLB that holds the PNG, two quads of two materials with two images;
// coloured point clouds (with and without normals, and an OBJ of bare `v`
// lines) with points on and beside the tile borders of the default wall; a
// cyan and blue quad and a sphere; then images that cannot be shown, one
// way each, on quads of a green material.
#include <png.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Dir;

void Fail(const std::string &what) {
    std::fprintf(stderr, "write_textured: %s\n", what.c_str());
    std::exit(1);
}

void Write(const std::string &name, const std::string &bytes) {
    FILE *f = std::fopen((Dir + "/" + name).c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
        std::fclose(f) != 0) {
        Fail("cannot write " + name);
    }
}

std::string Bytes(const void *p, std::size_t n) {
    return std::string(static_cast<const char *>(p), n);
}
template <typename T> std::string Bytes(T v) {
    return Bytes(&v, sizeof v);
}
std::string Num(double v) {
    char s[32];
    std::snprintf(s, sizeof s, "%.6g", v);
    return s;
}

// --- images ------------------------------------------------------------------

struct Rgb {
    std::uint8_t r, g, b;
};
struct Picture {
    int width, height;
    std::vector<std::uint8_t> rgb; // rows from the top
};

// CELLS x CELLS squares of SIDE pixels, A where column + row (from the top
// left) is even, else B; the top-left square MARK, so that a flip or a turn
// of the image shows.
Picture Checker(int cells, int side, Rgb a, Rgb b, Rgb mark) {
    Picture p{cells * side, cells * side, {}};
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const int i = x / side, j = y / side;
            const Rgb c = i == 0 && j == 0 ? mark : (i + j) % 2 == 0 ? a : b;
            p.rgb.insert(p.rgb.end(), {c.r, c.g, c.b});
        }
    }
    return p;
}

void AddBytes(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string *>(png_get_io_ptr(png))->append(reinterpret_cast<char *>(data), length);
}

std::string Png(const Picture &p) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        Fail("libpng cannot write the image");
    }
    png_set_write_fn(png, &out, AddBytes, nullptr);
    png_set_IHDR(png, info, p.width, p.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < p.height; ++y) {
        png_write_row(png, const_cast<png_bytep>(&p.rgb[3 * std::size_t(p.width) * y]));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The checkerboard of Checker(cells, side, ...) as a PNG, written a row at a
// time: one of 16384 pixels on a side without its 768 MiB in memory.
std::string CheckerPng(int cells, int side, Rgb a, Rgb b, Rgb mark) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        Fail("libpng cannot write the image");
    }
    png_set_write_fn(png, &out, AddBytes, nullptr);
    const int width = cells * side;
    png_set_IHDR(png, info, width, width, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<std::uint8_t> row(3 * std::size_t(width));
    for (int y = 0; y < width; ++y) {
        if (y % side == 0) {
            for (int x = 0; x < width; ++x) {
                const int i = x / side, j = y / side;
                const Rgb c = i == 0 && j == 0 ? mark : (i + j) % 2 == 0 ? a : b;
                row[3 * x] = c.r, row[3 * x + 1] = c.g, row[3 * x + 2] = c.b;
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string Jpeg(const Picture &p) {
    tjhandle tj = tjInitCompress();
    unsigned char *data = nullptr;
    unsigned long size = 0;
    // No chroma subsampling and a high quality: the squares keep their colours.
    if (tj == nullptr ||
        tjCompress2(tj, p.rgb.data(), p.width, 0, p.height, TJPF_RGB, &data, &size, TJSAMP_444, 95, 0) != 0) {
        Fail("TurboJPEG cannot write the image");
    }
    std::string out(reinterpret_cast<char *>(data), size);
    tjFree(data);
    tjDestroy(tj);
    return out;
}

std::uint32_t Crc(const std::string &bytes) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef *>(bytes.data()), static_cast<uInt>(bytes.size())));
}
std::string BigEndian(std::uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
std::string Chunk(const std::string &type, const std::string &data) {
    return BigEndian(static_cast<std::uint32_t>(data.size())) + type + data + BigEndian(Crc(type + data));
}

// The PNG with its header's size replaced, and the header's CRC made right
// again: only the size it claims is wrong.
std::string Claiming(std::string png, std::uint32_t width, std::uint32_t height) {
    const std::size_t ihdr = 8; // after the signature: length, "IHDR", 13 bytes, CRC
    png.replace(ihdr + 8, 4, BigEndian(width));
    png.replace(ihdr + 12, 4, BigEndian(height));
    png.replace(ihdr + 8 + 13, 4, BigEndian(Crc(png.substr(ihdr + 4, 4 + 13))));
    return png;
}

// --- models --------------------------------------------------------------------

// A quad facing the viewer (+z), from (x0, y0) to (x1, y1), texture
// coordinates 0 to 1 with (0, 0) at its bottom left, as OBJ has them; its
// vertices and texture coordinates numbered from FIRST.
std::string ObjQuad(double x0, double y0, double x1, double y1, int first) {
    std::string s;
    const double corners[4][4] = {{x0, y0, 0, 0}, {x1, y0, 1, 0}, {x1, y1, 1, 1}, {x0, y1, 0, 1}};
    for (const auto &c : corners) {
        s += "v " + Num(c[0]) + " " + Num(c[1]) + " 0\nvt " + Num(c[2]) + " " + Num(c[3]) + "\n";
    }
    s += "vn 0 0 1\nf";
    for (int k = 0; k < 4; ++k) {
        const std::string n = std::to_string(first + k);
        s += " " + n + "/" + n + "/1";
    }
    return s + "\n";
}

// A 4 x 4 quad of one material in NAME.obj and NAME.mtl, the material's
// colour KD ("r g b") and its image IMAGE, as the .mtl names it.
void QuadModel(const std::string &name, const std::string &kd, const std::string &image) {
    const std::string base = name.substr(name.rfind('/') + 1);
    Write(name + ".obj", "mtllib " + base + ".mtl\nusemtl skin\n" + ObjQuad(-2, -2, 2, 2, 1));
    Write(name + ".mtl", "newmtl skin\nKd " + kd + "\nmap_Kd " + image + "\n");
}

// The same quad in a GLB whose material's base colour is the PNG in its own
// binary chunk. glTF's texture coordinates start at the image's top left.
std::string Glb(const std::string &png) {
    const float positions[] = {-2, -2, 0, 2, -2, 0, 2, 2, 0, -2, 2, 0};
    const float normals[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    const float uvs[] = {0, 1, 1, 1, 1, 0, 0, 0};
    const std::uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    std::string bin = Bytes(positions, sizeof positions) + Bytes(normals, sizeof normals) +
                      Bytes(uvs, sizeof uvs) + Bytes(indices, sizeof indices);
    const std::size_t image = bin.size(); // 140: a multiple of 4
    bin += png;
    while (bin.size() % 4) {
        bin += '\0';
    }
    auto view = [](std::size_t offset, std::size_t length) {
        return R"({"buffer":0,"byteOffset":)" + std::to_string(offset) + R"(,"byteLength":)" +
               std::to_string(length) + "}";
    };
    std::string json =
        R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"NORMAL":1,"TEXCOORD_0":2},"indices":3,"material":0}]}],)"
        R"("materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0},"metallicFactor":0}}],)"
        R"("textures":[{"source":0}],"images":[{"bufferView":4,"mimeType":"image/png"}],)"
        R"("buffers":[{"byteLength":)" +
        std::to_string(bin.size()) + R"(}],"bufferViews":[)" + view(0, 48) + "," + view(48, 48) + "," +
        view(96, 32) + "," + view(128, 12) + "," + view(image, png.size()) + "]," +
        R"("accessors":[{"bufferView":0,"componentType":5126,"count":4,"type":"VEC3","min":[-2,-2,0],"max":[2,2,0]},)"
        R"({"bufferView":1,"componentType":5126,"count":4,"type":"VEC3"},)"
        R"({"bufferView":2,"componentType":5126,"count":4,"type":"VEC2"},)"
        R"({"bufferView":3,"componentType":5123,"count":6,"type":"SCALAR"}]})";
    while (json.size() % 4) {
        json += ' ';
    }
    const std::uint32_t total = static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + bin.size());
    return "glTF" + Bytes(std::uint32_t(2)) + Bytes(total) + Bytes(std::uint32_t(json.size())) + "JSON" +
           json + Bytes(std::uint32_t(bin.size())) + std::string("BIN\0", 4) + bin;
}

// --- point clouds ----------------------------------------------------------------

struct Point {
    double x, y;
    Rgb c;
};

// The cloud spans 4 x 4 (its corners are points), which the default wall
// shows about 74 pixels a unit, centred on the wall's middle (375, 250 of
// its 750 x 500 picture), where the border between its rows runs; the
// borders between its columns, 125 pixels either side, lie near x = +-1.7.
// A grid of 17 x 17 points 0.25 apart (a row of them on y = 0, on the row
// border), and points beside the borders: a row of points 0.03 (2 pixels)
// above or below y = 0, and two runs of points whose x sweeps 1.60 to 1.78
// in steps of 0.012 (under a pixel), either side, so that whatever the
// framing's exact scale some have their centre a pixel or two from a column
// border. No two are nearer than about 9 pixels. Coloured by quadrant.
std::vector<Point> Cloud() {
    auto colour = [](double x, double y) {
        return x < 0 ? (y >= 0 ? Rgb{255, 0, 0} : Rgb{0, 0, 255})
                     : (y >= 0 ? Rgb{0, 255, 0} : Rgb{255, 255, 0});
    };
    std::vector<Point> points;
    auto add = [&](double x, double y) { points.push_back({x, y, colour(x, y)}); };
    for (int j = 0; j <= 16; ++j) {
        for (int i = 0; i <= 16; ++i) {
            add(-2 + 0.25 * i, -2 + 0.25 * j);
        }
    }
    for (int i = 2; i < 14; ++i) { // between the grid's columns, x from -1.375 to 1.375
        add(-1.875 + 0.25 * i, i % 2 == 0 ? 0.03 : -0.03);
    }
    for (int j = 0; j < 16; ++j) { // between the grid's rows
        add(1.60 + 0.012 * j, -1.875 + 0.25 * j);
        add(-1.60 - 0.012 * j, 1.875 - 0.25 * j);
    }
    return points;
}

std::string CloudPly(const std::vector<Point> &points, bool normals) {
    std::string s = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(points.size()) +
                    "\nproperty float x\nproperty float y\nproperty float z\n";
    if (normals) {
        s += "property float nx\nproperty float ny\nproperty float nz\n";
    }
    s += "property uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n";
    for (const Point &p : points) {
        s += Num(p.x) + " " + Num(p.y) + " 0" + (normals ? " 0 0 1 " : " ") + std::to_string(p.c.r) + " " +
             std::to_string(p.c.g) + " " + std::to_string(p.c.b) + "\n";
    }
    return s;
}

// --- lit shapes --------------------------------------------------------------------

// Two quads side by side, 4 x 2 in all, cyan on the left, blue on the
// right, meeting at x = 0: a vertex of each at one place, which must stay
// two vertices of their own colours (the library's joining of identical
// vertices looks at their places, not their colours), so the edge is sharp.
std::string CyanBlue() {
    std::string s = "ply\nformat ascii 1.0\nelement vertex 8\nproperty float x\nproperty float y\n"
                    "property float z\nproperty uchar red\nproperty uchar green\nproperty uchar blue\n"
                    "element face 4\nproperty list uchar int vertex_indices\nend_header\n";
    const char *cyan = " 0 255 255\n", *blue = " 0 0 255\n";
    s += std::string("-2 -1 0") + cyan + "0 -1 0" + cyan + "0 1 0" + cyan + "-2 1 0" + cyan;
    s += std::string("0 -1 0") + blue + "2 -1 0" + blue + "2 1 0" + blue + "0 1 0" + blue;
    return s + "3 0 1 2\n3 0 2 3\n3 4 5 6\n3 4 6 7\n";
}

// A sphere of radius 1, 32 slices and 16 stacks, in a blue that its
// highlight never makes the background's white.
std::string Sphere() {
    const int slices = 32, stacks = 16;
    const double pi = std::acos(-1.0);
    std::string v, f;
    int vertices = 0, faces = 0;
    for (int j = 0; j <= stacks; ++j) {
        const double phi = pi * j / stacks;
        for (int i = 0; i < slices; ++i) {
            const double theta = 2 * pi * i / slices;
            v += Num(std::sin(phi) * std::cos(theta)) + " " + Num(std::cos(phi)) + " " +
                 Num(std::sin(phi) * std::sin(theta)) + " 60 60 220\n";
            ++vertices;
        }
    }
    for (int j = 0; j < stacks; ++j) {
        for (int i = 0; i < slices; ++i) {
            const int a = j * slices + i, b = j * slices + (i + 1) % slices, c = a + slices, d = b + slices;
            f += "3 " + std::to_string(a) + " " + std::to_string(c) + " " + std::to_string(b) + "\n3 " +
                 std::to_string(b) + " " + std::to_string(c) + " " + std::to_string(d) + "\n";
            faces += 2;
        }
    }
    return "ply\nformat ascii 1.0\nelement vertex " + std::to_string(vertices) +
           "\nproperty float x\nproperty float y\nproperty float z\nproperty uchar red\nproperty uchar "
           "green\n"
           "property uchar blue\nelement face " +
           std::to_string(faces) + "\nproperty list uchar int vertex_indices\nend_header\n" + v + f;
}

} // namespace

int main(int argc, char **argv) {
    // --big: big.obj alone, a quad with the checkerboard of 16384 pixels on
    // a side (8 x 8 squares), a file of under 1 MB.
    const bool big = argc == 3 && std::strcmp(argv[2], "--big") == 0;
    if (argc != 2 && !big) {
        std::fprintf(stderr, "usage: write_textured DIR [--big]\n");
        return 2;
    }
    Dir = argv[1];
    char real[PATH_MAX];
    if (realpath(Dir.c_str(), real) == nullptr) {
        Fail("no folder " + Dir);
    }
    Dir = real;
    for (const char *folder : {"/textures", "/escape"}) {
        if (std::system(("mkdir -p '" + Dir + folder + "'").c_str()) != 0) {
            Fail(std::string("cannot make ") + folder);
        }
    }

    if (big) {
        Write("textures/big.png", CheckerPng(8, 2048, {220, 40, 40}, {40, 40, 220}, {230, 230, 40}));
        QuadModel("big", "1 1 1", "textures/big.png");
        return 0;
    }
    // 8 x 8 squares of 16 pixels, red and blue, the top-left one yellow; and
    // 4 x 4 of 16, cyan and magenta, the top-left one white.
    const Picture checker = Checker(8, 16, {220, 40, 40}, {40, 40, 220}, {230, 230, 40});
    const Picture other = Checker(4, 16, {40, 220, 220}, {220, 40, 220}, {240, 240, 240});
    const std::string png = Png(checker), jpeg = Jpeg(checker);
    Write("textures/checker.png", png);
    Write("textures/checker.jpg", jpeg);
    Write("textures/other.png", Png(other));

    QuadModel("png", "1 1 1", "textures/checker.png");
    QuadModel("jpeg", "1 1 1", "textures\\checker.jpg");
    Write("embedded.glb", Glb(png));
    Write("two.obj", "mtllib two.mtl\nusemtl checker\n" + ObjQuad(-2, -1, 0, 1, 1) + "usemtl other\n" +
                         ObjQuad(0, -1, 2, 1, 5));
    Write("two.mtl", "newmtl checker\nKd 1 1 1\nmap_Kd textures/checker.png\n"
                     "newmtl other\nKd 1 1 1\nmap_Kd textures/other.png\n");

    const std::vector<Point> cloud = Cloud();
    Write("cloud.ply", CloudPly(cloud, false));
    Write("cloud-normals.ply", CloudPly(cloud, true));
    std::string bare;
    for (const Point &p : cloud) {
        bare += "v " + Num(p.x) + " " + Num(p.y) + " 0\n";
    }
    Write("cloud.obj", bare);

    Write("cyan-blue.ply", CyanBlue());
    Write("sphere.ply", Sphere());

    // Images that cannot be shown: the quad stays green, the material's colour.
    const std::string green = "0.1 0.8 0.1";
    QuadModel("missing", green, "textures/none.png");
    // A PNG's signature and header, then an image's data that is noise.
    std::string noise;
    for (unsigned i = 0, x = 2463534242u; i < 600; ++i) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        noise += static_cast<char>(x);
    }
    Write("textures/corrupt.png", png.substr(0, 8 + 25) + Chunk("IDAT", noise) + Chunk("IEND", ""));
    QuadModel("corrupt", green, "textures/corrupt.png");
    Write("textures/half.jpg", jpeg.substr(0, jpeg.size() / 2));
    QuadModel("half", green, "textures/half.jpg");
    Write("textures/huge.png", Claiming(png, 100000, 100000));
    QuadModel("huge", green, "textures/huge.png");
    // Both name the good checkerboard: only where it is named from refuses it.
    QuadModel("escape/escape", green, "../textures/checker.png");
    QuadModel("absolute", green, Dir + "/textures/checker.png");
    return 0;
}
