// Normals for a mesh read without them, made in the wall as the library's
// path makes them for a PLY (model/import_scene.cpp), so that the streamed
// reading shows what the library's would.
#pragma once

#include "model/mesh.h"

// Each vertex gets the normal of the last triangle that names it; then the
// normals of vertices at one and the same place are summed, those within
// maxDegrees of the vertex's own (all of them at 175 and over, the
// library's default), and made unit length. A vertex that no triangle
// names, or only triangles of no area, gets (0, 0, 1).
void MakeNormals(Mesh *mesh, float maxDegrees);

// Whether every triangle's three corners have one and the same normal, as a
// file of facet normals has them (which the library's path makes again, by
// an angle of 60 degrees).
bool FacetNormalsOnly(const Mesh &mesh);

// Every normal made unit length; one that is not a finite number, or none,
// becomes (0, 0, 1).
void UnitNormals(Mesh *mesh);
