// PNG through libpng reading from memory, JPEG through libjpeg-turbo's
// TurboJPEG interface. Each image's stated size is read and checked first; the
// pixels are allocated only for a size that passed.
#include "model/image.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

const std::uint8_t PngSignature[8] = {137, 'P', 'N', 'G', '\r', '\n', 26, '\n'};
const std::uint8_t JpegStart[3] = {0xFF, 0xD8, 0xFF}; // start of image, then the first marker

bool Fail(std::string *why, const std::string &said) {
    *why = said;
    return false;
}

std::string Claims(std::uint64_t width, std::uint64_t height) {
    return "it claims " + std::to_string(width) + "x" + std::to_string(height) + " pixels, ";
}

// Whether an image of width x height, whose encoded pixels come to `decoded`
// bytes, can be what `size` bytes hold. A deflate stream expands at most about
// 1032:1 (258 bytes from a code of under 2 bits); JPEG's Huffman coding spends
// at least one bit on each 8x8 block of a component, at most 512 samples a
// byte. 1100 to 1, and 64 KiB over for the headers of small images, holds
// every such file, and stops one of a few bytes from claiming a gigabyte.
// (An arithmetic-coded JPEG of one flat colour can beat it; such a texture is
// refused.)
bool SizeHolds(std::uint64_t width, std::uint64_t height, std::uint64_t decoded, std::size_t size,
               std::string *why) {
    if (width < 1 || height < 1) {
        return Fail(why, Claims(width, height) + "none at all");
    }
    if (width > MostImageSide || height > MostImageSide) {
        return Fail(why, Claims(width, height) + "more than " + std::to_string(MostImageSide) + " on a side");
    }
    const std::uint64_t most = 1100 * std::uint64_t(size) + 64 * 1024; // size is far below 2^54
    if (decoded > most) {
        return Fail(why, Claims(width, height) + "more than its " + std::to_string(size) + " bytes can hold");
    }
    return true;
}

// The pixels, once the size is known to be good; bad_alloc said as such.
bool Allocate(int width, int height, std::size_t bytesPerPixel, std::vector<std::uint8_t> *pixels,
              std::string *why) {
    try {
        pixels->resize(bytesPerPixel * width * height);
    } catch (const std::bad_alloc &) {
        return Fail(why, Claims(width, height) + "too many for the memory here");
    }
    return true;
}

std::uint32_t BigEndian32(const std::uint8_t *p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// ---- PNG

// A PNG being read: the bytes, how far libpng has got, and what went wrong.
struct PngReading {
    const std::uint8_t *data;
    std::size_t size, at;
    bool cutShort;  // libpng asked for bytes past the end
    char said[200]; // libpng's words for its error
    png_structp png;
    png_infop info;
};

void PngBytes(png_structp png, png_bytep to, std::size_t length) {
    auto *reading = static_cast<PngReading *>(png_get_io_ptr(png));
    if (length > reading->size - reading->at) {
        reading->cutShort = true;
        png_error(png, "cut short");
    }
    std::memcpy(to, reading->data + reading->at, length);
    reading->at += length;
}

[[noreturn]] void PngFailed(png_structp png, const char *message) {
    auto *reading = static_cast<PngReading *>(png_get_error_ptr(png));
    std::snprintf(reading->said, sizeof reading->said, "%s", message);
    std::longjmp(png_jmpbuf(png), 1);
}

void PngWarned(png_structp, const char *) {} // a PNG's blemishes are not the user's to read

// libpng longjmps out of its calls on an error. The two functions that set
// its jump keep nothing alive with a destructor, so the jump skips none: all
// that is C++ stays in DecodePng.

// The header and the chunks up to the pixels, and the transformations that
// make 8-bit RGB of every kind of PNG.
bool PngHeader(PngReading *reading, int *passes) {
    png_structp png = reading->png;
    png_infop info = reading->info;
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_info(png, info);
    png_set_expand(png);      // palette to RGB, grey of 1, 2 or 4 bits to 8, a transparent colour to alpha
    png_set_scale_16(png);    // 16 bits to 8
    png_set_strip_alpha(png); // dropped, not blended
    png_set_gray_to_rgb(png);
    *passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return true;
}

// Every row of every pass; each pass fills its own pixels into the rows.
bool PngRows(PngReading *reading, int passes, std::uint8_t *rgb, std::size_t rowBytes, int height) {
    png_structp png = reading->png;
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < height; ++y) {
            png_read_row(png, rgb + y * rowBytes, nullptr);
        }
    }
    return true;
}

struct PngStructs {
    PngReading reading{};
    ~PngStructs() {
        if (reading.png != nullptr) {
            png_destroy_read_struct(&reading.png, &reading.info, nullptr);
        }
    }
};

