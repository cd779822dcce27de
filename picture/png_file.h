// A PNG picture written row by row, top row first, 8-bit RGB, so that a
// picture larger than memory can be written a band at a time. A regular file
// (or a new one) is written to a temporary file beside it and renamed over it
// only when complete: it is never left half written. A target that exists
// and is no regular file (a device, a FIFO) is written in place, never
// renamed over; a FIFO without a reader is refused at once.
#pragma once

#include <cstdio>
#include <string>

struct png_struct_def;
struct png_info_def;

class PngFile {
  public:
    PngFile() = default;
    PngFile(const PngFile &) = delete;
    PngFile &operator=(const PngFile &) = delete;
    ~PngFile(); // what is not finished is removed

    // Starts the picture of width x height pixels at path. False, and why
    // (naming the file), if it cannot be.
    bool Open(const std::string &path, int width, int height, std::string *error);
    // The next row: width RGB triples.
    bool Row(const unsigned char *rgb, std::string *error);
    // Ends the picture; it takes its name only now.
    bool Finish(std::string *error);

  private:
    static void Write(png_struct_def *png, unsigned char *data, std::size_t length);
    static void Flush(png_struct_def *png);
    static void Failed(png_struct_def *png, const char *message);
    bool Said(std::string *error, const std::string &what);
    void Abandon();

    std::string path_, written_; // the target, and the file written (a temporary one, or the target)
    int fd_ = -1;
    bool inPlace_ = false;
    int writeErrno_ = 0;     // of the last write that failed
    std::string libpngSaid_; // libpng's own message, if it failed
    png_struct_def *png_ = nullptr;
    png_info_def *info_ = nullptr;
};
