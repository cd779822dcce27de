// The tour: read with the files' checks (text/json_file.h), and played by
// walking its stops' times.
#include "tour/tour.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "text/json_file.h"
#include "view/view_json.h"
#include "view/view_state.h"

using nlohmann::json;

namespace {

// With MostSeconds, this keeps a tour's total small: 10000 stops with a day's move and a day's
// hold each come to 1.728e12 ms, which a long long holds and a double still holds exactly when
// TourAt converts it.
const std::size_t MostStops = 10000;
const double MostSeconds = 86400; // a move or a hold of a day, at most

class TourReader : public JsonReader {
  public:
    using JsonReader::JsonReader;

    // Seconds, as whole milliseconds.
    bool Time(const json &value, const std::string &path, long long *ms) {
        double s = 0;
        if (!Number(value, &s)) {
            return Fail(path, "not a number");
        }
        if (s < 0) {
            return Fail(path, "must not be negative");
        }
        // With this bound and the one above, the rounding to a long long cannot overflow. The
        // rounding is to the nearest millisecond, so 0.0004 s becomes 0, the same as a time left
        // out.
        if (s > MostSeconds) {
            return Fail(path, "more than a day (86400 seconds)");
        }
        *ms = std::llround(s * 1000);
        return true;
    }

    // A stop, its view's left out fields the previous one's; which fields
    // it names into given.
    bool Stop(const json &stop, const std::string &path, const SavedView &previous, const SavedView *slots,
              std::uint8_t kept, TourStop *out, unsigned *given) {
        if (!stop.is_object()) {
            return Fail(path, "not an object");
        }
        if (!Known(stop, path, {"view", "slot", "move", "hold"})) {
            return false;
        }
        // The two are equal when both are there or neither is, so just one of them has to be
        // given.
        if (stop.contains("view") == stop.contains("slot")) {
            return Fail(path, stop.contains("view") ? "both a view and a slot" : "neither a view nor a slot");
        }
        *given = 0;
        if (stop.contains("slot")) {
            int slot = 0;
            if (!Whole(stop["slot"], 1, ViewSlots, &slot)) {
                return Fail(MemberPath(path, "slot"), "not a whole number from 1 to " + std::to_string(ViewSlots));
            }
            // Bit slot - 1 stands for the slot: with kept 5 (binary 101) slots 1 and 3 pass and
            // slot 2 is refused. Whole's range of 1 to ViewSlots comes first, as the shift and the
            // index below both need slot to be at least 1.
            if (!(kept >> (slot - 1) & 1)) {
                return Fail(MemberPath(path, "slot"), "slot " + std::to_string(slot) + " holds no view");
            }
            // The kept view replaces every field, nothing being taken from the previous stop.
            // given stays 0 here, so File looks for the slot itself when it collects the tour's
            // fields.
            out->view = slots[slot - 1];
        } else {
            // The copy has to come before ReadView, which then writes the fields that the stop
            // names over it.
            out->view = previous;
            if (!ReadView(stop["view"], MemberPath(path, "view"), &out->view, given, error_)) {
                return false;
            }
        }
        // A time left out keeps TourStop's 0: no move is a jump to the view, no hold goes straight
        // on to the next move. A fault in move is told before one in hold.
        return (!stop.contains("move") || Time(stop["move"], MemberPath(path, "move"), &out->moveMs)) &&
               (!stop.contains("hold") || Time(stop["hold"], MemberPath(path, "hold"), &out->holdMs));
    }