bool DecodePng(const std::uint8_t *data, std::size_t size, Image *out, std::string *why) {
    // The header, IHDR, comes first and in the same place in every PNG: the
    // signature, then the chunk's length (13) and type, width, height, bit
    // depth and colour type. It is read here, so that the size is refused in
    // these words before libpng allocates anything.
    if (size < 8 + 8 + 13 + 4) {
        return Fail(why, "it is cut short");
    }
    if (BigEndian32(data + 8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0) {
        return Fail(why, "it is damaged (its first chunk is not its header)");
    }
    const std::uint32_t width = BigEndian32(data + 16), height = BigEndian32(data + 20);
    const unsigned depth = data[24] > 0 ? data[24] : 1, colourType = data[25];
    const unsigned samples = colourType == PNG_COLOR_TYPE_RGB          ? 3
                             : colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                             : colourType == PNG_COLOR_TYPE_RGB_ALPHA
                                 ? 4
                                 : 1; // grey, palette (or no type at all)
    // The inflated stream: the pixels' bits, whole bytes, and each row's
    // filter byte (every row is in some pass of an interlaced image).
    const std::uint64_t decoded = (std::uint64_t(width) * height * samples * depth + 7) / 8 + height;
    if (!SizeHolds(width, height, decoded, size, why)) {
        return false;
    }

    PngStructs structs;
    PngReading &reading = structs.reading;
    reading.data = data;
    reading.size = size;
    reading.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading, PngFailed, PngWarned);
    if (reading.png == nullptr || (reading.info = png_create_info_struct(reading.png)) == nullptr) {
        return Fail(why, "there is no memory left to read it");
    }
    png_set_read_fn(reading.png, &reading, PngBytes);
    // libpng's own limits, behind the check above: the same sides, and no
    // chunk beside the pixels (a profile, a compressed text) of more than
    // 8 MiB, nor more than 100 of them kept.
    png_set_user_limits(reading.png, MostImageSide, MostImageSide);
    png_set_chunk_malloc_max(reading.png, 8 << 20);
    png_set_chunk_cache_max(reading.png, 100);

    int passes = 1;
    bool read = PngHeader(&reading, &passes);
    if (read && (png_get_image_width(reading.png, reading.info) != width ||
                 png_get_image_height(reading.png, reading.info) != height ||
                 png_get_rowbytes(reading.png, reading.info) != 3 * std::size_t(width))) {
        return Fail(why,
                    "it is damaged (its header reads two ways)"); // cannot be; the pixels' size hangs on it
    }
    if (read) {
        out->width = static_cast<int>(width);
        out->height = static_cast<int>(height);
        if (!Allocate(out->width, out->height, 3, &out->rgb, why)) {
            return false;
        }
        read = PngRows(&reading, passes, out->rgb.data(), 3 * std::size_t(width), out->height);
    }
    if (!read) {
        return Fail(why, reading.cutShort ? std::string("it is cut short")
                                          : "it is damaged (" + std::string(reading.said) + ")");
    }
    return true;
}

// ---- JPEG

struct Turbo {
    tjhandle handle = tjInitDecompress();
    ~Turbo() {
        if (handle != nullptr) {
            tjDestroy(handle);
        }
    }
};

// libjpeg's words when its source has run out (JWRN_JPEG_EOF): it pretends
// the image ended there, and warns.
const char CutShort[] = "Premature end of JPEG file";

// A JPEG's trouble in plain words, from the call that has just failed.
std::string JpegTrouble(tjhandle handle) {
    const char *said = tjGetErrorStr2(handle);
    if (std::strcmp(said, CutShort) == 0) {
        return "it is cut short";
    }
    return "it is damaged (" + std::string(said) + ")";
}

// What went wrong first in a JPEG whose header TurboJPEG could not read, or
// read without finding an image. Its header reader goes on past warnings and
// tells only the last trouble: a file cut short inside a marker says "Bogus
// marker length", one cut before its frame "succeeds" with no size at all.
// Its decompressor, told to stop at the first warning, reads the same header
// and says what went wrong first; asked for one pixel, it writes at most one.
std::string JpegHeaderTrouble(const std::uint8_t *data, std::size_t size) {
    Turbo turbo;
    std::uint8_t pixel[3];
    if (turbo.handle == nullptr ||
        tjDecompress2(turbo.handle, data, size, pixel, 1, 0, 1, TJPF_RGB, TJFLAG_STOPONWARNING) == 0) {
        return "it is damaged (it has no image)";
    }
    return JpegTrouble(turbo.handle);
}

