// A look at a model file's header before the library reads it, for counts
// that the file's size cannot hold or records that are not there. What it
// says follows "cannot read FILE: " in the wall's messages: one line,
// starting in lower case, with no period at the end.
#pragma once

#include <cstdint>
#include <string>

#include "model/model_kinds.h"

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
