// The images of a model's textures: PNGs of every kind and JPEGs, written
// here with libpng and TurboJPEG, decoded to RGB pixel by pixel; and broken
// and lying files, refused in the right words with nothing allocated.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "model/image.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- PNGs written with libpng

void WriteFailed(png_structp, const char *message) {
    std::fprintf(stderr, "libpng cannot write the test's PNG: %s\n", message);
    std::abort();
}

void Append(png_structp png, png_bytep data, std::size_t length) {
    auto *bytes = static_cast<Bytes *>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + length);
}

struct PngKind {
    int colourType, depth;
    bool interlaced;
    std::vector<png_color> palette;
    std::vector<png_byte> transparent; // of the palette's first colours
};

// Rows of samples (one unsigned each) packed as the PNG has them: high bits
// first below 8 bits, big-endian at 16.
Bytes EncodePng(int width, int height, const PngKind &kind, const std::vector<std::vector<unsigned>> &rows,
                int compression = 6) {
    Bytes bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, WriteFailed, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &bytes, Append, nullptr);
    png_set_compression_level(png, compression);
    png_set_IHDR(png, info, width, height, kind.depth, kind.colourType,
                 kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!kind.palette.empty()) {
        png_set_PLTE(png, info, kind.palette.data(), static_cast<int>(kind.palette.size()));
    }
    if (!kind.transparent.empty()) {
        png_set_tRNS(png, info, kind.transparent.data(), static_cast<int>(kind.transparent.size()), nullptr);
    }
    std::vector<Bytes> packed;
    for (const auto &samples : rows) {
        Bytes row;
        unsigned bits = 0, filled = 0;
        for (unsigned s : samples) {
            if (kind.depth == 16) {
                row.push_back(static_cast<std::uint8_t>(s >> 8));
                row.push_back(static_cast<std::uint8_t>(s));
            } else if (kind.depth == 8) {
                row.push_back(static_cast<std::uint8_t>(s));
            } else {
                bits = bits << kind.depth | s;
                filled += kind.depth;
                if (filled == 8) {
                    row.push_back(static_cast<std::uint8_t>(bits));
                    bits = filled = 0;
                }
            }
        }
        if (filled > 0) {
            row.push_back(static_cast<std::uint8_t>(bits << (8 - filled)));
        }
        packed.push_back(row);
    }
    std::vector<png_bytep> pointers;
    for (auto &row : packed) {
        pointers.push_back(row.data());
    }
    png_write_info(png, info);
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

std::uint32_t At32(const Bytes &bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
}

