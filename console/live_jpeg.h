// The live picture as the page gets it.
#pragma once

#include <string>
#include <vector>

// RGB pixels, top row first, as a JPEG file's bytes; "" if they cannot be encoded.
std::string LiveJpeg(int width, int height, const std::vector<unsigned char> &rgb);
