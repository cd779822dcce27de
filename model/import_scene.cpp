// The library's scene read, checked, and copied into one mesh.
#include "model/import_scene.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/import.h"
#include "model/import_folder.h"
#include "model/import_progress.h"
#include "model/import_textures.h"
#include "model/import_words.h"

namespace {

std::uint8_t ColourByte(float c) {
    return std::isfinite(c) ? static_cast<std::uint8_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255)) : 0;
}

// What the library said, in the words of the wall.
std::string LibraryError(const Assimp::Importer &importer) {
    return InUserWords(importer.GetErrorString());
}

void Stage(Progress *progress, float from, float to) {
    if (progress != nullptr) {
        progress->Stage(from, to);
    }
}

// Whether every corner of a polygon is a finite point, as the file gave it:
// before corners are joined, which takes one that is not a number for another.
bool FiniteCorners(const aiScene *scene, std::string *error) {
    std::size_t base = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh *in = scene->mMeshes[m];
        for (unsigned f = 0; f < in->mNumFaces; ++f) {
            const aiFace &face = in->mFaces[f];
            for (unsigned k = 0; face.mNumIndices >= 3 && k < face.mNumIndices; ++k) {
                const aiVector3D &p = in->mVertices[face.mIndices[k]];
                if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
                    *error = "vertex " + std::to_string(base + face.mIndices[k]) +
                             " has a coordinate that is not a finite number";
                    return false;
                }
            }
        }
        base += in->mNumVertices;
    }
    return true;
}

// Makes vertices that are the same in every array (place, normal, colour,
// texture coordinates) one, as the library's join would if it looked at
// colours too.
void JoinVertices(Mesh *mesh) {
    const bool texcoords = !mesh->texcoords.empty();
    const std::size_t vertices = mesh->Vertices();
    std::unordered_map<std::string, std::uint32_t> seen;
    seen.reserve(vertices);
    std::vector<std::uint32_t> joined(vertices);
    Mesh kept;
    kept.parts = std::move(mesh->parts);
    kept.textures = std::move(mesh->textures);
    for (std::size_t v = 0; v < vertices; ++v) {
        std::string key(reinterpret_cast<const char *>(&mesh->positions[3 * v]), 3 * sizeof(float));
        key.append(reinterpret_cast<const char *>(&mesh->normals[3 * v]), 3 * sizeof(float));
        key.append(reinterpret_cast<const char *>(&mesh->colours[3 * v]), 3);
        if (texcoords) {
            key.append(reinterpret_cast<const char *>(&mesh->texcoords[2 * v]), 2 * sizeof(float));
        }
        const auto [at, added] = seen.emplace(std::move(key), static_cast<std::uint32_t>(kept.Vertices()));
        if (added) {
            kept.positions.insert(kept.positions.end(), &mesh->positions[3 * v], &mesh->positions[3 * v + 3]);
            kept.normals.insert(kept.normals.end(), &mesh->normals[3 * v], &mesh->normals[3 * v + 3]);
            kept.colours.insert(kept.colours.end(), &mesh->colours[3 * v], &mesh->colours[3 * v + 3]);
            if (texcoords) {
                kept.texcoords.insert(kept.texcoords.end(), &mesh->texcoords[2 * v],
                                      &mesh->texcoords[2 * v + 2]);
            }
        }
        joined[v] = at->second;
    }
    kept.indices = std::move(mesh->indices);
    for (std::uint32_t &i : kept.indices) {
        i = joined[i];
    }
    *mesh = std::move(kept);
}

// Whether the file's normals are a facet's each, as an STL's are (and an
// OBJ's or a PLY's written by a CAD program or as flat faces): every mesh
// that has normals gives the corners of each face one and the same. A vertex
// shared by two faces then has their one normal, so that normals made again
// by angle differ only where faces meet at an edge. A mesh of smooth normals
// has faces whose corners differ, and is left as it is.
bool FacetNormalsOnly(const aiScene *scene) {
    bool facets = false;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh *in = scene->mMeshes[m];
        if (in->mNumFaces == 0 || !in->HasNormals()) {
            continue;
        }
        for (unsigned f = 0; f < in->mNumFaces; ++f) {
            const aiFace &face = in->mFaces[f];
            for (unsigned c = 1; c < face.mNumIndices; ++c) {
                if (!(in->mNormals[face.mIndices[c]] == in->mNormals[face.mIndices[0]])) {
                    return false;
                }
            }
        }
        facets = true;
    }
    return facets;
}

// The library reads a cloud as meshes of vertices and no faces.
bool IsCloud(const aiScene *scene) {
    bool cloud = scene->mNumMeshes > 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh *in = scene->mMeshes[m];
        cloud =
            cloud && in != nullptr && in->mNumFaces == 0 && in->mNumVertices > 0 && in->mVertices != nullptr;
    }
    return cloud;
}

