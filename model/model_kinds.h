// What a model file is, told by its first bytes (the formats that have a
// mark) or, where the mark is too weak, by its name; and the kinds' names
// and extensions, from one table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What a model file is, told by its first bytes: the formats that have a mark.
enum class ModelKind { None, Ply, Off, AsciiStl, BinaryStl, Gltf, Glb, Obj };

// The kind that head (the first MaxHeaderBytes of a file of fileBytes bytes,
// or all of it) shows: a "ply" line; an OFF header ("OFF", with the letters
// before it that say what each vertex has more); a glTF's "glTF" magic
// (GLB); a JSON object with "asset" in it (glTF); 84 bytes and 50 a triangle
// to the byte, by the count at byte 80 (binary STL, whatever its first bytes
// say); "solid" and then "facet" (ASCII STL); text of OBJ's statements only
// (v, vt, vn, f, o, g, usemtl, mtllib, "#" comments...), a vertex among them
// (OBJ). None if none of these.
ModelKind MarkedKind(const std::string &head, std::uint64_t fileBytes);

// The kind that the file is read as: its mark's; else the one that its name's
// extension says where the mark is too weak to tell against it: an ".stl"
// of 84 bytes or more (a binary STL has no mark but its size, which a cut or
// damaged one has lost), a ".gltf" that is a JSON object (its "asset" may
// come after the first MaxHeaderBytes), an ".obj" that is text (the library
// passes over lines it does not know). None else.
ModelKind ReadAs(const std::string &head, std::uint64_t fileBytes, const std::string &name);

// "PLY", "OFF", "STL", "glTF", "GLB", "OBJ"; and the extension that the
// library reads each by ("ply", ...). "" for None.
const char *KindName(ModelKind kind);
const char *KindExtension(ModelKind kind);
// "a" or "an", as said before KindName: "an OBJ".
const char *KindArticle(ModelKind kind);
// Whether the extension ("ply") is one of a kind with a mark.
bool MarkedExtension(const std::string &extension);

// The extension of the file name's last part, in lower case, without the dot: "" if none.
std::string ExtensionOf(const std::string &name);

// Up to MaxHeaderBytes from the start of the regular file open at fd (with
// pread: its offset stays); false if it cannot be read.
bool ReadHead(int fd, std::string *head);
const std::size_t MaxHeaderBytes = 64 << 10;

// The kind that the file open at fd is read as, by its head and name.
ModelKind KindOfFile(int fd, const std::string &name);

// A binary STL's count of triangles, at byte 80 of a head of 84 bytes or more.
std::uint64_t StlTriangles(const std::string &head);
