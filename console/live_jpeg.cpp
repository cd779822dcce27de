// JPEG through libjpeg-turbo's TurboJPEG interface.
#include "console/live_jpeg.h"

#include <turbojpeg.h>

// Compresses with a fresh encoder for each call, at quality 80 and with chroma halved both ways.
// TurboJPEG allocates the output buffer itself, so its bytes are copied into the string before
// tjFree releases it.
std::string LiveJpeg(int width, int height, const std::vector<unsigned char> &rgb) {
    if (width <= 0 || height <= 0 || rgb.size() < 3ull * width * height) {
        return "";
    }
    tjhandle encoder = tjInitCompress();
    if (encoder == nullptr) {
        return "";
    }
    unsigned char *out = nullptr;
    unsigned long size = 0;
    std::string jpeg;
    if (tjCompress2(encoder, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, 80,
                    TJFLAG_FASTDCT) == 0) {
        jpeg.assign(reinterpret_cast<const char *>(out), size);
    }
    tjFree(out);
    tjDestroy(encoder);
    return jpeg;
}