void Put32(Bytes *bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        (*bytes)[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
}

// Where the chunk of that type starts (its length field).
std::size_t Chunk(const Bytes &png, const char *type) {
    for (std::size_t at = 8; at + 8 <= png.size(); at += 12 + At32(png, at)) {
        if (std::memcmp(&png[at + 4], type, 4) == 0) {
            return at;
        }
    }
    ADD_FAILURE() << "no " << type << " chunk";
    return 8;
}

// The chunk's CRC made right again, after its contents were changed.
void FixCrc(Bytes *png, std::size_t chunk) {
    const std::uint32_t length = At32(*png, chunk);
    Put32(png, chunk + 8 + length, static_cast<std::uint32_t>(crc32(0, &(*png)[chunk + 4], 4 + length)));
}

// A PNG whose header claims another size, its CRC fixed so that only the
// claim is wrong.
Bytes ClaimingPng(const Bytes &png, std::uint32_t width, std::uint32_t height) {
    Bytes lie = png;
    Put32(&lie, 16, width);
    Put32(&lie, 20, height);
    FixCrc(&lie, 8);
    return lie;
}

// ---- JPEGs written with TurboJPEG

Bytes EncodeJpeg(int width, int height, const Bytes &pixels, int pixelFormat, int subsampling,
                 int flags = 0) {
    tjhandle encoder = tjInitCompress();
    unsigned char *jpeg = nullptr;
    unsigned long size = 0;
    if (tjCompress2(encoder, pixels.data(), width, 0, height, pixelFormat, &jpeg, &size, subsampling, 95,
                    flags) != 0) {
        ADD_FAILURE() << "TurboJPEG cannot write the test's JPEG: " << tjGetErrorStr2(encoder);
    }
    Bytes bytes(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(encoder);
    return bytes;
}

// Where the JPEG's first segment of that marker starts, among those before
// the coded pixels.
std::size_t Segment(const Bytes &jpeg, std::uint8_t marker) {
    for (std::size_t at = 2; at + 4 <= jpeg.size(); at += 2 + (jpeg[at + 2] << 8 | jpeg[at + 3])) {
        if (jpeg[at] == 0xFF && jpeg[at + 1] == marker) {
            return at;
        }
    }
    ADD_FAILURE() << "no marker " << int(marker);
    return 2;
}

std::size_t Frame(const Bytes &jpeg) {
    return Segment(jpeg, 0xC0); // baseline
}

Bytes ClaimingJpeg(const Bytes &jpeg, unsigned width, unsigned height) {
    Bytes lie = jpeg;
    const std::size_t frame = Frame(lie);
    lie[frame + 5] = static_cast<std::uint8_t>(height >> 8);
    lie[frame + 6] = static_cast<std::uint8_t>(height);
    lie[frame + 7] = static_cast<std::uint8_t>(width >> 8);
    lie[frame + 8] = static_cast<std::uint8_t>(width);
    return lie;
}

// ---- The pictures

struct Rgb {
    int r, g, b;
};

// 40x24: squares of 8 pixels, two colours in turn, but for the top-left
// square, red, so that a picture upside down or mirrored shows.
const int CheckerWidth = 40, CheckerHeight = 24;
Rgb Checker(int x, int y) {
    if (x < 8 && y < 8) {
        return {230, 20, 20};
    }
    return (x / 8 + y / 8) % 2 ? Rgb{250, 240, 40} : Rgb{20, 60, 200};
}

Bytes CheckerPixels() {
    Bytes rgb;
    for (int y = 0; y < CheckerHeight; ++y) {
        for (int x = 0; x < CheckerWidth; ++x) {
            const Rgb c = Checker(x, y);
            rgb.insert(rgb.end(), {std::uint8_t(c.r), std::uint8_t(c.g), std::uint8_t(c.b)});
        }
    }
    return rgb;
}

Bytes CheckerPng() {
    std::vector<std::vector<unsigned>> rows;
    const Bytes rgb = CheckerPixels();
    for (int y = 0; y < CheckerHeight; ++y) {
        rows.emplace_back(rgb.begin() + 3 * CheckerWidth * y, rgb.begin() + 3 * CheckerWidth * (y + 1));
    }
    return EncodePng(CheckerWidth, CheckerHeight, {PNG_COLOR_TYPE_RGB, 8, false, {}, {}}, rows);
}

Bytes CheckerJpeg(int flags = 0) {
    return EncodeJpeg(CheckerWidth, CheckerHeight, CheckerPixels(), TJPF_RGB, TJSAMP_444, flags);
}

// Each pixel of the image against what it should be, within a tolerance (0
// for PNG: exact); says the first few that differ.
void ExpectPixels(const Image &image, int width, int height, Rgb (*want)(int x, int y), int tolerance) {
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    ASSERT_EQ(image.rgb.size(), 3u * width * height);
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t *got = &image.rgb[3 * (y * width + x)];
            const Rgb w = want(x, y);
            if (std::abs(got[0] - w.r) > tolerance || std::abs(got[1] - w.g) > tolerance ||
                std::abs(got[2] - w.b) > tolerance) {
                if (++wrong <= 5) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(got[0]) << "," << int(got[1])
                                  << "," << int(got[2]) << ", not " << w.r << "," << w.g << "," << w.b;
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

bool Decode(const Bytes &bytes, Image *image, std::string *why) {
    return DecodeImage(bytes.data(), bytes.size(), image, why);
}

TEST(Image, ACheckerboardFromPngAndFromJpeg) {
    std::string why;
    Image png;
    ASSERT_TRUE(Decode(CheckerPng(), &png, &why)) << why;
    ExpectPixels(png, CheckerWidth, CheckerHeight, Checker, 0);
    // JPEG, quality 95, no colour subsampling: each square's 8x8 blocks are
    // flat, and come back within a few levels.
    const struct {
        const char *what;
        int flags;
    } jpegs[] = {{"baseline", 0}, {"progressive", TJFLAG_PROGRESSIVE}};
    for (const auto &j : jpegs) {
        SCOPED_TRACE(j.what);
        Image jpeg;
        ASSERT_TRUE(Decode(CheckerJpeg(j.flags), &jpeg, &why)) << why;
        ExpectPixels(jpeg, CheckerWidth, CheckerHeight, Checker, 6);
    }
}

// Every kind of PNG to 8-bit RGB: grey of 1, 2 and 16 bits, alpha dropped
// (not blended), a palette with transparent colours, 16-bit colour, and
// Adam7 interlacing, down to a single pixel in one of its seven passes.
// Values of 16 bits are multiples of 257, whose 8 bits are exact.
TEST(Image, EveryKindOfPngComesOutAsRgb) {
    std::vector<png_color> palette;
    for (int i = 0; i < 11; ++i) {
        palette.push_back({png_byte(i * 23), png_byte(255 - i * 20), png_byte(i * i)});
    }
    using Pixel = void (*)(int x, int y, std::vector<unsigned> *samples, Rgb *rgb);
    const struct {
        const char *what;
        int width, height;
        PngKind kind;
        Pixel pixel; // the samples the file has, and the colour they are
    } cases[] = {
        {"grey, 1 bit",
         19,
         11,
         {PNG_COLOR_TYPE_GRAY, 1, false, {}, {}},
         [](int x, int y, std::vector<unsigned> *s, Rgb *rgb) {
             const unsigned v = (x + x / 3 + y) % 2;
             s->push_back(v);
             *rgb = {int(v * 255), int(v * 255), int(v * 255)};
         }},
        {"grey, 2 bits, interlaced",
         19,
         11,
         {PNG_COLOR_TYPE_GRAY, 2, true, {}, {}},
         [](int x, int y, std::vector<unsigned> *s, Rgb *rgb) {
             const unsigned v = (x * 3 + y) % 4;
             s->push_back(v);
             *rgb = {int(v * 85), int(v * 85), int(v * 85)};
         }},
        {"grey, 16 bits",
         19,
         11,
         {PNG_COLOR_TYPE_GRAY, 16, false, {}, {}},
         [](int x, int y, std::vector<unsigned> *s, Rgb *rgb) {
             const int k = (x * 13 + y * 7) & 255;
             s->push_back(k * 257);
             *rgb = {k, k, k};
         }},
        {"grey and alpha, 8 bits",
         19,
         11,
         {PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {}, {}},
         [](int x, int y, std::vector<unsigned> *s, Rgb *rgb) {
             const int g = (x * 13 + y * 7) & 255;
             s->insert(s->end(), {unsigned(g), unsigned(x * y * 5) & 255});
             *rgb = {g, g, g};
         }},
        {"grey and alpha, a single pixel, interlaced",
         1,
         1,
         {PNG_COLOR_TYPE_GRAY_ALPHA, 8, true, {}, {}},
         [](int, int, std::vector<unsigned> *s, Rgb *rgb) {
             s->insert(s->end(), {77u, 0u});
             *rgb = {77, 77, 77};
         }},
        {"palette of 4 bits, five colours transparent",
         19,
         11,
         {PNG_COLOR_TYPE_PALETTE, 4, false, palette, {0, 50, 100, 150, 200}},
         [](int x, int y, std::vector<unsigned> *s, Rgb *rgb) {
             const int i = (x + 2 * y) % 11;
             s->push_back(i);
             *rgb = {i * 23, 255 - i * 20, i * i};
         }},
        {"RGB, 16 bits",
         19,
         11,
         {PNG_COLOR_TYPE_RGB, 16, false, {}, {}},
         [](int x, int y, std::vector<unsigned> *s, Rgb *rgb) {
             const Rgb c = {(x * 11 + y * 3) & 255, (x * 5 + y * 17) & 255, (x * y) & 255};
             s->insert(s->end(), {unsigned(c.r) * 257, unsigned(c.g) * 257, unsigned(c.b) * 257});
             *rgb = c;
         }},
        {"RGB and alpha, 8 bits, interlaced",
         19,
         11,
         {PNG_COLOR_TYPE_RGB_ALPHA, 8, true, {}, {}},
         [](int x, int y, std::vector<unsigned> *s, Rgb *rgb) {
             const Rgb c = {(x * 11 + y * 3) & 255, (x * 5 + y * 17) & 255, (x * y) & 255};
             s->insert(s->end(), {unsigned(c.r), unsigned(c.g), unsigned(c.b), unsigned(x * 13) & 255});
             *rgb = c;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<unsigned>> rows(c.height);
        Bytes want;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                Rgb rgb{};
                c.pixel(x, y, &rows[y], &rgb);
                want.insert(want.end(), {std::uint8_t(rgb.r), std::uint8_t(rgb.g), std::uint8_t(rgb.b)});
            }
        }
        Image image;
        std::string why;
        ASSERT_TRUE(Decode(EncodePng(c.width, c.height, c.kind, rows), &image, &why)) << why;
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.rgb, want);
    }
}

// Greyscale and CMYK JPEGs as RGB. CMYK as in Adobe's files, inverted: 255
// is no ink.
TEST(Image, GreyAndCmykJpegsComeOutAsRgb) {
    const int side = 32;
    Bytes grey;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            grey.push_back(static_cast<std::uint8_t>(30 * (x / 8) + 50 * (y / 8)));
        }
    }
    // Quadrants of 16 pixels: no ink, black ink, cyan ink, magenta and yellow ink.
    Bytes inks;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            static const std::uint8_t quadrant[4][4] = {
                {255, 255, 255, 255}, {255, 255, 255, 0}, {0, 255, 255, 255}, {255, 0, 0, 255}};
            const std::uint8_t *q = quadrant[(y / 16) * 2 + x / 16];
            inks.insert(inks.end(), q, q + 4);
        }
    }
    const struct {
        const char *what;
        Bytes jpeg;
        int colourSpace; // as the file has it
        Rgb (*want)(int x, int y);
    } cases[] = {
        {"grey", EncodeJpeg(side, side, grey, TJPF_GRAY, TJSAMP_GRAY), TJCS_GRAY,
         [](int x, int y) {
             const int g = 30 * (x / 8) + 50 * (y / 8);
             return Rgb{g, g, g};
         }},
        {"CMYK", EncodeJpeg(side, side, inks, TJPF_CMYK, TJSAMP_444), TJCS_YCCK,
         [](int x, int y) {
             static const Rgb colours[4] = {{255, 255, 255}, {0, 0, 0}, {0, 255, 255}, {255, 0, 0}};
             return colours[(y / 16) * 2 + x / 16];
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tjhandle handle = tjInitDecompress();
        int width = 0, height = 0, subsampling = 0, colourSpace = -1;
        tjDecompressHeader3(handle, c.jpeg.data(), c.jpeg.size(), &width, &height, &subsampling,
                            &colourSpace);
        tjDestroy(handle);
        EXPECT_EQ(colourSpace, c.colourSpace);
        Image image;
        std::string why;
        ASSERT_TRUE(Decode(c.jpeg, &image, &why)) << why;
        ExpectPixels(image, side, side, c.want, 6);
    }
}

// The bound on what a file's bytes can hold lets the flattest real images
// through: a PNG of one grey at zlib's best, JPEGs of one colour, baseline
// and progressive (its DC at one bit a block is JPEG's least).
TEST(Image, TheFlattestImagesAreWithinTheBound) {
    const int side = 2048;
    const std::vector<std::vector<unsigned>> rows(side, std::vector<unsigned>(side, 0));
    const Bytes flat(3 * side * side, 128);
    const struct {
        const char *what;
        Bytes bytes;
    } cases[] = {
        {"PNG", EncodePng(side, side, {PNG_COLOR_TYPE_GRAY, 8, false, {}, {}}, rows, 9)},
        {"baseline JPEG", EncodeJpeg(side, side, flat, TJPF_RGB, TJSAMP_444)},
        {"progressive JPEG", EncodeJpeg(side, side, flat, TJPF_RGB, TJSAMP_444, TJFLAG_PROGRESSIVE)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.what) + " of " + std::to_string(c.bytes.size()) + " bytes");
        Image image;
        std::string why;
        EXPECT_TRUE(Decode(c.bytes, &image, &why)) << why;
        EXPECT_EQ(image.rgb.size(), 3u * side * side);
    }
}

