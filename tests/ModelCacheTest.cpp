// The cache of prepared models, without a window: the key follows the file
// and the options that change the model, and nothing else; a model written
// comes back byte for byte with its warnings; every kind of damage is
// refused with its reason, and the file is written anew; the folder is
// bounded, the least recently used first; a read-only or full folder fails
// and leaves nothing behind.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/model.h"
#include "model/model_bytes.h"
#include "model/model_cache.h"
#include "temporary_folder.h"
#include "tests/sphere_mesh.h"

namespace {

Mesh Sphere(int rows, int columns, bool textured) {
    return BumpySphere(rows, columns, textured, 1);
}

// If the levels cannot be made the test is marked as failed here, but the model is still returned.
Model Made(Mesh mesh, bool levels) {
    Model model = MakeModel(std::move(mesh), 64);
    if (levels) {
        EXPECT_TRUE(MakeModelLevels(&model, 1));
    }
    return model;
}

// The points follow from k alone, so two calls with the same number give the same cloud. No levels
// are made; a test that wants them adds them.
Model Cloud(std::size_t points) {
    Mesh m;
    for (std::size_t k = 0; k < points; ++k) {
        const float t = static_cast<float>(k);
        m.positions.insert(m.positions.end(), {std::sin(t), std::cos(1.3f * t), std::sin(0.7f * t)});
        m.colours.insert(m.colours.end(), {std::uint8_t(k), 9, 99});
    }
    return MakeModel(std::move(m), 64);
}

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before the next call looks at it. An existing file is emptied and refilled, not replaced: it
// keeps its inode, on which the key tests rely.
void WriteFile(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Reads through the stream's buffer, so that spaces and newlines are kept as they are; the empty
// braces stand for the end of the file.
std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets the modification time only, to the nanosecond; UTIME_OMIT leaves the access time as it is.
// It has to follow a write, not precede it, since writing sets the time anew.
void SetModified(const std::string &path, long seconds, long nanoseconds) {
    const timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class ModelCacheTest : public TemporaryFolderTest {
  protected:
    // The key's text for a file. The key is made from an open descriptor and not from the path, so
    // a link is followed by open before MakeCacheKey sees the file.
    std::string KeyText(const std::string &path, const CacheKeyOptions &options = {}) {
        const int fd = open(path.c_str(), O_RDONLY);
        EXPECT_GE(fd, 0);
        CacheKey key;
        std::string why;
        EXPECT_TRUE(MakeCacheKey(fd, options, &key, &why)) << why;
        close(fd);
        return key.text;
    }
    // As KeyText, but the whole key: the name, under which the cached file is kept, as well as the
    // text.
    CacheKey KeyOf(const std::string &path, const CacheKeyOptions &options = {}) {
        const int fd = open(path.c_str(), O_RDONLY);
        CacheKey key;
        std::string why;
        EXPECT_TRUE(MakeCacheKey(fd, options, &key, &why)) << why;
        close(fd);
        return key;
    }
};

// A file of three MiB and a little, whose every byte tells where it is.
std::string Original() {
    // Longer than two MiB, so that there is a stretch which neither the first nor the last MiB
    // covers.
    std::string bytes((3 << 20) + 123, '\0');
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        // 7k alone would repeat every 256 bytes; k / 4096 shifts the pattern from page to page.
        // Byte 0 is 0, and byte 4096 is 28672 + 1, which is 1 in its low eight bits.
        bytes[k] = static_cast<char>(k * 7 + k / 4096);
    }
    return bytes;
}

TEST_F(ModelCacheTest, KeyFollowsTheFileAndTheOptionsThatChangeTheModel) {
    const std::string file = dir + "/model.ply", bytes = Original();
    WriteFile(file, bytes);
    // A fixed time, so that a later rewrite can put back the very same one.
    SetModified(file, 1700000000, 5);
    const CacheKey key = KeyOf(file);
    EXPECT_EQ(KeyText(file), key.text) << "the same file, the same key";
    // Sixteen characters and then the extension, whatever the length of the path.
    EXPECT_EQ(key.name.size(), 16 + std::strlen(ModelCacheExtension));
    EXPECT_EQ(key.name.substr(16), ModelCacheExtension);

    // Each change made to the file as it was (its modification time kept,
    // but where that is the change), and the keys before and after it.
    auto rewrite = [&](std::string other) {
        // The time is put back after the write, so that only the bytes, and the size if it
        // differs, can change the key.
        WriteFile(file, other);
        SetModified(file, 1700000000, 5);
    };
    auto flipped = [&](std::size_t at) {
        // Flipping the lowest bit always gives another byte and leaves the size alone.
        std::string other = bytes;
        other[at] ^= 1;
        return other;
    };
    // In each case make runs between the two keys, and the options go into the second key only. A
    // case with an empty make therefore tests its options alone.
    const struct {
        const char *change;
        bool changes;
        std::function<void()> make;
        CacheKeyOptions options;
    } cases[] = {
        {"a byte appended", true, [&] { rewrite(bytes + "x"); }, {}},
        {"the modification time a nanosecond on", true, [&] { SetModified(file, 1700000000, 6); }, {}},
        {"the same bytes in a new file (another inode)",
         true,
         [&] {
             // The new file is written beside the old one and then renamed over it. As both exist
             // at once they cannot share an inode, which deleting and writing again would not
             // ensure.
             WriteFile(file + ".new", bytes);
             SetModified(file + ".new", 1700000000, 5);
             std::filesystem::rename(file + ".new", file);
         },
         {}},
        {"a byte of the first MiB", true, [&] { rewrite(flipped(1000)); }, {}},
        {"a byte of the last MiB", true, [&] { rewrite(flipped(bytes.size() - 1000)); }, {}},
        // Between them, with size and time kept, a change goes unseen: the
        // ends are what a key can read in no time.
        {"a byte between them", false, [&] { rewrite(flipped(bytes.size() / 2)); }, {}},
        {"no levels", true, [] {}, {false, DefaultTextureLimit, "", ""}},
        {"another texture limit", true, [] {}, {true, 2048, "", ""}},
        {"another build", true, [] {}, {true, DefaultTextureLimit, "1.0.0 build 1234", ""}},
        {"another importer", true, [] {}, {true, DefaultTextureLimit, "", "tilewall-import 99 1.2"}},
    };
    for (const auto &c : cases) {
        // Each case starts from the original bytes and takes its own first key. One key for all
        // would not do: after the rename the file has another inode for the rest of the cases.
        rewrite(bytes);
        const CacheKey before = KeyOf(file);
        c.make();
        const CacheKey after = KeyOf(file, c.options);
        // Where the key must change, the name must change with it, or the two models would contend
        // for one file in the cache.
        if (c.changes) {
            EXPECT_NE(after.text, before.text) << c.change;
            EXPECT_NE(after.name, before.name) << c.change;
        } else {
            EXPECT_EQ(after.text, before.text) << c.change;
        }
    }
    // The path is the real one, whatever link leads there.
    std::filesystem::create_symlink(file, dir + "/link.ply");
    // The key made through the link must hold the path of the file itself, in the line that starts
    // with "file".
    const std::string linked = KeyText(dir + "/link.ply");
    EXPECT_NE(linked.find("file " + std::filesystem::canonical(file).string() + "\n"), std::string::npos)
        << linked;
}

TEST_F(ModelCacheTest, ModelsComeBackByteForByteWithTheirWarnings) {
    const std::string file = dir + "/model.ply";
    // The file is there only to make keys from. The models below are made in memory and handed to
    // the cache, which does not compare them with it.
    WriteFile(file, "ply\n");
    const struct {
        const char *what;
        Model model;
    } models[] = {
        {"textured, with levels", Made(Sphere(40, 60, true), true)},
        {"without levels", Made(Sphere(20, 30, false), false)},
        {"a cloud of points, with levels",
         [] {
             Model m = Cloud(5000);
             EXPECT_TRUE(MakeModelLevels(&m, 1));
             return m;
         }()},
    };
    // Warnings that are hard to store: a newline and a backslash within one must not split or
    // change it, and an empty one must still be counted.
    const std::vector<std::string> warnings = {"model.ply: texture a.png not shown: no such file",
                                               "a line\nwith a newline and a \\ in it", ""};
    int limit = 1000;
    for (const auto &[what, model] : models) {
        // The texture limit goes up by one for each model, 1001 to 1003, only to give each a key,
        // and so a file, of its own.
        const CacheKey key = KeyOf(file, {true, static_cast<std::uint32_t>(++limit), "", ""});
        std::string why;
        ASSERT_EQ(WriteCachedModel(dir + "/cache", key, model, warnings, DefaultCacheBound, &why),
                  CacheWritten::Written)
            << what << ": " << why;
        Model back;
        std::vector<std::string> said;
        ASSERT_EQ(ReadCachedModel(dir + "/cache", key, &back, &said, &why), CacheFound::Read)
            << what << ": " << why;
        EXPECT_EQ(ModelBytes(back, true), ModelBytes(model, true)) << what;
        EXPECT_EQ(said, warnings) << what;
        // Its bytes start at a page, as a mapping would want them.
        const std::string cached = ReadFile(dir + "/cache/" + key.name);
        const std::vector<std::uint8_t> bytes = ModelBytes(model, true);
        // The mark at the start of the model's bytes shows where the head of the cache file and
        // its padding end.
        const std::size_t at = cached.find("TWMODEL");
        EXPECT_EQ(at % ModelCacheAlignment, 0u) << what;
        // Nothing may follow the model: the file ends with its last byte.
        EXPECT_EQ(cached.size(), at + bytes.size()) << what;
        EXPECT_EQ(std::memcmp(cached.data() + at, bytes.data(), bytes.size()), 0) << what;
        // A second writer of the same key finds it written.
        EXPECT_EQ(WriteCachedModel(dir + "/cache", key, model, warnings, DefaultCacheBound, &why),
                  CacheWritten::Present)
            << what;
    }
    struct stat about {};
    // The mask leaves the permission bits and drops those that tell the type of file; 0700 gives
    // nothing to the group or to others.
    ASSERT_EQ(stat((dir + "/cache").c_str(), &about), 0);
    EXPECT_EQ(about.st_mode & 0777, 0700u) << "the folder is the user's alone";
    // Nothing left but the files and the lock.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir + "/cache"), {}), 4);
}

// What each kind of damage does to a written file, and the reason given.
struct Damage {
    const char *what;
    const char *why; // in the reason
    // Gets the whole file, the place in it where the model starts, and the model's header as it
    // was before any damage.
    std::function<void(std::string *bytes, std::size_t model, const ModelHeader &header)> make;
};

// Turns one bit over, so the byte always differs from what it was and the size stays the same.
void Flip(std::string *bytes, std::size_t at) {
    (*bytes)[at] = static_cast<char>((*bytes)[at] ^ 0x10);
}

TEST_F(ModelCacheTest, DamagedFilesAreRefusedEachWithItsReasonAndWrittenAnew) {
    const std::string file = dir + "/model.ply", cache = dir + "/cache";
    WriteFile(file, "ply\n");
    const Model model = Made(Sphere(40, 60, true), true);
    // One of the damages flips a byte of the short indices. With none there, it would hit whatever
    // comes next and the expected reason would be wrong.
    ASSERT_FALSE(model.levels.shortIndices.empty());
    const CacheKey key = KeyOf(file);
    std::string why;
    ASSERT_EQ(WriteCachedModel(cache, key, model, {"one warning"}, DefaultCacheBound, &why),
              CacheWritten::Written);
    // The good file is kept in memory: each damage starts from it, and what is written anew is
    // compared with it.
    const std::string path = cache + "/" + key.name, good = ReadFile(path);
    const std::size_t model0 = good.find("TWMODEL");
    ModelHeader header{};
    // Read from the file as written, so that the damages can find each section by its offset.
    std::memcpy(&header, good.data() + model0, sizeof header);
    // The start of the key's text within the head; the damage to the key counts its 30 bytes from
    // here.
    const std::size_t key0 = good.find("tilewall model cache");
    // The last byte of the table of pieces: the last before the zeros that
    // lead to the model.
    std::size_t table = model0 - 1;
    // Goes back over the padding. It stops at the first byte that is not zero, so the table must
    // not end in one.
    while (good[table] == '\0') {
        --table;
    }

    const Damage damages[] = {
        {"a flipped byte of the head's version", "of version",
         [](std::string *b, std::size_t, const ModelHeader &) { Flip(b, 8); }},
        {"a flipped byte of the head's checksum", "head's checksum",
         [](std::string *b, std::size_t, const ModelHeader &) { Flip(b, 12); }},
        {"a flipped byte of the key", "head's checksum",
         [&](std::string *b, std::size_t, const ModelHeader &) { Flip(b, key0 + 30); }},
        {"a flipped byte of the table of pieces", "head's checksum",
         [&](std::string *b, std::size_t, const ModelHeader &) { Flip(b, table); }},
        {"a flipped byte of the model's header (its radius)", "header and index",
         [](std::string *b, std::size_t m, const ModelHeader &) {
             // The radius is hit by its place in the struct, so the test still finds it if fields
             // are added before it.
             Flip(b, m + offsetof(ModelHeader, radius));
         }},
        {"a flipped byte of the tree's nodes", "header and index",
         [](std::string *b, std::size_t m, const ModelHeader &h) {
             // The header's offsets count from the start of the model, not of the file, hence the
             // m. The few bytes added move the damage off the section's first byte.
             Flip(b, m + h.offsets[NodesSection] + 3);
         }},
        {"a flipped byte of the chunks", "header and index",
         [](std::string *b, std::size_t m, const ModelHeader &h) {
             Flip(b, m + h.offsets[ChunksSection] + 1);
         }},
        {"a flipped byte of a chunk's positions", "chunk",
         [](std::string *b, std::size_t m, const ModelHeader &h) {
             Flip(b, m + h.offsets[PositionsSection] + 5);
         }},
        {"a flipped byte of the triangles' indices", "chunk",
         [](std::string *b, std::size_t m, const ModelHeader &h) {
             Flip(b, m + h.offsets[IndicesSection] + 100);
         }},
        {"a flipped byte of a node's levels", "node",
         [](std::string *b, std::size_t m, const ModelHeader &h) {
             Flip(b, m + h.offsets[ShortIndicesSection] + 2);
         }},
        {"a flipped byte of a texture's pixels", "texture 1",
         [](std::string *b, std::size_t, const ModelHeader &) { Flip(b, b->size() - 1); }},
        {"cut short within the head", "cut short",
         [](std::string *b, std::size_t, const ModelHeader &) { b->resize(20); }},
        {"cut short before the model", "cut short",
         [](std::string *b, std::size_t m, const ModelHeader &) { b->resize(m - 1); }},
        {"cut short within the model's header", "cut short",
         [](std::string *b, std::size_t m, const ModelHeader &) { b->resize(m + 100); }},
        {"cut short by a byte", "cut short",
         [](std::string *b, std::size_t, const ModelHeader &) { b->pop_back(); }},
        {"empty", "cut short", [](std::string *b, std::size_t, const ModelHeader &) { b->clear(); }},
        {"a byte longer", "longer",
         [](std::string *b, std::size_t, const ModelHeader &) { b->push_back('\0'); }},
        {"not a cache file", "not a cache file",
         [](std::string *b, std::size_t, const ModelHeader &) { b->assign(4096, 'x'); }},
    };
    for (const Damage &damage : damages) {
        // A fresh copy each time, so that damages do not add up.
        std::string bytes = good;
        damage.make(&bytes, model0, header);
        WriteFile(path, bytes);
        Model back;
        std::vector<std::string> warnings;
        EXPECT_EQ(ReadCachedModel(cache, key, &back, &warnings, &why), CacheFound::Damaged) << damage.what;
        EXPECT_NE(why.find(damage.why), std::string::npos) << damage.what << ": " << why;
        // A refused file must not hand over its warnings, even where the head that holds them was
        // read without fault.
        EXPECT_TRUE(warnings.empty()) << damage.what;
        // The removal is what lets the write below answer Written; a file left under that name
        // could be taken for one already present.
        EXPECT_FALSE(std::filesystem::exists(path)) << damage.what << ": removed, to be written anew";
        // Written anew over it, and read.
        ASSERT_EQ(WriteCachedModel(cache, key, model, {"one warning"}, DefaultCacheBound, &why),
                  CacheWritten::Written)
            << damage.what << ": " << why;
        ASSERT_EQ(ReadCachedModel(cache, key, &back, &warnings, &why), CacheFound::Read)
            << damage.what << ": " << why;
        // The same key, model and warnings give the same file to the byte, so nothing in it may
        // depend on when it was written.
        EXPECT_EQ(ReadFile(path), good) << damage.what;
    }

    // Another file's cache under this one's name.
    const CacheKey other = KeyOf(file, {false, DefaultTextureLimit, "", ""});
    // Other options give another key and another name. Copied under the first name this file is
    // sound in itself, and only the key kept inside it can tell that it does not belong there.
    ASSERT_EQ(WriteCachedModel(cache, other, model, {}, DefaultCacheBound, &why), CacheWritten::Written);
    std::filesystem::copy_file(cache + "/" + other.name, path,
                               std::filesystem::copy_options::overwrite_existing);
    Model back;
    std::vector<std::string> warnings;
    EXPECT_EQ(ReadCachedModel(cache, key, &back, &warnings, &why), CacheFound::Damaged);
    EXPECT_NE(why.find("made for another file"), std::string::npos) << why;

    // Not a regular file: a link to a good one, a folder.
    std::filesystem::remove(path);
    std::filesystem::create_symlink(cache + "/" + other.name, path);
    // The link's target is read first under its own name, which shows it to be good: the refusal
    // that follows is due to the link alone.
    EXPECT_EQ(ReadCachedModel(cache, other, &back, &warnings, &why), CacheFound::Read) << why;
    EXPECT_EQ(ReadCachedModel(cache, key, &back, &warnings, &why), CacheFound::Damaged);
    EXPECT_NE(why.find("not a regular file"), std::string::npos) << why;
    // Removing a path that is already gone is no error here, so this holds whether or not the
    // refusal took the link away.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    EXPECT_EQ(ReadCachedModel(cache, key, &back, &warnings, &why), CacheFound::Damaged);
    std::filesystem::remove(path);
    // With nothing under the name the answer is Missing and not Damaged: a model not yet cached is
    // an ordinary case.
    EXPECT_EQ(ReadCachedModel(cache, key, &back, &warnings, &why), CacheFound::Missing);

    // Another user's, sound as it is.
    ASSERT_EQ(WriteCachedModel(cache, key, model, {}, DefaultCacheBound, &why), CacheWritten::Written);
    // Only root can give a file away. This part stands last in the test so that the checks above
    // are still made for other users.
    if (geteuid() != 0) {
        GTEST_SKIP() << "another user's file needs root to be made";
    }
    // The contents stay as they were; from here on only the owner can be the reason for a refusal.
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    struct stat about {};
    EXPECT_EQ(ReadCachedModel(cache, key, &back, &warnings, &why), CacheFound::Damaged);
    EXPECT_NE(why.find("another user's"), std::string::npos) << why;
    // Nor is it taken for another writer's, written just now.
    ASSERT_EQ(WriteCachedModel(cache, key, model, {}, DefaultCacheBound, &why), CacheWritten::Written) << why;
    // Given away again, since the write above made a file of our own. This time it is not read
    // first, so the writer itself meets the other user's file.
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    // Written and not Present: a file of this key that belongs to someone else does not count as
    // already there.
    EXPECT_EQ(WriteCachedModel(cache, key, model, {}, DefaultCacheBound, &why), CacheWritten::Written) << why;
    ASSERT_EQ(stat(path.c_str(), &about), 0);
    // The file under the name now belongs to this process, so the other user's was replaced and
    // not written into.
    EXPECT_EQ(about.st_uid, geteuid());
    EXPECT_EQ(ReadCachedModel(cache, key, &back, &warnings, &why), CacheFound::Read) << why;
}

TEST_F(ModelCacheTest, TheBoundRemovesTheLeastRecentlyUsedFirst) {
    const std::string file = dir + "/model.ply", cache = dir + "/cache";
    WriteFile(file, "ply\n");
    const Model model = Made(Sphere(20, 30, false), true);
    std::vector<CacheKey> keys;
    std::string why;
    // Three keys for one model, their files equally long. Their times are set 100 seconds apart,
    // so the order of use is certain and does not hang on how fast the test runs.
    for (std::uint32_t limit : {100u, 200u, 300u}) {
        keys.push_back(KeyOf(file, {true, limit, "", ""}));
        ASSERT_EQ(WriteCachedModel(cache, keys.back(), model, {}, DefaultCacheBound, &why),
                  CacheWritten::Written);
        SetModified(cache + "/" + keys.back().name, 1700000000 + limit, 0);
    }
    // The size of one file, in which the bounds below are given.
    const std::uint64_t one = std::filesystem::file_size(cache + "/" + keys[0].name);
    auto there = [&](const CacheKey &key) { return std::filesystem::exists(cache + "/" + key.name); };

    // A read is a use: the oldest, read now, is the newest.
    Model back;
    std::vector<std::string> warnings;
    // The read sets the time of the first file to now, later than the times given to the others,
    // so the second becomes the oldest.
    ASSERT_EQ(ReadCachedModel(cache, keys[0], &back, &warnings, &why), CacheFound::Read);
    // Room for two and a half files: of the three one has to go, and the call returns the bytes
    // that remain, two files' worth.
    EXPECT_EQ(BoundCache(cache, 2 * one + one / 2, ""), 2 * one);
    EXPECT_TRUE(there(keys[0]));
    EXPECT_FALSE(there(keys[1])) << "the least recently used goes first";
    EXPECT_TRUE(there(keys[2]));
    EXPECT_TRUE(std::filesystem::exists(cache + "/lock")) << "only cache files are counted and removed";

    // One just written stays, even past the bound, and the others go; so
    // does what a writer killed while it wrote left.
    const std::string stale = cache + "/." + keys[2].name + ".AbC123";
    // The name has the form of a writer's temporary file: a dot, the name of the cache file and a
    // suffix. No writer holds it, so the next write may clear it away.
    WriteFile(stale, "half a file");
    keys.push_back(KeyOf(file, {true, 400, "", ""}));
    // Half a file is less than the new one alone takes. If the bound were applied to it too, a
    // model larger than the bound would be removed as soon as it was written.
    ASSERT_EQ(WriteCachedModel(cache, keys.back(), model, {}, one / 2, &why), CacheWritten::Written);
    EXPECT_FALSE(there(keys[0]));
    EXPECT_FALSE(there(keys[2]));
    EXPECT_TRUE(there(keys[3]));
    EXPECT_FALSE(std::filesystem::exists(stale));
}

// A folder of its own mounted over dir/mount, as root: tmpfs with options.
class MountedCacheTest : public ModelCacheTest {
  protected:
    // Returns false if the mount is refused, as it is without the rights for it. The name is then
    // cleared within the same expression, so that TearDown does not try to unmount what was never
    // mounted.
    bool Mount(const char *options) {
        mounted = dir + "/mount";
        std::filesystem::create_directory(mounted);
        return mount("tmpfs", mounted.c_str(), "tmpfs", 0, options) == 0 || (mounted.clear(), false);
    }
    // Runs after a skipped or failed test as well. The unmounting comes before the base's
    // TearDown, so that the folder is an ordinary one again by then; MNT_DETACH takes it off even
    // if something in it is still open.
    void TearDown() override {
        if (!mounted.empty()) {
            umount2(mounted.c_str(), MNT_DETACH);
        }
        ModelCacheTest::TearDown();
    }
    // The mounted folder, or empty if there is none to unmount.
    std::string mounted;
};

TEST_F(MountedCacheTest, AFullFolderFailsAndLeavesNoFileBehind) {
    if (!Mount("size=256k")) {
        GTEST_SKIP() << "no tmpfs can be mounted here (not root?)";
    }
    // The model's file lies outside the small mount, so only the cache can run out of room.
    const std::string file = dir + "/model.ply";
    WriteFile(file, "ply\n");
    const Model model = Made(Sphere(100, 100, true), true); // a few MiB
    const CacheKey key = KeyOf(file);
    std::string why;
    EXPECT_EQ(WriteCachedModel(mounted + "/cache", key, model, {}, DefaultCacheBound, &why),
              CacheWritten::Failed);
    // The system's own words for a full disk must reach the reason, so that the user can tell what
    // to do.
    EXPECT_NE(why.find("No space left"), std::string::npos) << why;
    std::vector<std::string> left;
    // The half-written file must be gone, or each failed attempt would take more of a disk that is
    // already full. The lock is meant to stay.
    for (const auto &entry : std::filesystem::directory_iterator(mounted + "/cache")) {
        left.push_back(entry.path().filename());
    }
    EXPECT_EQ(left, std::vector<std::string>{"lock"});
}

TEST_F(MountedCacheTest, AReadOnlyFolderFails) {
    if (!Mount("size=256k")) {
        GTEST_SKIP() << "no tmpfs can be mounted here (not root?)";
    }
    // Made while the folder can still be written to; after the remount it would be too late.
    std::filesystem::create_directory(mounted + "/ready");
    // MS_REMOUNT changes the mount that is there instead of laying a second one over it, so the
    // folder made above stays visible and TearDown has one mount to undo.
    ASSERT_EQ(mount("tmpfs", mounted.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=256k"), 0);
    const std::string file = dir + "/model.ply";
    WriteFile(file, "ply\n");
    const Model model = Made(Sphere(10, 10, false), true);
    const CacheKey key = KeyOf(file);
    // A folder to be made, and one that is there.
    for (const std::string &folder : {mounted + "/new/cache", mounted + "/ready"}) {
        std::string why;
        EXPECT_EQ(WriteCachedModel(folder, key, model, {}, DefaultCacheBound, &why), CacheWritten::Failed)
            << folder;
        // Both ways must fail with the system's reason: in the first the folder cannot be made, in
        // the second it is there but nothing can be created in it.
        EXPECT_NE(why.find("Read-only"), std::string::npos) << folder << ": " << why;
    }
    // Not even a lock was left in the folder that was there.
    EXPECT_TRUE(std::filesystem::is_empty(mounted + "/ready"));
}

} // namespace