// The file as read, its indices checked, and its corners; then the rest:
// triangles, normals, the node transforms in the vertices. Whether it has
// colours per vertex in colours; nullptr and why if it cannot be read.
const aiScene *ReadScene(Assimp::Importer &importer, const FolderFiles &files, const std::string &name,
                         Progress *progress, bool *colours, std::string *error) {
    // The library's check of the indices refuses a cloud (there are none to
    // check): a cloud is only placed.
    Stage(progress, 0.0f, 0.7f);
    const aiScene *scene = importer.ReadFile(name, 0);
    // A file it names that it may not read, whatever the library made of
    // its absence (an OBJ goes on without its materials).
    if (!files.Refused().empty()) {
        *error = "it names " + PrintableName(files.Refused()) + ", and that is " + NotInFolder;
        return nullptr;
    }
    if (scene == nullptr) {
        *error = LibraryError(importer);
        return nullptr;
    }
    const bool cloud = IsCloud(scene);
    Stage(progress, 0.7f, 0.75f);
    if (!cloud && (scene = importer.ApplyPostProcessing(aiProcess_ValidateDataStructure)) == nullptr) {
        *error = LibraryError(importer);
        return nullptr;
    }
    if (!FiniteCorners(scene, error)) {
        return nullptr;
    }
    // (The library hangs a cloud's meshes under no node: their vertices are
    // where the file puts them.)
    // The library's join of identical vertices takes no account of their
    // colours, and would run one colour into the next where two meet at one
    // place: a file with colours per vertex has its vertices joined here,
    // once read, colours and all (JoinVertices).
    *colours = false;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        *colours = *colours || scene->mMeshes[m]->HasVertexColors(0);
    }
    // A file without normals gets smooth ones. A file of facet normals only
    // (FacetNormalsOnly: an STL, a CAD part's export) would show every
    // triangle flat, a scan as a heap of facets: its normals are made again,
    // smooth across edges of less than 60 degrees, so that a curved surface
    // is round and a part's sharper edges stay sharp. (They are made before
    // the vertices are joined: the library smooths across vertices at one
    // place, shared or not.)
    unsigned facetNormals = 0;
    if (!cloud && FacetNormalsOnly(scene)) {
        importer.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, 60.0f);
        facetNormals = aiProcess_ForceGenNormals;
    }
    Stage(progress, 0.75f, 1.0f);
    if (!cloud) {
        scene = importer.ApplyPostProcessing(aiProcess_Triangulate |
                                             (*colours ? 0u : unsigned(aiProcess_JoinIdenticalVertices)) |
                                             aiProcess_GenSmoothNormals | facetNormals |
                                             aiProcess_SortByPType | aiProcess_PreTransformVertices);
    }
    if (scene == nullptr) {
        *error = LibraryError(importer);
    }
    return scene;
}

// Points: a cloud's meshes of vertices alone, or meshes of one-corner faces
// (a glTF's POINTS, an OBJ's "p").
bool Points(const aiMesh *in) {
    return (in->mPrimitiveTypes & aiPrimitiveType_POINT) != 0 && in->mNumVertices > 0 &&
           in->mVertices != nullptr;
}

bool Triangles(const aiMesh *in) {
    return (in->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) != 0 && in->mNumFaces > 0;
}

// The colour of a mesh's vertices that have none of their own.
aiColor4D DiffuseOf(const aiScene *scene, const aiMesh *in, bool faces) {
    aiColor4D diffuse(0.75f, 0.75f, 0.75f, 1.0f);
    if (in->mMaterialIndex < scene->mNumMaterials) {
        const aiMaterial *material = scene->mMaterials[in->mMaterialIndex];
        material->Get(AI_MATKEY_COLOR_DIFFUSE, diffuse);
        // Points of no colour in a file of no materials (the library's
        // own, nameless or "DefaultMaterial", white for a PLY): grey,
        // seen unlit on the white background.
        const aiString name = material->GetName();
        if (!faces && (name.length == 0 || name == aiString(AI_DEFAULT_MATERIAL_NAME))) {
            diffuse = aiColor4D(0.6f, 0.6f, 0.6f, 1.0f);
        }
    }
    return diffuse;
}

// The mesh's vertices after the ones there: places, normals if wanted,
// colours, and texture coordinates if the mesh has them (textured: this
// part's, else zeros).
void AppendVertices(const aiMesh *in, const aiColor4D &diffuse, bool normals, bool texcoords, bool textured,
                    Mesh *mesh) {
    for (unsigned v = 0; v < in->mNumVertices; ++v) {
        const aiVector3D &p = in->mVertices[v];
        mesh->positions.insert(mesh->positions.end(), {p.x, p.y, p.z});
        if (normals) {
            aiVector3D n = in->HasNormals() ? in->mNormals[v] : aiVector3D(0, 0, 1);
            if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z) || n.SquareLength() == 0) {
                n = aiVector3D(0, 0, 1); // a degenerate triangle's, say
            }
            n.Normalize();
            mesh->normals.insert(mesh->normals.end(), {n.x, n.y, n.z});
        }
        const aiColor4D c = in->HasVertexColors(0) ? in->mColors[0][v] : diffuse;
        mesh->colours.insert(mesh->colours.end(), {ColourByte(c.r), ColourByte(c.g), ColourByte(c.b)});
        if (texcoords) {
            const aiVector3D uv = textured ? in->mTextureCoords[0][v] : aiVector3D();
            mesh->texcoords.insert(mesh->texcoords.end(),
                                   {std::isfinite(uv.x) ? uv.x : 0.0f, std::isfinite(uv.y) ? uv.y : 0.0f});
        }
    }
}