// An image of width x height whose pixel (x, y) is colour(x, y).
template <typename Colour> Image Painted(int width, int height, Colour colour) {
    Image image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::array<std::uint8_t, 3> c = colour(x, y);
            image.rgb.insert(image.rgb.end(), c.begin(), c.end());
        }
    }
    return image;
}

// Scaled down to a longest side: each new pixel the rounded mean of the box
// of old ones it stands for, the shorter side in proportion; within the
// limit, the image as it was.
TEST(Image, ShrinkingAveragesTheBoxesAndKeepsTheAspect) {
    using Rgb = std::array<std::uint8_t, 3>;
    // 2x2 boxes of four different pixels: their means, rounded.
    Image quads = Painted(4, 2, [](int x, int y) {
        return Rgb{std::uint8_t(10 * x + 100 * y), std::uint8_t(x % 2 == 0 ? 0 : 255), std::uint8_t(7 + y)};
    });
    ASSERT_TRUE(ShrinkImage(&quads, 2));
    EXPECT_EQ(quads.width, 2);
    EXPECT_EQ(quads.height, 1);
    // (0 + 10 + 100 + 110) / 4 = 55, (20 + 30 + 120 + 130) / 4 = 75; 510 / 4 = 127.5 up; 30 / 4 = 7.5 up.
    EXPECT_EQ(quads.rgb, (Bytes{55, 128, 8, 75, 128, 8}));

    // A ratio that is no whole number: 5 columns into 2 boxes of 2 and 3.
    Image row = Painted(5, 1, [](int x, int) { return Rgb{std::uint8_t(x * 10), 0, 255}; });
    ASSERT_TRUE(ShrinkImage(&row, 2));
    EXPECT_EQ(row.width, 2);
    EXPECT_EQ(row.height, 1);
    EXPECT_EQ(row.rgb, (Bytes{5, 0, 255, 30, 0, 255})); // 10 / 2 rounded up; (20 + 30 + 40) / 3

    const struct {
        int width, height, longest, wantWidth, wantHeight;
    } sizes[] = {
        {1024, 1024, 512, 512, 512},
        {1024, 768, 512, 512, 384},
        {750, 4096, 64, 12, 64},
        {16384, 1, 64, 64, 1},
        {1, 200, 64, 1, 64},
        {100, 7, 64, 64, 4},
        {512, 512, 512, 512, 512},
        {64, 50, 64, 64, 50},
    };
    for (const auto &c : sizes) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " to " +
                     std::to_string(c.longest));
        // A flat image with one corner of another colour, a quarter of each
        // side (the boxes do not all fall on its edge: those that do mix).
        Image image = Painted(c.width, c.height, [&](int x, int y) {
            return x < c.width / 4 && y < c.height / 4 ? Rgb{255, 0, 0} : Rgb{0, 40, 200};
        });
        const bool over = c.width > c.longest || c.height > c.longest;
        EXPECT_EQ(ShrinkImage(&image, c.longest), over);
        ASSERT_EQ(image.width, c.wantWidth);
        ASSERT_EQ(image.height, c.wantHeight);
        ASSERT_EQ(image.rgb.size(), 3u * c.wantWidth * c.wantHeight);
        if (over) {
            EXPECT_EQ(image.rgb.capacity(), image.rgb.size()) << "the old pixels' memory kept";
        }
        // Far from the corner's edges, each new pixel is one colour or the other.
        long red = 0, blue = 0;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const std::uint8_t *p = &image.rgb[3 * (std::size_t(y) * image.width + x)];
                const double ox = (x + 0.5) * c.width / image.width, oy = (y + 0.5) * c.height / image.height;
                const double dx = ox - c.width / 4, dy = oy - c.height / 4;
                const double slackX = double(c.width) / image.width, slackY = double(c.height) / image.height;
                if ((std::abs(dx) <= slackX && dy < slackY) || (std::abs(dy) <= slackY && dx < slackX)) {
                    continue; // a box that may be on the corner's edge
                }
                const bool inCorner = dx < 0 && dy < 0;
                const Bytes want = inCorner ? Bytes{255, 0, 0} : Bytes{0, 40, 200};
                ASSERT_EQ(Bytes(p, p + 3), want) << "at " << x << "," << y;
                ++(inCorner ? red : blue);
            }
        }
        EXPECT_GT(blue, 0);
        if (c.wantWidth >= 8 && c.wantHeight >= 8) {
            EXPECT_GT(red, 0);
        }
    }
}

