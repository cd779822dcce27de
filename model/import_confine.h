// What tilewall-import may do, set before it reads anything of the file: read
// only beneath the model's folder (Landlock, where the kernel has it), use so
// much memory and so much time. A file that makes the library hang or grow
// without end then ends in a message, not in a machine paging for minutes.
#pragma once

#include <sys/types.h>

#include <string>

// Confines this process to reading the model's folder (and what it has open
// already): "" if confined, else why not.
std::string Confine();

// Sets the importer's memory and time for a file of fileSize bytes: soft
// limits for the file alone, hard ones that leave room for its images.
void LimitResources(off_t fileSize);

// Once the file names images: the time and memory that they may take more,
// up to the hard limits set at the start.
void AllowImages();

// What to say when the memory ran out: the limit, where there is one.
std::string OutOfMemory(off_t fileSize);
