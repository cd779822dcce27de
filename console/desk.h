// The console's desk: what passes between the wall's pass, on the main
// thread, and the console's server, on a thread of its own. The server leaves
// requests here and the pass takes them at its start, as events of the pass;
// the pass leaves here what it did (its state, its picture, the tiles'
// health) and the server answers from that. Neither ever waits on the other
// for longer than a copy under the desk's lock: a client that is slow, or
// stuck, never slows the pass.
//
// The callbacks handed in by the server are called on the main thread, by
// the pass; they must only hand their work back to the server's own thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/model.h"
#include "model/model_cache.h"
#include "view/view_state.h"

// One tile's health, as the console's table shows it.
struct TileLine {
    int tile = 0;
    std::string host;
    double passRate = 0;   // passes per second, over the last second
    double lockShare = -1; // the share of the pass spent waiting in the swap lock; -1: no lock
    std::string error;     // its last error, or ""
};

// The name that a console's request gives the slot whose view it keeps.
struct SlotName {
    int slot = 0; // 1 to 8
    std::string name;
};

// What the wall was after its latest pass.
struct WallNow {
    ViewState state;
    std::string names[ViewSlots]; // the kept views' names, slot n's at n - 1
    bool tour = false;            // the wall has a tour (--tour)
    long pass = -1;    // the pass that draws this state, the one after the pass that stepped to it; -1: none yet
    std::string model; // the model's file name; "": the cubes
    int pictureWidth = 0, pictureHeight = 0;
    bool room = false; // the tiles are a room's screens: the head's pose is the state's
    long trackerDropped = 0; // what the head's tracker got that was no pose
    std::vector<TileLine> tiles;
};

// A picture of the whole wall scaled down, for the page: RGB, top row first.
struct LiveFrame {
    long number = 0; // 0: none yet; each new one is one more
    int width = 0, height = 0;
    std::shared_ptr<const std::vector<unsigned char>> rgb;
};

// The models the console may load, and how the latest load went.
struct ModelsNow {
    std::string loading;               // the file being read, or ""
    std::string error;                 // why the latest load failed, or ""
    std::vector<std::string> warnings; // what the latest load could not show of the model (its images)
};

class Desk {
  public:
    // The models it reads are given levels of detail for the detail's
    // pixels of error (none for 0), on the thread that reads them; their
    // images at most textureLimit pixels on a side; up, the axis that points
    // up of a model whose load does not say.
    // Each load asks the cache first, and writes what it read there (none:
    // no folder).
    explicit Desk(double detail = 0, std::uint32_t textureLimit = DefaultTextureLimit, Up up = Up::Y,
                  CacheUse cache = {});
    ~Desk(); // stops the reading of a model, if one is being read
    Desk(const Desk &) = delete;
    Desk &operator=(const Desk &) = delete;

    // --- the server's side ---------------------------------------------------
    // The events go into the next pass, all in one, with the names of the
    // slots their Keep events keep; applied is told what the wall is once
    // that pass has stepped.
    void Queue(Events events, std::function<void(const WallNow &)> applied, std::vector<SlotName> names = {});
    // The next pass saves the whole wall's picture: done gets the PNG file's
    // bytes, or null and why not.
    void
    AskPicture(std::function<void(std::shared_ptr<const std::string> png, const std::string &error)> done);
    // A live picture newer than after: given at once if there is one, else
    // once a pass has taken one. Asking keeps the wall taking them (about
    // six a second) for the next second and a half.
    void AskLive(long after, std::function<void(const LiveFrame &)> ready);
    LiveFrame Live();
    WallNow Now();
    // Starts reading the file name (a path in folder, "truck/truck.gltf"),
    // and only from its own folder there (ReadModel with folder), on a
    // thread of its own; false if one is still being read. The wall shows
    // the model from the pass after it is read, the axis up pointing up.
    bool Load(const std::string &folder, const std::string &name, Up up);
    Up DefaultUp() const { return up_; }
    ModelsNow Models();
    // Drops every answer still waiting: the server is going.
    void Forget();

    // --- the pass's side (tile 1's process) ------------------------------
    // The queued requests' events, ahead of the others, and their slots'
    // names after those in names (if given); a Picture for the console if
    // one was asked, a Live if one is due (now: the steady clock's seconds),
    // a Model once one has been read.
    void TakeEvents(Events *pending, double now, std::vector<SlotName> *names = nullptr);
    // The pass that took them has stepped: the requests are answered.
    void Published(WallNow now);
    // The console's picture of this pass, taken in memory: the PNG's bytes,
    // or why there are none. It never touches the disk. Nothing bounds it
    // but memory, as when it was read back whole from a file: the largest
    // wall (16 x 16 windows of 8192 pixels a side, frames of 8192 between
    // them) is 253952 pixels square, and the PNG of pixels that do not
    // compress is as large as their 193 GB; a wall's usual picture, of flat
    // colours, is a small share of that.
    void PictureTaken(bool taken, std::string png, const std::string &error);
    void GiveLive(int width, int height, std::vector<unsigned char> rgb);
    // The model that was read (once), made to be shown, and the file's name.
    bool TakeModel(Model *model, std::string *name);

  private:
    struct Request {
        Events events;
        std::function<void(const WallNow &)> applied;
        std::vector<SlotName> names;
    };
    std::mutex lock_;
    std::vector<Request> queued_, taken_;
    std::vector<std::function<void(std::shared_ptr<const std::string>, const std::string &)>> pictureAsked_,
        pictureTaken_;
    std::vector<std::pair<long, std::function<void(const LiveFrame &)>>> liveAsked_;
    double liveWantedUntil_ = -1, liveTakenAt_ = -1e9;
    bool liveTaken_ = false; // a Live event is in the pass and its picture not yet given
    LiveFrame live_;
    WallNow now_;
    // The model being read, and what came of it.
    std::thread reader_;
    std::atomic<bool> stop_{false};
    bool reading_ = false, read_ = false;
    double detail_;
    std::uint32_t textureLimit_;
    Up up_;
    CacheUse cache_;
    Model model_;
    std::string readName_;
    ModelsNow models_;
};
