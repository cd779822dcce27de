// Reading a model file through the Open Asset Import Library: OBJ (with its
// .mtl colours), PLY, STL, OFF, glTF 2.0 and whatever else the library reads.
#pragma once

#include <string>

#include "model/mesh.h"

// Reads every mesh of the file, with its node transforms, into one checked
// mesh: triangles only, the file's normals or smooth ones, per-vertex colours,
// else the material's diffuse colour. The library runs in a child process
// with a time and memory limit, so that a file that makes it crash or hang
// ends in a message, never in a crash of the wall. When standard error is a
// terminal, a line there shows how far it has read. On failure returns false
// and error: "cannot read FILE: what is wrong".
bool ReadModel(const char *path, Mesh *mesh, std::string *error);
