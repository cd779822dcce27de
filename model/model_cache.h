// The cache of prepared models: a model read and made to be shown (chunks,
// levels of detail, textures scaled) kept in a file of its own, so that the
// next load of the same file, with the same options, by the same build,
// shows it without the importer and without making its levels again. Pure
// but for the file system: no window, no GL.
//
// A cache file is a head of its own (mark, version, sizes, the key's whole
// text, the load's warnings, a checksum of all of it), a table of pieces
// (where each chunk's, node's and texture's bytes lie in the model's big
// arrays, with a checksum of each), then the model's bytes (ModelBytes, with
// the pixels) at a page boundary, so that they can be mapped and drawn from
// as they are. Every byte of the model is under a checksum: the head and
// the small arrays (the model's header, roots, nodes, levels, chunks, parts)
// under one that is checked on open, the big ones (vertices, indices,
// pixels) piece by piece as they are read. The checksums are zlib's crc32
// (some 7 GB/s on one core here, about as fast as the copy itself).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/model.h"

const std::uint32_t ModelCacheVersion = 1;
const char ModelCacheExtension[] = ".twcache";
// The model's bytes start at a multiple of this in the file.
const std::uint64_t ModelCacheAlignment = 4096;
// --cache-size's default, in bytes.
const std::uint64_t DefaultCacheBound = std::uint64_t(20) * 1000 * 1000 * 1000;

// Where the cache lives and how large it may grow: folder "" is no cache.
// build is the running build's identity, part of every key.
struct CacheUse {
    std::string folder;
    std::uint64_t bound = DefaultCacheBound;
    std::string build;
};

// The cache's folder: option (--cache DIR) if given, else
// $XDG_CACHE_HOME/tilewall if that is an absolute path, else
// $HOME/.cache/tilewall (the home of the user's entry if HOME is unset);
// "" with none (--no-cache), or if there is no home either.
std::string CacheFolder(const char *option, bool none);

// What of the load, beside the file itself, changes the prepared model:
// whether it has levels of detail (not how many pixels of error it is drawn
// with, which is a setting of the drawing), the texture limit. The axis that
// points up is a transform at draw time, and is no part of it.
struct CacheKeyOptions {
    bool levels = true;
    std::uint32_t textureLimit = DefaultTextureLimit;
    std::string build;    // the running build's identity
    std::string importer; // the importer's own (ImporterStamp)
};

// A key: its whole text, stored in the file and compared byte for byte, and
// the file's name in the folder (a hash of the text, in hexadecimal, and the
// extension).
struct CacheKey {
    std::string text;
    std::string name;
};

// The key of the model file open at fd, as the load opened it: its real
// path, size, modification time (to the nanosecond), inode and device,
// checksums of its first and last MiB, and options; the versions of the
// cache's format and the model's bytes, meshoptimizer's and the importer's
// smoothing angle, which is fixed. False and why if fd cannot be read.
bool MakeCacheKey(int fd, const CacheKeyOptions &options, CacheKey *key, std::string *why);

enum class CacheFound {
    Missing, // no file of that key: not cached yet
    Read,    // the model, as it was written
    Damaged, // a file that cannot be trusted: why says why
};

// The model of the key from the folder's file of it, checked throughout (the
// head, the key, the sizes against the file's, every checksum, and the model
// as ModelIsSound checks it), with the warnings its first load said; a file
// that is not a regular file of this user is not read (Damaged). The file's
// modification time is touched when it is read, for the bound; a damaged
// one is removed (a folder in its place stays, and fails the writing).
CacheFound ReadCachedModel(const std::string &folder, const CacheKey &key, Model *model,
                           std::vector<std::string> *warnings, std::string *why);

enum class CacheWritten {
    Written, // the file is there now
    Present, // another writer of the same key had written it: left as it is
    Failed,  // why says why; nothing is left behind
};

// Writes the model and its load's warnings to the folder's file of the key:
// the folder made (mode 0700, its parents as mkdir -p makes them), one writer
// on the host at a time (a lock file in the folder, flock), to a temporary
// name, synced, then renamed. Then the folder's cache files are bounded to
// bound bytes, the least recently used (the oldest modification time)
// removed first, never the one just written. progress (0 to 1) as it goes.
CacheWritten WriteCachedModel(const std::string &folder, const CacheKey &key, const Model &model,
                              const std::vector<std::string> &warnings, std::uint64_t bound, std::string *why,
                              const std::function<void(double)> &progress = nullptr);

// Removes the folder's cache files, the least recently used first, until
// they hold bound bytes at most; keep (a name in the folder) is never
// removed. The bytes they hold afterwards. Called with the folder's lock
// held (WriteCachedModel), it also removes the temporary files that killed
// writers left.
std::uint64_t BoundCache(const std::string &folder, std::uint64_t bound, const std::string &keep);

// The cache's part of a load, as both programs and the console's desk do it:
// the key of the file open at fd (which stays open), then the model from the
// cache if it holds it (true; its warnings added to warnings). A file
// that cannot be trusted is said once in said, "the cache of NAME was
// damaged (why): made anew", and is written again after the load (Keep).
struct CachedLoad {
    CacheUse use;
    CacheKey key;
    bool keyed = false;
    // The file's name as this load says it: warnings are kept without it
    // (a link and its file share a cache file) and said with the name given.
    std::string shown;
    bool Find(int fd, const CacheKeyOptions &options, const std::string &shown, Model *model,
              std::vector<std::string> *warnings, std::vector<std::string> *said);
    // After a load that the cache did not hold: the model written, unless
    // it is not to be ("" in said) or cannot be (one warning in said for the
    // process: "the cache folder DIR cannot be written (why): models are not
    // cached").
    void Keep(const Model &model, const std::vector<std::string> &warnings, std::vector<std::string> *said,
              const std::function<void(double)> &progress = nullptr);
};
