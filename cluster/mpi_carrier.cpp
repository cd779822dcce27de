// The cluster's carrier, over MPI.
#include "cluster/mpi_carrier.h"

#include <mpi.h>
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "cluster/reports.h"
#include "cluster/watchdog.h"
#include "tiles/tiles.h"

// Carries the wall's data between its processes over MPI. With the lock on, Exchange takes this
// tile's report, swaps it with the others', ends the process if the digests differ, and joins the
// events in tile order. FromFirst and ToFirst move bytes from and to rank 0. Every process must
// make these calls in the same order and hold the same value in Exchanging, or the messages do not
// match.
ReportExchange Exchanging = ReportExchange::Direct;

namespace {

// Sends this tile's report to every other tile and receives theirs: straight
// to each, or through MPI's allgather.
void Swap(const TileReport &mine, TileReport reports[], int tiles, int rank) {
    // Two requests per other tile at most: six tiles take 5 receives and 5 sends, the allgather a
    // single one.
    static MPI_Request requests[2 * MaxTiles];
    int count = 0;
    if (Exchanging == ReportExchange::Gathered) {
        MPI_Iallgather(&mine, sizeof(TileReport), MPI_BYTE, reports, sizeof(TileReport), MPI_BYTE,
                       MPI_COMM_WORLD, &requests[count++]);
    } else {
        for (int q = 0; q < tiles; ++q) {
            if (q != rank) {
                // Each report lands in its sender's slot, so the array is in tile order whatever
                // order the messages arrive in.
                MPI_Irecv(&reports[q], sizeof(TileReport), MPI_BYTE, q, 0, MPI_COMM_WORLD,
                          &requests[count++]);
            }
        }
        for (int q = 0; q < tiles; ++q) {
            if (q != rank) {
                MPI_Isend(&mine, sizeof(TileReport), MPI_BYTE, q, 0, MPI_COMM_WORLD, &requests[count++]);
            }
        }
        reports[rank] = mine;
    }
    // The wait yields the processor between looks: MPI's own blocking wait
    // spins, which takes cores from the tiles still drawing when several
    // tiles share a machine (the benchmark of six processes on one host).
    int done = 0;
    for (;;) {
        // Sets done only when all requests have completed. Until then MPI still uses both buffers,
        // so mine must stay unchanged and Swap must not return.
        MPI_Testall(count, requests, &done, MPI_STATUSES_IGNORE);
        if (done) {
            break;
        }
        sched_yield();
    }
}

} // namespace

MpiCarrier::MpiCarrier(int rank, int tiles, std::vector<std::string> hosts)
    : rank_(rank), tiles_(tiles), hosts_(std::move(hosts)) {}

void MpiCarrier::Exchange(Events *pending, const PassWord &word, PassReports *reports) {
    static TileReport all[MaxTiles];
    const TileReport mine = TakeReport(pending, word.digest, word.health, word.made);
    if (!lock) {
        // This process alone: its own events, no lock.
        JoinReports(&mine, 1, &reports->events);
        reports->healths.assign(1, word.health);
        reports->allMade = word.made;
        return;
    }
    Swap(mine, all, tiles_, rank_);
    reports->healths.clear();
    // Only rank 0 gets every tile's health; elsewhere the list stays empty.
    if (rank_ == 0) {
        for (int q = 0; q < tiles_; ++q) {
            reports->healths.push_back(all[q].health);
        }
    }
    // All processes compare the same reports and reach the same verdict, so they all get to
    // MPI_Finalize together.
    const std::string differ = DifferentStates(all, tiles_, hosts_);
    if (!differ.empty()) {
        if (rank_ == 0) {
            std::fprintf(stderr, "tilewall_cluster: in pass %ld %s; stopping\n", word.pass, differ.c_str());
        }
        MPI_Finalize();
        std::exit(1);
    }
    JoinReports(all, tiles_, &reports->events);
    reports->allMade = AllMade(all, tiles_);
}

void MpiCarrier::FromFirst(void *data, std::size_t bytes) {
    // In pieces that an int counts.
    char *p = static_cast<char *>(data);
    for (std::size_t done = 0; done < bytes;) {
        // With 2.5 GiB the pieces are 1, 1 and 0.5 GiB. The number of broadcasts follows from
        // bytes, which must therefore be equal in every process.
        const int piece = static_cast<int>(std::min<std::size_t>(bytes - done, 1 << 30));
        MPI_Bcast(p + done, piece, MPI_BYTE, 0, MPI_COMM_WORLD);
        done += static_cast<std::size_t>(piece);
    }
}

void MpiCarrier::ToFirst(std::vector<unsigned char> *mine, const std::vector<std::size_t> &byTile,
                         std::vector<unsigned char> *all) {
    // MPI reads counts and offsets at the root alone. Sizes 3, 0 and 5 give offsets 0, 3 and 3 and
    // a total of 8; each must equal the size of that tile's mine.
    std::vector<int> counts(rank_ == 0 ? tiles_ : 0), offsets(rank_ == 0 ? tiles_ : 0);
    if (rank_ == 0) {
        int total = 0;
        for (int q = 0; q < tiles_; ++q) {
            counts[q] = static_cast<int>(byTile[static_cast<std::size_t>(q)]);
            offsets[q] = total;
            total += counts[q];
        }
        all->resize(static_cast<std::size_t>(total));
    } else {
        all->clear();
    }
    MPI_Gatherv(mine->data(), static_cast<int>(mine->size()), MPI_BYTE, all->data(), counts.data(),
                offsets.data(), MPI_BYTE, 0, MPI_COMM_WORLD);
}

void MpiCarrier::Allow(unsigned extraSeconds, const char *what) {
    Watchdog(StartLimit + extraSeconds, what, rank_);
}

void MpiCarrier::AllowPass() {
    Watchdog(PassLimit, "no pass completed", rank_);
}

void MpiCarrier::Abort(int status) {
    MPI_Abort(MPI_COMM_WORLD, status);
    // Keeps the noreturn promise should MPI_Abort return, and runs no destructors or exit
    // handlers.
    std::_Exit(status);
}