    bool File(const json &file, const SavedView &start, const SavedView *slots, std::uint8_t kept, Tour *tour) {
        if (!file.is_object()) {
            return Fail("", "not a JSON object");
        }
        if (!Known(file, "", {"loop", "stops"})) {
            return false;
        }
        if (file.contains("loop")) {
            if (!file["loop"].is_boolean()) {
                return Fail("loop", "not true or false");
            }
            tour->loop = file["loop"].get<bool>();
        }
        const json *list = List(file, "stops", true, MostStops);
        if (!list) {
            return false;
        }
        const json &stops = *list;
        for (std::size_t k = 0; k < stops.size(); ++k) {
            TourStop stop;
            unsigned given = 0;
            // The previous view is a reference into tour->stops, so each stop is read into a local
            // one and appended only after Stop has returned: appending may move the vector's
            // elements. The first stop has none before it and takes start.
            if (!Stop(stops[k], ItemPath("stops", k), k ? tour->stops.back().view : start, slots, kept, &stop,
                      &given)) {
                return false;
            }
            // A kept view holds the animation's angles of its picture; the
            // head, a tracker's as a rule, only where a stop names it.
            if (stops[k].contains("slot") || (given & FieldRotation)) {
                // One stop is enough: the field is then set for the whole tour, also during stops
                // that do not name it, whose views carry the previous stop's value.
                tour->fields |= FieldRotation;
            }
            if (given & FieldHead) {
                tour->fields |= FieldHead;
            }
            tour->stops.push_back(stop);
        }
        return true;
    }
};

} // namespace

bool ReadTour(const std::string &text, const SavedView &start, const SavedView *slots, std::uint8_t kept,
              Tour *tour, std::string *error) {
    json file;
    // Filled apart from *tour, which a fault in a late stop therefore leaves as it was.
    Tour read;
    if (!ParseJsonFile(text, &file, error) || !TourReader(error).File(file, start, slots, kept, &read)) {
        return false;
    }
    *tour = std::move(read);
    return true;
}

long long TourLengthMs(const Tour &tour, bool once) {
    long long ms = 0;
    for (std::size_t k = 0; k < tour.stops.size(); ++k) {
        // With a first stop of move 3000 and hold 1000 and a second of move 2000 and hold 500,
        // once gives 1000 + 2500 = 3500 and a loop's round 6500.
        ms += (k > 0 || !once ? tour.stops[k].moveMs : 0) + tour.stops[k].holdMs;
    }
    return ms;
}

SavedView TourAt(const Tour &tour, double ms) {
    const std::vector<TourStop> &stops = tour.stops;
    if (stops.empty()) {
        return SavedView();
    }
    // Written as a negation so that a time that is not a number is caught here along with the
    // negative ones.
    if (!(ms >= 0)) {
        return stops[0].view;
    }
    if (tour.loop) {
        const long long round = TourLengthMs(tour, false);
        // All moves and holds are 0; fmod by 0 would give no number.
        if (round == 0) {
            return stops[0].view;
        }
        // For a round of 6500 ms, 7500 becomes 1000, so the search below stays within one round
        // however long the tour has played.
        ms = std::fmod(ms, static_cast<double>(round));
    } else if (ms >= static_cast<double>(TourLengthMs(tour, true))) {
        return stops.back().view;
    }
    // The first stop's hold, then each later stop's move and hold, then on a
    // loop the move back to the first.
    const std::size_t n = stops.size();
    // From here on t is the time left after the parts already passed, and it is never negative
    // once the first hold is over.
    double t = ms - static_cast<double>(stops[0].holdMs);
    if (t < 0) {
        return stops[0].view;
    }
    // Only a loop goes on to k == n, where k % n is 0: the move from the last stop back to the
    // first. A loop of one stop moves from that stop to itself.
    for (std::size_t k = 1; k < n || (tour.loop && k == n); ++k) {
        const TourStop &to = stops[k % n];
        const double move = static_cast<double>(to.moveMs);
        // Strictly less, so a move of 0 is skipped and the division never has a zero below it.
        // With a first hold of 1000 and a move of 2000, ms 2000 leaves t at 1000 and gives
        // Ease(0.5).
        if (t < move) {
            return Between(stops[k - 1].view, to.view, Ease(t / move));
        }
        t -= move;
        // The first stop's hold was taken off before the loop and must not count again at the end
        // of the round.
        if (k == n) {
            break;
        }
        if (t < static_cast<double>(to.holdMs)) {
            return to.view;
        }
        t -= static_cast<double>(to.holdMs);
    }
    // (Only the rounding of ms's fraction gets here.)
    return tour.loop ? stops[0].view : stops.back().view;
}
