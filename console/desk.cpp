// The desk between the pass and the console's server.
#include "console/desk.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <utility>

#include "model/import.h"
#include "model/model_cache.h"
#include "text/names.h"

namespace {

const double LiveEvery = 1.0 / 6;  // seconds between live pictures while a page looks
const double LiveKeptFor = 1.5;    // seconds that one ask keeps them coming
const std::size_t MostEvents = 24; // of the console's in one pass, so they fit one report

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

Desk::Desk(double detail, std::uint32_t textureLimit, Up up, CacheUse cache)
    : detail_(detail), textureLimit_(textureLimit), up_(up), cache_(std::move(cache)) {}

// The thread that Load starts writes to this desk, so it is joined here, before the members go.
// stop_ is set first: ReadModel and MakeModelLevels are given its address, and without it the join
// would last as long as the rest of the load.
Desk::~Desk() {
    stop_ = true;
    if (reader_.joinable()) {
        reader_.join();
    }
}

void Desk::Queue(Events events, std::function<void(const WallNow &)> applied, std::vector<SlotName> names) {
    std::lock_guard<std::mutex> hold(lock_);
    queued_.push_back({std::move(events), std::move(applied), std::move(names)});
}

void Desk::AskPicture(std::function<void(std::shared_ptr<const std::string>, const std::string &)> done) {
    std::lock_guard<std::mutex> hold(lock_);
    pictureAsked_.push_back(std::move(done));
}

void Desk::AskLive(long after, std::function<void(const LiveFrame &)> ready) {
    LiveFrame frame;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Set before the look at live_, so that an ask answered at once prolongs the pictures as
        // much as one that has to wait.
        liveWantedUntil_ = SteadySeconds() + LiveKeptFor;
        // The first picture is number 1, so an ask with after 0 waits for it. With picture 7 at
        // hand, after 6 is answered now and after 7 waits for GiveLive.
        if (live_.number <= after) {
            liveAsked_.emplace_back(after, std::move(ready));
            return;
        }
        frame = live_;
    }
    // Called with the lock released, since ready may come back to the desk and lock_ is not
    // recursive. This answer is given on the thread that asked.
    ready(frame);
}

LiveFrame Desk::Live() {
    std::lock_guard<std::mutex> hold(lock_);
    return live_;
}

WallNow Desk::Now() {
    std::lock_guard<std::mutex> hold(lock_);
    return now_;
}

bool Desk::Load(const std::string &folder, const std::string &name, Up up) {
    std::thread ended;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // A model that is read but not yet taken refuses a load too: the new thread could
        // otherwise write over model_ before TakeModel has handed it on.
        if (reading_ || read_) {
            return false;
        }
        ended = std::move(reader_); // the thread of the latest load, past its last look at the desk
        reading_ = true;
        models_ = {name, "", {}};
        // The earlier thread was moved out first, because assigning to a std::thread that is still
        // joinable ends the program. The new one may run at once, but its last step waits for the
        // lock held here.
        reader_ = std::thread([this, folder, name, up] {
            Mesh mesh;
            std::string error;
            std::vector<std::string> warnings, said;
            const std::string shown = ShownName(folder + "/" + name);
            // The cache first: the file opened as the reading opens it, so
            // that its key is of the very file the reading would read.
            CachedLoad cache;
            cache.use = cache_;
            Model model;
            bool cached = false;
            if (!cache_.folder.empty()) {
                std::string why;
                const int fd = OpenModelFile(name.c_str(), folder.c_str(), &why);
                cached =
                    fd >= 0 && cache.Find(fd, {detail_ > 0, textureLimit_, cache_.build, ImporterStamp()},
                                          shown, &model, &warnings, &said);
                if (fd >= 0) {
                    close(fd);
                }
            }
            const bool read = cached || ReadModel(name.c_str(), &mesh, &error, nullptr, &stop_, &warnings,
                                                  folder.c_str(), textureLimit_);
            // Made here, not in the pass, which would stand still while it is.
            if (cached) {
                // The key given to Find holds neither up nor the exact detail, only whether detail
                // is above 0, so both are set afresh on a model from the cache.
                model.up = up;
                if (!model.levels.nodes.empty()) {
                    model.detail = detail_;
                }
            } else if (read) {
                model = MakeModel(std::move(mesh));
                model.up = up;
                // A failure while stop_ is set says nothing of the model's size, so it gives no
                // warning.
                if (detail_ > 0 && !MakeModelLevels(&model, detail_, nullptr, &stop_) && !stop_) {
                    warnings.push_back(shown + ": no levels of detail (too large for them): drawn in full");
                }
                // A stop may have cut the levels short, and such a model must not be kept for
                // later loads.
                if (!stop_) {
                    cache.Keep(model, warnings, &said);
                }
            }
            for (const std::string &line : said) {
                std::fprintf(stderr, "%s: warning: %s\n", program_invocation_short_name, line.c_str());
            }
            // One hold of the lock clears reading_ and sets read_, so after a good read Load never
            // finds both false before the model is taken. The guard is the last local declared, so
            // the lock is released before the mesh and the others are freed.
            std::lock_guard<std::mutex> done(lock_);
            reading_ = false;
            models_.loading.clear();
            models_.warnings = std::move(warnings);
            if (read) {
                model_ = std::move(model);
                readName_ = name;
                read_ = true;
            } else {
                models_.error = error;
            }
        });
    }
    // Joined outside the lock, which the pass takes too: the thread may still
    // be freeing what it read.
    if (ended.joinable()) {
        ended.join();
    }
    return true;
}

