// The images that texture a model, decoded from the PNG or JPEG files a model
// names or holds: untrusted bytes, so the size an image claims is checked
// against what its bytes can hold before anything is allocated for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Image { // 8-bit RGB, rows from the top, no padding
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb; // 3 * width * height
};
const int MostImageSide = 16384;

// Decodes a PNG or a JPEG (told apart by their first bytes, never by a name)
// held in memory. Grey, palette, 16-bit, alpha and interlaced PNGs all come
// out as 8-bit RGB (alpha dropped); greyscale and CMYK JPEGs too. A JPEG that
// libjpeg-turbo warns about (cut short, or data it would have to make up) is
// refused. On failure returns false, leaves `out` empty with nothing
// allocated, and says why in plain words ("it is cut short", "it is damaged
// (...)", "it claims 20000x10 pixels, more than 16384 on a side", ...).
bool DecodeImage(const std::uint8_t *data, std::size_t size, Image *out, std::string *why);

// Scales the image down so that its longer side is `longest` pixels (the
// other in proportion, 1 at least), if it is longer: each new pixel the mean
// of the old ones its box covers, the boxes tiling the old image. In place:
// the new rows are written over the old ones as these are read, and the
// memory that is left over given back. Returns whether it was scaled.
bool ShrinkImage(Image *image, int longest);
