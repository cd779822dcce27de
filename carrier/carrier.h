// What crosses between the processes of the wall, whatever carries it: the
// single process holds every tile, and every call is local; the cluster's
// processes hold one tile each and carry it over MPI (cluster/). Its verbs are
// few: the pass's reports exchanged, bytes broadcast from tile 1's process,
// bytes gathered to it. Whatever the wall shares (the model, its pictures,
// the tiles' health) is written once, over these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "carrier/health.h"
#include "view/view_state.h"

// What a process says of its pass beside its events: which pass, the digest
// of the state it drew, how it is doing, and whether it has made the coming
// model's textures.
struct PassWord {
    long pass = 0;
    std::uint64_t digest = 0;
    TileHealth health;
    bool made = false;
};

// What every process holds after the exchange: every tile's events in tile
// order, every tile's health (in tile 1's process), and whether every process
// has made the coming model's textures.
struct PassReports {
    Events events;
    std::vector<TileHealth> healths;
    bool allMade = false;
};

class Carrier {
public:
    virtual ~Carrier() = default;

    // The exchange of a pass: this process's events taken out of pending (as
    // many as a report holds; the rest wait for the next pass) with its word,
    // and every process's joined. Every process takes part in every pass.
    virtual void Exchange(Events *pending, const PassWord &word, PassReports *reports) = 0;
    // The bytes from tile 1's process to every other, in place: tile 1's are
    // sent, the others' overwritten. Every process calls it with the same size.
    virtual void FromFirst(void *data, std::size_t bytes) = 0;
    // Every tile's bytes to tile 1's process, in tile order: mine holds this
    // process's tiles' in tile order (and may be left empty), byTile every
    // tile's count (the same in every process); tile 1's process gets all
    // of them in all.
    virtual void ToFirst(std::vector<unsigned char> *mine, const std::vector<std::size_t> &byTile,
                         std::vector<unsigned char> *all) = 0;
    // Whether bytes move at all: false when every tile is this process's, so
    // that what is here already need not arrive.
    virtual bool MovesBytes() const = 0;
    // The cluster stops a process that waits too long for the others; what
    // follows (a model handed on) may take extra seconds beyond the start's
    // limit, waiting for what; AllowPass goes back to a pass's limit.
    virtual void Allow(unsigned extraSeconds, const char *what) {
        (void)extraSeconds;
        (void)what;
    }
    virtual void AllowPass() {}
    // Ends every process of the wall at once, with the status: for what
    // cannot be, and where the toolkit cannot go on.
    [[noreturn]] virtual void Abort(int status) = 0;

    // The same verbs for whole values.
    template <typename T> void FromFirstValue(T *value) { FromFirst(value, sizeof *value); }
    void FromFirst(std::string *text);
};