// The callbacks are swapped into locals that outlive the lock, so they are destroyed uncalled once
// it is released. Requests still queued lose their events as well; those already taken lose only
// their answer.
void Desk::Forget() {
    std::vector<Request> queued, taken;
    decltype(pictureAsked_) asked, picturesTaken;
    decltype(liveAsked_) live;
    {
        std::lock_guard<std::mutex> hold(lock_);
        queued.swap(queued_);
        taken.swap(taken_);
        asked.swap(pictureAsked_);
        picturesTaken.swap(pictureTaken_);
        live.swap(liveAsked_);
    }
}

ModelsNow Desk::Models() {
    std::lock_guard<std::mutex> hold(lock_);
    return models_;
}

void Desk::TakeEvents(Events *pending, double now, std::vector<SlotName> *names) {
    Events events;
    {
        std::lock_guard<std::mutex> hold(lock_);
        std::size_t count = 0;
        std::size_t k = 0;
        // Requests are never split. With requests of 10, 12 and 5 events, the first two go (22)
        // and the third, which would make 27, waits for the next pass. The first goes whatever its
        // size, or one of more than 24 would block the queue for good.
        for (; k < queued_.size() && (k == 0 || count + queued_[k].events.size() <= MostEvents); ++k) {
            count += queued_[k].events.size();
            events.insert(events.end(), queued_[k].events.begin(), queued_[k].events.end());
            if (names != nullptr) {
                names->insert(names->end(), std::make_move_iterator(queued_[k].names.begin()),
                              std::make_move_iterator(queued_[k].names.end()));
            }
            taken_.push_back(std::move(queued_[k]));
        }
        queued_.erase(queued_.begin(), queued_.begin() + static_cast<long>(k));
        // One picture is under way at a time and serves all who had asked by then; later asks wait
        // in pictureAsked_ until PictureTaken has emptied the other list.
        if (!pictureAsked_.empty() && pictureTaken_.empty()) {
            Event picture{EventKind::Picture};
            picture.picture = PictureFor::Console;
            events.push_back(picture);
            pictureTaken_.swap(pictureAsked_);
        }
        // (A pass that took one but ended before giving it leaves none due.)
        const bool given = !liveTaken_ || now - liveTakenAt_ > 1.0;
        // The start value of liveTakenAt_ lies far in the past, so the first ask is due at once.
        // The caller's now must be of the same clock as SteadySeconds, which set liveWantedUntil_.
        if (given && now < liveWantedUntil_ && now - liveTakenAt_ >= LiveEvery) {
            events.push_back(Plain(EventKind::Live));
            liveTaken_ = true;
            liveTakenAt_ = now;
        }
        // Repeated in each pass until TakeModel clears read_.
        if (read_) {
            events.push_back(Plain(EventKind::Model));
        }
    }
    pending->insert(pending->begin(), events.begin(), events.end());
}

void Desk::Published(WallNow now) {
    std::vector<Request> answered;
    {
        std::lock_guard<std::mutex> hold(lock_);
        now_ = std::move(now);
        // Takes every request since the last call, so one whose pass ended without publishing is
        // answered by the next that does.
        answered.swap(taken_);
    }
    for (const Request &request : answered) {
        if (request.applied) {
            request.applied(now_);
        }
    }
}

void Desk::PictureTaken(bool taken, std::string png, const std::string &error) {
    std::shared_ptr<const std::string> picture;
    // The bytes are moved once into a shared string, so that all who asked hold the same copy.
    if (taken) {
        picture = std::make_shared<const std::string>(std::move(png));
    }
    std::vector<std::function<void(std::shared_ptr<const std::string>, const std::string &)>> done;
    {
        std::lock_guard<std::mutex> hold(lock_);
        done.swap(pictureTaken_);
    }
    for (auto &tell : done) {
        tell(picture, picture ? std::string() : error);
    }
}

void Desk::GiveLive(int width, int height, std::vector<unsigned char> rgb) {
    std::vector<std::pair<long, std::function<void(const LiveFrame &)>>> ready, waiting;
    LiveFrame frame;
    {
        std::lock_guard<std::mutex> hold(lock_);
        liveTaken_ = false;
        live_ = {live_.number + 1, width, height,
                 std::make_shared<const std::vector<unsigned char>>(std::move(rgb))};
        frame = live_;
        // Those that asked for one newer than this one wait on.
        for (auto &asked : liveAsked_) {
            (asked.first < frame.number ? ready : waiting).push_back(std::move(asked));
        }
        liveAsked_.swap(waiting);
    }
    for (auto &asked : ready) {
        asked.second(frame);
    }
}

bool Desk::TakeModel(Model *model, std::string *name) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!read_) {
        return false;
    }
    *model = std::move(model_);
    // A moved-from model is in no known state, so a fresh one takes its place.
    model_ = Model();
    *name = readName_;
    // This also lets Load accept the next model.
    read_ = false;
    return true;
}
