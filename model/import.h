// Reading a model file through the Open Asset Import Library: OBJ (with its
// .mtl colours), PLY, STL, OFF, glTF 2.0 and whatever else the library reads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/mesh.h"

// Reads every mesh of the file, with its node transforms, into one checked
// mesh: triangles only, the file's normals or smooth ones, per-vertex colours,
// else the material's diffuse colour, and each material's diffuse (base
// colour) image as its texture, with the first set of texture coordinates.
// A file of points and no faces is read as a cloud of points. The library
// runs in a program of its own, tilewall-import, with a time and memory
// limit, so that a file that makes it crash or hang ends in a message, never
// in a crash of the wall; it ends with the process that started it. When
// standard error is a terminal, a line there shows how far it has read. On
// failure returns false and error: "cannot read FILE: what is wrong".
// An image that cannot be shown leaves its part in the material's colour,
// and a line in warnings, if given: "FILE: texture IMAGE not shown: why".
// An image longer than textureLimit pixels on a side is scaled down to that
// side, its shape kept, and said: "FILE: texture IMAGE scaled from WxH to
// wxh pixels".
//
// The importer run is the program at importer, if given; else tilewall-import
// next to this program (in the build tree), else the one in <this program's
// folder>/../libexec/tilewall (where the package installs it).
// With stop, the import ends (false, "stopped") within a tenth of a second
// once it is set.
bool ReadModel(const char *path, Mesh *mesh, std::string *error, const char *importer = nullptr,
               const std::atomic<bool> *stop = nullptr, std::vector<std::string> *warnings = nullptr,
               std::uint32_t textureLimit = DefaultTextureLimit);

// How long the importer may take for a file of that size, in seconds: 5, and
// 1 more for every MiB; and once it decodes the images that the file names,
// ImageSeconds more, with ImageMemory more bytes.
inline unsigned ImportLimitSeconds(unsigned long long fileBytes) {
    const unsigned long long mebibytes = fileBytes >> 20, most = 0xffffffffu - 5;
    return 5 + static_cast<unsigned>(mebibytes < most ? mebibytes : most);
}

// What ReadModel and tilewall-import share. The importer is started as
// "tilewall-import PARENT-PID FILE LIMIT" (LIMIT: the texture limit) with the pipe's write end as ImportOutput;
// it writes an ImportHeader, then either the error's text or the warnings'
// text (lines, each ending in a newline), the textures' sides (TextureSides)
// and the mesh's arrays (Blocks).
const int ImportOutput = 3;
const unsigned ImageSeconds = 20;
const std::uint64_t ImageMemory = 2 * MaxTextureBytes; // the images decoded, and the library's copies
struct ImportHeader {
    char magic[8];
    MeshShape shape;
    std::uint64_t errorLength, warningLength;
};
const char ImportMagic[8] = "TWMESH2";
const std::size_t MaxImportError = 4096;
const std::size_t MaxImportWarnings = 65536;
