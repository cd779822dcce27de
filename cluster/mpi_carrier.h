// The carrier of the cluster: one MPI process (rank r) per tile, tile r + 1,
// every verb a message between them. The exchange is the swap lock: each
// process's report (cluster/reports.h) to every other, straight to each or
// through MPI's allgather. A state drawn that differs from tile 1's ends
// every process at once, said by tile 1's.
#pragma once

#include <string>
#include <vector>

#include "carrier/carrier.h"

// How the tiles exchange their reports each pass: each sends its own straight
// to every other (one one-way trip, the least there is, but p - 1 sends per
// process), or through MPI's allgather (about log2 p trips one after the
// other, with fewer sends). The wall exchanges directly; the benchmark
// measures both.
enum class ReportExchange { Direct, Gathered };
extern ReportExchange Exchanging;

class MpiCarrier : public Carrier {
public:
    // MPI has started; hosts: every tile's, in tile order.
    MpiCarrier(int rank, int tiles, std::vector<std::string> hosts);

    void Exchange(Events *pending, const PassWord &word, PassReports *reports) override;
    void FromFirst(void *data, std::size_t bytes) override;
    void ToFirst(std::vector<unsigned char> *mine, const std::vector<std::size_t> &byTile,
                 std::vector<unsigned char> *all) override;
    bool MovesBytes() const override { return true; }
    void Allow(unsigned extraSeconds, const char *what) override;
    void AllowPass() override;
    [[noreturn]] void Abort(int status) override;
    using Carrier::FromFirst;

    // Whether the exchange waits for the other processes at all: false
    // only to measure what the lock costs (this process's events alone).
    bool lock = true;

private:
    int rank_, tiles_;
    std::vector<std::string> hosts_;
};