// The mesh's triangles, of vertices from base, in the run of their texture.
bool AppendTriangles(const aiMesh *in, std::size_t base, std::int32_t texture, Mesh *mesh,
                     std::string *error) {
    std::uint32_t triangles = 0;
    for (unsigned f = 0; f < in->mNumFaces; ++f) {
        const aiFace &face = in->mFaces[f];
        if (face.mNumIndices != 3) {
            continue;
        }
        if (mesh->Triangles() >= MaxTriangles) {
            *error = "it is too large: more than " + std::to_string(MaxTriangles) + " triangles";
            return false;
        }
        for (int k = 0; k < 3; ++k) {
            mesh->indices.push_back(static_cast<std::uint32_t>(base + face.mIndices[k]));
        }
        ++triangles;
    }
    if (!mesh->parts.empty() && mesh->parts.back().texture == texture) {
        mesh->parts.back().triangles += triangles;
    } else {
        mesh->parts.push_back({triangles, texture});
    }
    return true;
}

// Every mesh of the scene into one: its faces, if the file has any; else
// its points. faces: which it was.
bool AppendMeshes(const aiScene *scene, Textures *textures, Mesh *mesh, bool *faces, std::string *error) {
    // The node transforms are in the vertices now (PreTransformVertices).
    bool pointNormals = true, texcoords = false;
    *faces = false;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh *in = scene->mMeshes[m];
        *faces = *faces || Triangles(in);
        pointNormals = pointNormals && (!Points(in) || in->HasNormals());
    }
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh *in = scene->mMeshes[m];
        if (!(*faces ? Triangles(in) : Points(in))) {
            continue;
        }
        const aiColor4D diffuse = DiffuseOf(scene, in, *faces);
        const std::int32_t texture =
            *faces && in->HasTextureCoords(0) ? textures->Of(in->mMaterialIndex) : NoTexture;
        const std::size_t base = mesh->Vertices();
        if (base + in->mNumVertices > MaxVertices) {
            *error = "it is too large: more than " + std::to_string(MaxVertices) + " vertices";
            return false;
        }
        // Texture coordinates for every vertex once any part has a texture.
        if (texture != NoTexture && !texcoords) {
            mesh->texcoords.assign(2 * base, 0.0f);
            texcoords = true;
        }
        AppendVertices(in, diffuse, *faces || pointNormals, texcoords, texture != NoTexture, mesh);
        if (*faces && !AppendTriangles(in, base, texture, mesh, error)) {
            return false;
        }
    }
    return true;
}

// What the model could not have, a line each, each with the file's name
// before it, as ReadModel hands them on.
std::string Warnings(const char *path, ModelKind kind, const Textures &textures, const FolderFiles &files) {
    std::string said = textures.Warnings();
    for (const std::string &name : files.Missing()) {
        said += kind == ModelKind::Obj ? "its material library " + PrintableName(name) +
                                             " is missing: drawn without its materials\n"
                                       : "it names " + PrintableName(name) + ", which is missing\n";
    }
    std::string warnings;
    for (std::size_t from = 0; from < said.size();) {
        const std::size_t end = said.find('\n', from);
        warnings += std::string(path) + ": " + said.substr(from, end + 1 - from);
        from = end + 1;
    }
    return warnings;
}

} // namespace

bool ImportAsMesh(Assimp::Importer &importer, const char *path, ModelKind kind, int share, int textureLimit,
                  Mesh *mesh, std::string *error, std::string *warnings) {
    auto *files = new FolderFiles(FolderFiles::ModelName(path, kind));
    importer.SetIOHandler(files); // the importer owns it
    // Lines are left out; points are kept, for a file that has nothing else.
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_LINE);
    Progress *progress = isatty(STDERR_FILENO) ? new Progress(path, share) : nullptr;
    if (progress != nullptr) {
        importer.SetProgressHandler(progress); // the importer owns it
    }
    bool colours = false;
    const aiScene *scene =
        ReadScene(importer, *files, FolderFiles::ModelName(path, kind), progress, &colours, error);
    if (scene == nullptr) {
        return false;
    }
    Textures textures(scene, *files, mesh, textureLimit);
    bool faces = false;
    if (!AppendMeshes(scene, &textures, mesh, &faces, error)) {
        return false;
    }
    *warnings += Warnings(path, kind, textures, *files);
    if (progress != nullptr) {
        progress->Done();
    }
    if (faces && colours) {
        JoinVertices(mesh);
    }
    // Without a texture the runs say nothing.
    if (mesh->textures.empty()) {
        mesh->parts.clear();
    }
    return true;
}
