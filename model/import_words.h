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

// Whether the counts that the header of the file at path states fit in its
// fileBytes: for a PLY file (ASCII or binary), each element's count times the
// least size of one of its records; for an OFF file, its vertices and faces
// in the fewest characters; for a binary STL file, 84 bytes and 50 for each
// triangle, exactly. The kind is told by the content (and the name's
// extension, the kind's own or none: what the library goes by first); a
// binary STL only by its name, ".stl", as it has no mark of its own. Counts
// are taken as the library reads them (modulo 2^32), so that nothing the
// library reads is refused. Reads at most MaxHeaderBytes of the file. A file
// of another kind, one that cannot be opened, or a header not understood, is
// left to the library: true. Else false and why: "it is too large for its
// contents: its header claims ...".
bool CountsFit(const char *path, std::uint64_t fileBytes, std::string *why);
// The same of the file open at fd, its kind told by name's extension.
bool CountsFit(int fd, const std::string &name, std::uint64_t fileBytes, std::string *why);
const std::size_t MaxHeaderBytes = 64 << 10;

// Whether a PLY (ASCII or binary) or OFF file holds every record that its
// header counts, as the library would read them: an ASCII PLY's values
// word by word, a binary one's record by record with its lists, an OFF's
// vertices and faces a line each. The library itself reads what is there
// and says nothing of the rest. Reads the whole file. A file of another
// kind, or one whose records cannot be walked, is left to the library:
// true. Else false and why: "it is cut short: its header claims 6 faces,
// and the file holds 1".
bool HoldsEveryRecord(const char *path, std::string *why);
// The same of the file open at fd (read with pread), its kind told by name's extension.
bool HoldsEveryRecord(int fd, const std::string &name, std::string *why);
