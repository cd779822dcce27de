// The wall's kept views and its tour.
#include "wall/views.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "controls/keys.h"
#include "options/options.h"
#include "text/names.h"
#include "tour/tour.h"
#include "view/views_file.h"
#include "wall/wall.h"

namespace {

// The views of the text into the state's slots; names, if given, theirs.
bool TakeViews(const char *file, const std::string &text, ViewState *state, std::string *names,
               std::string *error) {
    // Without --views the file name is null and the text empty, so this return also comes before
    // the message that shows the name.
    if (text.empty()) {
        return true;
    }
    std::vector<KeptView> views;
    std::string wrong;
    if (!ReadViews(text, ViewOf(*state), &views, &wrong)) {
        *error = "--views " + ShownName(file) + ": " + wrong;
        return false;
    }
    for (const KeptView &kept : views) {
        state->slots[kept.slot - 1] = kept.view;
        // Slots count from 1, bits and indexes from 0: keeping slot 3 when kept is 1 sets bit 2
        // (value 4), and kept becomes 5.
        state->kept = static_cast<std::uint8_t>(state->kept | 1u << (kept.slot - 1));
        if (names != nullptr) {
            names[kept.slot - 1] = kept.name;
        }
    }
    return true;
}

bool TakeTour(const char *file, const std::string &text, const ViewState &state, Tour *tour,
              std::string *error) {
    std::string wrong;
    // The tour is read with the state's slots and kept bits at hand, so TakeViews must have filled
    // the same state first.
    if (!ReadTour(text, ViewOf(state), state.slots, state.kept, tour, &wrong)) {
        *error = "--tour " + ShownName(file) + ": " + wrong;
        return false;
    }
    return true;
}

// The views' file written anew: beside it under a name of its own, then
// renamed over it, so that it is never seen half written. False, and why.
bool WriteViews(const std::string &file, const ViewState &state, const std::string *names, bool room,
                std::string *error) {
    std::vector<KeptView> views;
    for (int slot = 1; slot <= ViewSlots; ++slot) {
        if ((state.kept >> (slot - 1) & 1) != 0) {
            views.push_back({slot, names[slot - 1], state.slots[slot - 1]});
        }
    }
    const std::string text = ViewsText(views, room);
    // The same folder means the same file system, without which rename would fail. mkstemp
    // replaces the six X's in place, so temporary then holds the real name.
    std::string temporary = file + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    std::size_t written = 0;
    // write may take less than it is offered: the loop goes on from written, and tries again if a
    // signal interrupted it.
    while (written < text.size()) {
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    const int saved = errno;
    // (mkstemp makes it 0600; the file is the user's as any other they save.)
    const mode_t mask = umask(0);
    // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives the
    // file 0666 & ~022 = 0644.
    umask(mask);
    // fsync comes before the rename, so that the name does not come to stand for contents not yet
    // on the disk.
    const bool fine = written == text.size() && fchmod(fd, 0666 & ~mask) == 0 && fsync(fd) == 0;
    // For a text cut short the reason is the write's, kept before later calls could change errno;
    // for a whole one it is that of fchmod or fsync.
    const int why = written == text.size() ? errno : (saved != 0 ? saved : ENOSPC);
    // close stands first so that it runs whatever failed before; rename runs only if all went
    // well. Otherwise the temporary file is removed and the old views' file stays as it was.
    if (close(fd) != 0 || !fine || std::rename(temporary.c_str(), file.c_str()) != 0) {
        *error = std::strerror(fine ? errno : why);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

void SaveViews(WallContext *wall, const ViewState &state) {
    ViewBook &book = wall->views;
    if (book.file.empty()) {
        return;
    }
    std::string error;
    if (WriteViews(book.file, state, book.names, wall->setup.room != nullptr, &error)) {
        // A success arms the warning again: of two failures, a success and a failure, the first
        // and the last are reported.
        book.warned = false;
    } else if (!book.warned) {
        std::fprintf(stderr, "%s: warning: cannot write the views to %s: %s; they are kept until the wall ends\n",
                     wall->setup.program, ShownName(book.file).c_str(), error.c_str());
        book.warned = true;
    }
}

} // namespace

bool ReadViewsAndTour(const Options &options, std::string *views, std::string *tour, std::string *error) {
    views->clear();
    tour->clear();
    if (options.views != nullptr && !ReadOptionFile("--views", options.views, views, error, true)) {
        return false;
    }
    if (options.tour != nullptr && !ReadOptionFile("--tour", options.tour, tour, error)) {
        return false;
    }
    // Their fields checked against the start the wall has without a model:
    // what is wrong is so whatever the model is.
    ViewState state;
    Tour checked;
    // A trial: state and checked are thrown away, and the names are not asked for. The views go
    // first because the tour is checked against the slots they fill.
    return TakeViews(options.views, *views, &state, nullptr, error) &&
           (options.tour == nullptr || TakeTour(options.tour, *tour, state, &checked, error));
}

bool TakeViewsAndTour(WallContext *wall, const Options &options, const std::string &views, const std::string &tour,
                      std::string *error) {
    PassState &pass = wall->pass;
    // The work is done on a copy; the pass is written only once both texts have been taken, so a
    // wrong file leaves it as it was.
    ViewState start = pass.setting.start;
    const bool speaks = SpeaksForWall(wall->setup);
    if (!TakeViews(options.views, views, &start, speaks ? wall->views.names : nullptr, error)) {
        return false;
    }
    if (options.tour != nullptr) {
        auto taken = std::make_shared<Tour>();
        if (!TakeTour(options.tour, tour, start, taken.get(), error)) {
            return false;
        }
        start = WithView(start, TourAt(*taken, 0), taken->fields);
        start.tour.playing = true;
        start.tour.origin = start.time;
        // Moved last, since the lines above still read the tour through taken.
        pass.setting.tour = std::move(taken);
    }
    pass.setting.start = start;
    pass.setting.tracked = options.track != nullptr;
    pass.state = start;
    if (speaks && options.views != nullptr) {
        wall->views.file = options.views;
        // Empty text means a file that is missing or empty. Writing it now brings the warning at
        // the start, not at the first keep, if it cannot be written.
        if (views.empty()) {
            SaveViews(wall, start);
        }
    }
    return true;
}

void NamesComing(WallContext *wall, const std::vector<SlotName> &names) {
    ViewBook &book = wall->views;
    for (const SlotName &given : names) {
        if (given.slot >= 1 && given.slot <= ViewSlots) {
            book.coming[given.slot - 1] = given.name;
            book.named[given.slot - 1] = true;
        }
    }
}

void AfterViews(WallContext *wall, const Events &events, const ViewState &before, const ViewState &after) {
    ViewBook &book = wall->views;
    // The events are replayed in their order on a copy of the bits held before the step: Keep 2
    // then Go 2 in one pass says nothing, Go 2 then Keep 2 reports an empty slot.
    unsigned kept = before.kept;
    bool changed = false;
    for (const Event &event : events) {
        // Events after an Escape are not looked at; a keep before it is still written below.
        if (event.kind == EventKind::Key && event.key == Escape) {
            break;
        }
        const int slot = event.key;
        if (slot < 1 || slot > ViewSlots) {
            continue;
        }
        if (event.kind == EventKind::Keep) {
            kept |= 1u << (slot - 1);
            // A keep for which no name came leaves the slot its old name. The flag is cleared so
            // that a name serves one keep.
            if (book.named[slot - 1]) {
                book.names[slot - 1] = book.coming[slot - 1];
                book.named[slot - 1] = false;
            }
            changed = true;
        } else if (event.kind == EventKind::Go && (kept >> (slot - 1) & 1) == 0) {
            std::fprintf(stderr, "%s: no view is kept in slot %d (Shift+F%d keeps one)\n", wall->setup.program,
                         slot, slot);
        }
    }
    // One write for the pass, however many keeps it had, with the views as they are after the
    // step.
    if (changed) {
        SaveViews(wall, after);
    }
}