// The refusals: each says why, and leaves the image that was there before
// empty, its memory given back.
TEST(Image, BrokenAndLyingFilesAreRefusedInPlainWords) {
    const Bytes png = CheckerPng(), jpeg = CheckerJpeg();
    const std::size_t idat = Chunk(png, "IDAT");
    Bytes badCrc = png;
    badCrc[idat + 8 + At32(png, idat) + 3] ^= 1; // the CRC's last byte
    Bytes badHeaderCrc = png;
    badHeaderCrc[8 + 8 + 13] ^= 1;
    Bytes badData = png;
    badData[idat + 8 + 2] = 0xFF; // after zlib's two bytes: a final block of a type that does not exist
    FixCrc(&badData, idat);
    Bytes noHeader = png;
    std::memcpy(&noHeader[12], "tEXt", 4);
    Bytes badJpeg = jpeg; // its coded pixels, between the scan's header and the end, scrambled midway
    const std::size_t scan = Segment(jpeg, 0xDA), pixels = scan + 2 + (jpeg[scan + 2] << 8 | jpeg[scan + 3]);
    for (std::size_t i = (pixels + jpeg.size()) / 2; i < (pixels + jpeg.size()) / 2 + 16; ++i) {
        badJpeg[i] = static_cast<std::uint8_t>(i * 37 % 251);
    }
    const std::string text = "solid 1\nfacet normal 0 0 1\n";
    const Bytes tinyPng =
        EncodePng(2, 2, {PNG_COLOR_TYPE_RGB, 8, false, {}, {}}, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 1, 2, 3}});
    const Bytes bigPng = ClaimingPng(tinyPng, 16384, 16384), bigJpeg = ClaimingJpeg(jpeg, 16384, 16384);
    const std::string damaged = "it is damaged (";
    const struct {
        const char *what;
        Bytes bytes;
        std::string why; // the whole reason; or its start, ending in "("
    } cases[] = {
        {"empty", {}, "it is empty"},
        {"a text", Bytes(text.begin(), text.end()), "it is not a PNG or JPEG image"},
        {"a GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, "it is not a PNG or JPEG image"},
        {"PNG's signature, begun", Bytes(png.begin(), png.begin() + 5), "it is cut short"},
        {"PNG cut inside its header", Bytes(png.begin(), png.begin() + 20), "it is cut short"},
        {"PNG cut in half", Bytes(png.begin(), png.begin() + png.size() / 2), "it is cut short"},
        {"PNG cut before its last four bytes of pixels",
         Bytes(png.begin(), png.begin() + idat + 8 + At32(png, idat) - 4), "it is cut short"},
        {"PNG without its header first", noHeader, "it is damaged (its first chunk is not its header)"},
        {"PNG with a broken CRC on its header", badHeaderCrc, "it is damaged (IHDR: CRC error)"},
        {"PNG with a broken CRC on its pixels", badCrc, "it is damaged (IDAT: CRC error)"},
        {"PNG with damaged pixels, CRC right", badData, damaged},
        {"PNG claiming 100000x100000", ClaimingPng(tinyPng, 100000, 100000),
         "it claims 100000x100000 pixels, more than 16384 on a side"},
        {"PNG claiming 20000x10", ClaimingPng(tinyPng, 20000, 10),
         "it claims 20000x10 pixels, more than 16384 on a side"},
        {"PNG claiming 0x5", ClaimingPng(tinyPng, 0, 5), "it claims 0x5 pixels, none at all"},
        {"PNG claiming 16384x16384", bigPng,
         "it claims 16384x16384 pixels, more than its " + std::to_string(bigPng.size()) + " bytes can hold"},
        {"JPEG's start, begun", {0xFF, 0xD8}, "it is cut short"},
        {"JPEG cut inside its frame header", Bytes(jpeg.begin(), jpeg.begin() + Frame(jpeg) + 6),
         "it is cut short"},
        {"JPEG cut before its frame header", Bytes(jpeg.begin(), jpeg.begin() + Frame(jpeg)),
         "it is cut short"},
        {"JPEG cut in half", Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 2), "it is cut short"},
        {"JPEG cut midway through its pixels", Bytes(jpeg.begin(), jpeg.begin() + (pixels + jpeg.size()) / 2),
         "it is cut short"},
        {"JPEG without its end marker", Bytes(jpeg.begin(), jpeg.end() - 2), "it is cut short"},
        {"JPEG with damaged pixels", badJpeg, damaged},
        {"JPEG claiming 20000x10", ClaimingJpeg(jpeg, 20000, 10),
         "it claims 20000x10 pixels, more than 16384 on a side"},
        {"JPEG claiming 16384x16384", bigJpeg,
         "it claims 16384x16384 pixels, more than its " + std::to_string(bigJpeg.size()) + " bytes can hold"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Image image;
        image.width = image.height = 4;
        image.rgb.assign(48, 9);
        std::string why;
        EXPECT_FALSE(Decode(c.bytes, &image, &why));
        if (c.why.back() == '(') {
            EXPECT_EQ(why.compare(0, c.why.size(), c.why), 0) << why;
            EXPECT_GT(why.size(), c.why.size() + 1) << "the library's words";
        } else {
            EXPECT_EQ(why, c.why);
        }
        EXPECT_EQ(image.width, 0);
        EXPECT_EQ(image.height, 0);
        EXPECT_EQ(image.rgb.capacity(), 0u);
    }
}

