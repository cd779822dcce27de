// The model's images, read beneath its folder and decoded in the importer.
#include "model/import_textures.h"

#include <assimp/material.h>
#include <assimp/scene.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "model/image.h"
#include "model/import_confine.h"
#include "model/import_folder.h"

namespace {

// The bytes of the regular file open at fd, which is closed.
bool ReadImageFile(int fd, std::vector<std::uint8_t> *bytes, std::string *why) {
    struct stat about {};
    if (fstat(fd, &about) != 0) {
        *why = std::strerror(errno);
        close(fd);
        return false;
    }
    // An image larger than the largest texture could be in any format is none.
    const off_t most = off_t(MaxTextureSide) * MaxTextureSide * 8;
    // Checked before the buffer is sized, so that a huge file is refused without memory being
    // taken for it.
    if (about.st_size > most) {
        *why = "it is larger than any image of " + std::to_string(MaxTextureSide) + " pixels on a side";
        close(fd);
        return false;
    }
    // The size is fixed here: a file that grows meanwhile is read only up to it.
    bytes->resize(static_cast<std::size_t>(about.st_size));
    std::size_t got = 0;
    while (got < bytes->size()) {
        const ssize_t n = read(fd, bytes->data() + got, bytes->size() - got);
        // A signal came before any byte was read; nothing is lost, and the same read is tried
        // again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    // A file that gave fewer bytes than fstat promised leaves zeros at the buffer's end; they are
    // cut off, so that the decoder sees only bytes that were read.
    bytes->resize(got);
    return true;
}

// An image the file holds: a whole image file, or texels as the library decoded them.
bool FromEmbedded(const aiTexture &embedded, Image *texture, std::string *why) {
    if (embedded.mHeight == 0) { // a whole image file, of mWidth bytes
        return DecodeImage(reinterpret_cast<const std::uint8_t *>(embedded.pcData), embedded.mWidth, texture,
                           why);
    }
    // Texels as the library decoded them, rows from the top.
    if (embedded.mWidth > MaxTextureSide || embedded.mHeight > MaxTextureSide) {
        *why = "it claims " + std::to_string(embedded.mWidth) + "x" + std::to_string(embedded.mHeight) +
               " pixels, more than " + std::to_string(MaxTextureSide) + " on a side";
        return false;
    }
    texture->width = static_cast<int>(embedded.mWidth);
    texture->height = static_cast<int>(embedded.mHeight);
    // Three bytes a texel. The product is taken in std::size_t, not in the 32 bits of the
    // library's fields.
    texture->rgb.resize(3 * std::size_t(embedded.mWidth) * embedded.mHeight);
    for (std::uint32_t y = 0; y < embedded.mHeight; ++y) {
        const aiTexel *row = embedded.pcData + std::size_t(y) * embedded.mWidth;
        for (std::uint32_t x = 0; x < embedded.mWidth; ++x) {
            std::uint8_t *to = &texture->rgb[3 * (std::size_t(y) * embedded.mWidth + x)];
            // Copied by name, since aiTexel keeps its bytes in the order b, g, r, a; the alpha is
            // dropped.
            to[0] = row[x].r, to[1] = row[x].g, to[2] = row[x].b;
        }
    }
    return true;
}

// An image's pixels as a texture, its rows turned to come from the bottom.
Texture Upright(Image image) {
    Texture texture;
    texture.width = static_cast<std::uint32_t>(image.width);
    texture.height = static_cast<std::uint32_t>(image.height);
    const std::size_t row = 3 * std::size_t(texture.width);
    // Half the rows are enough, each swapped with its mirror: of 5 rows, 0 goes with 4 and 1 with
    // 3, and row 2 stays where it is.
    for (std::uint32_t y = 0; y < texture.height / 2; ++y) { // in place: no second copy
        std::swap_ranges(&image.rgb[row * y], &image.rgb[row * y] + row,
                         &image.rgb[row * (texture.height - 1 - y)]);
    }
    texture.rgb = std::move(image.rgb);
    return texture;
}

} // namespace

std::int32_t Textures::Of(unsigned material) {
    if (material >= scene_->mNumMaterials) {
        return NoTexture;
    }
    const aiMaterial *m = scene_->mMaterials[material];
    aiString file;
    // The diffuse texture comes first; the base colour is asked for only if there is none.
    if (m->GetTexture(aiTextureType_DIFFUSE, 0, &file) != AI_SUCCESS &&
        m->GetTexture(aiTextureType_BASE_COLOR, 0, &file) != AI_SUCCESS) {
        return NoTexture;
    }
    const std::string name = file.C_Str();
    // Looked up by name, not by material, so that materials naming the same image share one
    // texture. A name that failed before is found too, as NoTexture.
    const auto known = byName_.find(name);
    if (known != byName_.end()) {
        return known->second;
    }
    // Done once, before the first image is read; a model whose materials name no image never comes
    // here.
    if (!allowed_) {
        AllowImages();
        allowed_ = true;
    }
    Image image;
    std::string why;
    const bool read = Read(name, &image, &why);
    // Kept for the warning, since ShrinkImage changes the image's own size.
    const int width = image.width, height = image.height;
    if (read && ShrinkImage(&image, limit_)) {
        warnings_ += "texture " + PrintableName(name) + " scaled from " + std::to_string(width) + "x" +
                     std::to_string(height) + " to " + std::to_string(image.width) + "x" +
                     std::to_string(image.height) + " pixels\n";
    }
    Texture texture = Upright(std::move(image));
    // Kept runs after the scaling, so the scaled size is what counts against the bound. Whichever
    // of Read and Kept fails leaves its reason in why.
    const std::int32_t index = read ? Kept(std::move(texture), &why) : NoTexture;
    if (index == NoTexture) {
        warnings_ += "texture " + PrintableName(name) + " not shown: " + why + "\n";
    }
    // Failures are remembered as well, so an image that cannot be shown is tried, and warned of,
    // once.
    byName_[name] = index;
    return index;
}

bool Textures::Read(const std::string &name, Image *texture, std::string *why) const {
    // Images inside the file come first; the folder is searched only if none there answers to the
    // name.
    if (const aiTexture *embedded = scene_->GetEmbeddedTexture(name.c_str())) {
        return FromEmbedded(*embedded, texture, why);
    }
    // A name such as "*7" refers to an embedded image by number, so it is not tried as a file
    // name.
    if (!name.empty() && name[0] == '*') {
        *why = "the model has no such image in it";
        return false;
    }
    // Opened once, beneath the model's folder: what is read is what was checked.
    const int fd = files_.Opened(name, why);
    std::vector<std::uint8_t> bytes;
    // ReadImageFile closes fd whether it succeeds or fails, so there is nothing to close here.
    if (fd < 0 || !ReadImageFile(fd, &bytes, why)) {
        return false;
    }
    return DecodeImage(bytes.data(), bytes.size(), texture, why);
}

std::int32_t Textures::Kept(Texture texture, std::string *why) {
    // Tested before anything is counted: a refused image leaves bytes_ as it was, and a smaller
    // one may still fit later. A texture of 1024x1024 counts 3145728 bytes, or 3 MiB.
    if (bytes_ + texture.rgb.size() > MaxTextureBytes) {
        *why = "the model's images together would take more than " + std::to_string(MaxTextureBytes >> 20) +
               " MiB";
        return NoTexture;
    }
    if (mesh_->textures.size() >= MaxTextures) {
        *why = "the model has more than " + std::to_string(MaxTextures) + " images";
        return NoTexture;
    }
    bytes_ += texture.rgb.size();
    mesh_->textures.push_back(std::move(texture));
    // The index is the place in mesh_->textures, so the third image kept gets 2; it holds as long
    // as textures are only added at the end.
    return static_cast<std::int32_t>(mesh_->textures.size() - 1);
}
