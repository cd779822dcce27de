// The process's standard streams: open from the start, and what is written to
// them checked.
#pragma once

#include <string>

// Gives each of standard input, output and error that is closed to /dev/null,
// before anything else opens a file or a connection: otherwise the next one
// opened (the X connection) would take its number, and the "Viewing angle"
// lines would be written into it.
void KeepStandardStreams();

// Writes text to standard output at once. On a write error says so on
// standard error under the program's name and returns false.
bool WriteOut(const char *program, const std::string &text);
