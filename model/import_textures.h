// The images of a model's materials, as textures: found in the file
// (embedded, "*N") or in the model's folder or below it, decoded, and scaled
// to the longest side that the wall keeps (--texture-limit).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "model/mesh.h"

class FolderFiles;
struct Image;
struct aiScene;

// Each image read once, into the mesh's textures. What cannot be shown is
// said in a warning, and its part keeps the material's colour.
class Textures {
  public:
    Textures(const aiScene *scene, const FolderFiles &files, Mesh *mesh, int limit)
        : scene_(scene), files_(files), mesh_(mesh), limit_(limit) {}

    // The texture of the material, or NoTexture.
    std::int32_t Of(unsigned material);

    // One line for each image scaled down or not shown.
    const std::string &Warnings() const { return warnings_; }

  private:
    // The image's pixels, rows from the top.
    bool Read(const std::string &name, Image *image, std::string *why) const;
    // The texture added to the mesh, if the textures' bounds leave room for it.
    std::int32_t Kept(Texture texture, std::string *why);

    const aiScene *scene_;
    const FolderFiles &files_;
    Mesh *mesh_;
    std::string warnings_;
    std::map<std::string, std::int32_t> byName_;
    std::uint64_t bytes_ = 0;
    int limit_; // the longest side an image keeps (--texture-limit)
    bool allowed_ = false;
};
