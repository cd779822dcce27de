// The carrier of the single process, which holds every tile: every call is local.
#pragma once

#include "carrier/carrier.h"

class LocalCarrier : public Carrier {
public:
    explicit LocalCarrier(int tiles) : tiles_(tiles) {}

    // Every pending event is the pass's (there is no report to fill); every
    // tile's health is the process's.
    void Exchange(Events *pending, const PassWord &word, PassReports *reports) override;
    void FromFirst(void *, std::size_t) override {}
    void ToFirst(std::vector<unsigned char> *mine, const std::vector<std::size_t> &byTile,
                 std::vector<unsigned char> *all) override;
    bool MovesBytes() const override { return false; }
    [[noreturn]] void Abort(int status) override;
    using Carrier::FromFirst;

private:
    int tiles_;
};