// Under an address space too small for the pixels a lie claims (what the
// process takes now, and 256 MiB; 16384x16384 RGB is 768 MiB), a real image
// still decodes and the lies are refused in the same words. The exit status
// says which was not so.
void DecodeInLittleRoom(const Bytes &real, const std::vector<Bytes> &lies) {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t room = rlim_t(pages) * sysconf(_SC_PAGESIZE) + (rlim_t(256) << 20);
    const rlimit limit = {room, room};
    if (setrlimit(RLIMIT_AS, &limit) != 0) {
        _exit(3);
    }
    Image image;
    std::string why;
    if (!Decode(real, &image, &why)) {
        std::fprintf(stderr, "the real image: %s\n", why.c_str());
        _exit(4);
    }
    for (const Bytes &lie : lies) {
        const bool decoded = Decode(lie, &image, &why);
        std::fprintf(stderr, "%s\n", why.c_str());
        if (decoded || why.find("bytes can hold") == std::string::npos) {
            _exit(1);
        }
    }
    _exit(0);
}

// A file that claims a huge image is refused before its pixels are allocated.
TEST(ImageDeathTest, AClaimBeyondItsBytesAllocatesNothing) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory takes the address space a limit would leave";
#endif
    const Bytes tinyPng =
        EncodePng(2, 2, {PNG_COLOR_TYPE_RGB, 8, false, {}, {}}, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 1, 2, 3}});
    const std::vector<Bytes> lies = {ClaimingPng(tinyPng, 16384, 16384),
                                     ClaimingJpeg(CheckerJpeg(), 16384, 16384)};
    EXPECT_EXIT(DecodeInLittleRoom(CheckerPng(), lies), ::testing::ExitedWithCode(0), "");
}

} // namespace
