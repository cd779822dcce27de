// Where the rows of a picture go, top row first, a band at a time: a PNG
// file, or a movie's frame.
#pragma once

#include <string>

class RowSink {
  public:
    virtual ~RowSink() = default;
    // The next count rows, each the picture's width of RGB triples. False,
    // and why, once they cannot be taken.
    virtual bool Rows(const unsigned char *rgb, int count, std::string *error) = 0;
};
