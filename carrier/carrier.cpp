// The carriers' shared verbs, and the single process's carrier.
#include "carrier/carrier.h"
#include "carrier/local.h"

#include <unistd.h>

void Carrier::FromFirst(std::string *text) {
    // The length travels first, because FromFirst needs the same byte count in every process;
    // receivers resize to it before the text arrives.
    std::uint64_t size = text->size();
    FromFirstValue(&size);
    text->resize(static_cast<std::size_t>(size));
    FromFirst(text->data(), text->size());
}

void LocalCarrier::Exchange(Events *pending, const PassWord &word, PassReports *reports) {
    reports->events.swap(*pending);
    // The swap left the previous pass's events in pending; uncleared, they would be reported
    // again.
    pending->clear();
    reports->healths.assign(static_cast<std::size_t>(tiles_), word.health);
    reports->allMade = word.made;
}

void LocalCarrier::ToFirst(std::vector<unsigned char> *mine, const std::vector<std::size_t> &,
                           std::vector<unsigned char> *all) {
    all->swap(*mine);
}

void LocalCarrier::Abort(int status) {
    // Exits without running atexit handlers or static destructors, or flushing stdio.
    _exit(status);
}
