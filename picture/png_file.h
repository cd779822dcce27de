// A PNG picture written row by row, top row first, 8-bit RGB, so that a
// picture larger than memory can be written a band at a time. A regular file
// (or a new one) is written to a temporary file beside it and renamed over it
// only when complete: it is never left half written. A target that exists
// and is no regular file (a device, a FIFO) is written in place, never
// renamed over; a FIFO without a reader is refused at once. Or the picture
// is written to memory, the same bytes as the file's, for one that is sent
// rather than kept.
#pragma once

#include <cstdio>
#include <string>

#include "picture/row_sink.h"

struct png_struct_def;
struct png_info_def;

class PngFile : public RowSink {
  public:
    PngFile() = default;
    PngFile(const PngFile &) = delete;
    PngFile &operator=(const PngFile &) = delete;
    ~PngFile() override; // what is not finished is removed

    // Starts the picture of width x height pixels at path. False, and why
    // (naming the file), if it cannot be.
    bool Open(const std::string &path, int width, int height, std::string *error);
    // Starts it in memory instead; false, and why, if it cannot be.
    bool OpenMemory(int width, int height, std::string *error);
    // The next row: width RGB triples.
    bool Row(const unsigned char *rgb, std::string *error);
    bool Rows(const unsigned char *rgb, int count, std::string *error) override;
    // Ends the picture; a file takes its name only now.
    bool Finish(std::string *error);
    // The PNG's bytes, moved out, once a picture opened in memory is
    // finished; "" before, and for a file.
    std::string Bytes();

  private:
    bool StartPng(int width, int height, std::string *error);
    static void Write(png_struct_def *png, unsigned char *data, std::size_t length);
    static void Flush(png_struct_def *png);
    static void LibpngError(png_struct_def *png, const char *message);
    bool GiveUp(std::string *error, const std::string &why);
    std::string WhyWriteFailed() const;
    void Abandon();

    std::string path_, written_; // the target, and the file written (a temporary one, or the target)
    int fd_ = -1;
    bool inPlace_ = false;
    bool inMemory_ = false, finished_ = false;
    std::string bytes_;         // the picture written in memory
    int writeErrno_ = 0;        // of the last write that failed
    std::string libpngMessage_; // libpng's own message, if it failed
    png_struct_def *png_ = nullptr;
    png_info_def *info_ = nullptr;
};
