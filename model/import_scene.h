// The Open Asset Import Library's reading of a model file, made one mesh, in
// tilewall-import.
#pragma once

#include <string>

#include "model/mesh.h"
#include "model/model_kinds.h"

namespace Assimp {
class Importer;
}

// The library's reading of the file as kind (path: its name in messages), as
// one mesh: triangles, else points; its images as textures of at most
// textureLimit pixels on a side. What it could not show of the model's
// images, and the files it names that are not there, are said in warnings,
// a line each with path before it. share: the percent of the progress line
// that the importer takes, on a terminal.
bool ImportAsMesh(Assimp::Importer &importer, const char *path, ModelKind kind, int share, int textureLimit,
                  Mesh *mesh, std::string *error, std::string *warnings);