bool DecodeJpeg(const std::uint8_t *data, std::size_t size, Image *out, std::string *why) {
    Turbo turbo;
    if (turbo.handle == nullptr) {
        return Fail(why, "there is no memory left to read it");
    }
    const unsigned long length = size;
    int width = 0, height = 0, subsampling = 0, colourSpace = 0;
    if (tjDecompressHeader3(turbo.handle, data, length, &width, &height, &subsampling, &colourSpace) != 0 ||
        width <= 0 || height <= 0) {
        return Fail(why, JpegHeaderTrouble(data, size));
    }
    const bool cmyk = colourSpace == TJCS_CMYK || colourSpace == TJCS_YCCK;
    const unsigned samples = colourSpace == TJCS_GRAY ? 1 : cmyk ? 4 : 3;
    if (!SizeHolds(width, height, std::uint64_t(width) * height * samples, size, why)) {
        return false;
    }
    out->width = width;
    out->height = height;
    // Every warning refuses the image: a JPEG cut short decodes "well", grey
    // where its bytes ran out. LIMITSCANS: a progressive JPEG of endless scans
    // would take the decoder's time without end.
    const int flags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
    if (!cmyk) {
        if (!Allocate(width, height, 3, &out->rgb, why)) {
            return false;
        }
        if (tjDecompress2(turbo.handle, data, length, out->rgb.data(), width, 0, height, TJPF_RGB, flags) !=
            0) {
            return Fail(why, JpegTrouble(turbo.handle));
        }
        return true;
    }
    // libjpeg-turbo gives CMYK only as CMYK. Its values are the inverted ones
    // of Adobe's files, 255 for no ink, and become RGB as libjpeg-turbo's own
    // tools turn them: each colour times the black, over 255.
    std::vector<std::uint8_t> inks;
    if (!Allocate(width, height, 4, &inks, why) || !Allocate(width, height, 3, &out->rgb, why)) {
        return false;
    }
    if (tjDecompress2(turbo.handle, data, length, inks.data(), width, 0, height, TJPF_CMYK, flags) != 0) {
        return Fail(why, JpegTrouble(turbo.handle));
    }
    for (std::size_t i = 0, pixels = std::size_t(width) * height; i < pixels; ++i) {
        const unsigned k = inks[4 * i + 3];
        for (int c = 0; c < 3; ++c) {
            out->rgb[3 * i + c] = static_cast<std::uint8_t>((inks[4 * i + c] * k + 127) / 255);
        }
    }
    return true;
}

} // namespace

bool DecodeImage(const std::uint8_t *data, std::size_t size, Image *out, std::string *why) {
    *out = Image();
    bool decoded = false;
    if (size == 0) {
        decoded = Fail(why, "it is empty");
    } else if (std::memcmp(data, PngSignature, size < 8 ? size : 8) == 0) {
        decoded = size < 8 ? Fail(why, "it is cut short") : DecodePng(data, size, out, why);
    } else if (std::memcmp(data, JpegStart, size < 3 ? size : 3) == 0) {
        decoded = size < 3 ? Fail(why, "it is cut short") : DecodeJpeg(data, size, out, why);
    } else {
        decoded = Fail(why, "it is not a PNG or JPEG image");
    }
    if (!decoded) {
        *out = Image(); // and its memory given back
    }
    return decoded;
}

bool ShrinkImage(Image *image, int longest) {
    const std::uint64_t width = image->width, height = image->height;
    if (longest < 1 || (width <= std::uint64_t(longest) && height <= std::uint64_t(longest))) {
        return false;
    }
    // The shorter side in proportion, to the nearest pixel.
    const std::uint64_t most = std::max(width, height);
    auto side = [&](std::uint64_t old) {
        return std::max<std::uint64_t>(1, (2 * old * std::uint64_t(longest) + most) / (2 * most));
    };
    const std::uint64_t w = side(width), h = side(height);
    // New pixel x covers the old columns from x * width / w up to the next
    // one's; each box has one old pixel at least, as the image only shrinks.
    std::vector<std::uint32_t> from(w + 1);
    for (std::uint64_t x = 0; x <= w; ++x) {
        from[x] = static_cast<std::uint32_t>(x * width / w);
    }
    std::vector<std::uint64_t> sums(3 * w);
    std::uint8_t *rgb = image->rgb.data();
    for (std::uint64_t y = 0; y < h; ++y) {
        // New row y is written once old rows top to bottom have been read,
        // and ends before the first old row that is still to be read
        // (bottom * width >= (y + 1) * w).
        const std::uint64_t top = y * height / h, bottom = (y + 1) * height / h;
        std::fill(sums.begin(), sums.end(), 0);
        for (std::uint64_t row = top; row < bottom; ++row) {
            const std::uint8_t *in = rgb + 3 * row * width;
            for (std::uint64_t x = 0; x < w; ++x) {
                std::uint64_t *sum = &sums[3 * x];
                for (std::uint32_t c = from[x]; c < from[x + 1]; ++c) {
                    sum[0] += in[3 * c];
                    sum[1] += in[3 * c + 1];
                    sum[2] += in[3 * c + 2];
                }
            }
        }
        std::uint8_t *out = rgb + 3 * y * w;
        for (std::uint64_t x = 0; x < w; ++x) {
            const std::uint64_t count = (bottom - top) * (from[x + 1] - from[x]);
            for (int k = 0; k < 3; ++k) {
                out[3 * x + k] = static_cast<std::uint8_t>((sums[3 * x + k] + count / 2) / count);
            }
        }
    }
    image->width = static_cast<int>(w);
    image->height = static_cast<int>(h);
    image->rgb.resize(3 * w * h);
    image->rgb.shrink_to_fit();
    return true;
}
