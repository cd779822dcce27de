// What the importer's library says of a file it cannot read, put in the
// user's words. It follows "cannot read FILE: " in the wall's messages: one
// line, starting in lower case, with no period at the end.
#pragma once

#include <cstddef>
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

