// A movie of the wall's pictures: H.264 (x264) in MP4 through FFmpeg's
// libraries, each frame handed in a band of rows at a time, top first, as
// the wall's picture is gathered. Only one frame stands in memory, as
// yuv420p, with the band being converted, and the encoder's few frames of
// lookahead. An odd width or height is padded by one black column or row.
// The movie is written to a temporary file beside its name and takes the
// name only when finished; one that is not is removed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "picture/row_sink.h"

class MovieFile : public RowSink {
  public:
    MovieFile();
    MovieFile(const MovieFile &) = delete;
    MovieFile &operator=(const MovieFile &) = delete;
    ~MovieFile() override; // what is not finished is removed

    // Starts the movie of width x height pixels at path, fps frames a second,
    // at the encoder's constant quality crf (0 to 51, 0 lossless). False, and
    // why (naming the file), if it cannot be.
    bool Open(const std::string &path, int width, int height, int fps, int crf, std::string *error);
    // The next rows of the frame; the frame's last row encodes it.
    bool Rows(const unsigned char *rgb, int count, std::string *error) override;
    // The frames encoded so far.
    long frames() const;
    // Ends the movie with the frames given whole; the file takes its name
    // only now. False, and why, if it cannot be written.
    bool Finish(std::string *error);
    // The finished file's size in bytes.
    std::int64_t bytes() const;

  private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};
