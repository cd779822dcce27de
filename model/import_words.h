// What the importer's library says of a file it cannot read, put in the
// user's words; and a look at a model file's header before the library reads
// it, for counts that the file's size cannot hold. Both follow "cannot read
// FILE: " in the wall's messages: one line, starting in lower case, with no
// period at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The Open Asset Import Library's error, in the user's words first and the
// library's after: "it is cut short or damaged (the importer said: ...)".
// What is left of a file once its points and lines are taken out is told
// apart: "it has no triangles, only points", "it has no triangles, only
// lines", and "the importer found nothing to draw in it". The library's words
// are made one line, and cut at MaxLibraryWords bytes; they quote nothing of
// the file: a string in quotes is shown as "...", and so are the bytes that
// some readers print unquoted (a Quick3D file's signature).
std::string InUserWords(const std::string &library);
const std::size_t MaxLibraryWords = 200;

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

// Whether the counts that the header of the file at path states fit in its
// fileBytes: for a PLY file (ASCII or binary), each element's count times the
// least size of one of its records; for an OFF file, its vertices and faces
// in the fewest characters; for a binary STL file, 84 bytes and 50 for each
// triangle, exactly. The kind is the one the file is read as (ReadAs): told
// by its content, whatever its name. Counts are taken as the library reads
// them (modulo 2^32), so that nothing the library reads is refused. Reads at
// most MaxHeaderBytes of the file. A file of another kind, one that cannot
// be opened, or a header not understood, is left to the library: true. Else
// false and why: "it is too large for its contents: its header claims ...".
bool CountsFit(const char *path, std::uint64_t fileBytes, std::string *why);
// The same of the file open at fd, read as kind.
bool CountsFit(int fd, ModelKind kind, std::uint64_t fileBytes, std::string *why);
const std::size_t MaxHeaderBytes = 64 << 10;

// Whether a PLY (ASCII or binary) or OFF file holds every record that its
// header counts, as the library would read them: an ASCII PLY's values
// word by word, a binary one's record by record with its lists, an OFF's
// vertices and faces a line each. The library itself reads what is there
// and says nothing of the rest. Reads the whole file. A file of another
// kind (ReadAs), or one whose records cannot be walked, is left to the
// library: true. Else false and why: "it is cut short: its header claims 6
// faces, and the file holds 1".
bool HoldsEveryRecord(const char *path, std::string *why);
// The same of the file open at fd (read with pread), read as kind.
bool HoldsEveryRecord(int fd, ModelKind kind, std::string *why);
