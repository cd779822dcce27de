// The console's routes, one function each, in one table with their paths
// and methods. Each answers on request_, whole (its body read); what waits
// for the pass parks its session with the server and is answered on the
// server's thread when the desk calls back.
#include <ctime>

#include "console/live_jpeg.h"
#include "console/requests.h"
#include "console/session.h"

// Answers the console's requests in one of two ways: at once, from what the desk holds now, or
// later, when a folder has been listed, events applied or a picture made. A handler that must wait
// parks its session under a number, and its callbacks carry that number and the server, not the
// session. They come back to ioc by net::post, and there Unpark hands the session over, or nothing
// if it has been taken already. The sessions, listWaiting and the cached JPEG are thus used here
// on the server's thread alone, without a lock.
extern const char ConsolePage[]; // console/page.html, built in

namespace {

const auto LiveWait = std::chrono::seconds(3); // for a newer live picture

} // namespace

// The path must match whole, without its query. Null means that no route has this path; a route
// whose method differs from the one asked means that the path exists but not for that method, so
// the caller must compare methods before it runs the handler. DELETE /api/views, for one, gives
// the GET route of /api/views, which Admit turns into a 405.
const Session::Route *Session::RouteOf(const std::string &path, http::verb method) {
    static const Route Routes[] = {
        {"/", http::verb::get, false, &Session::Page},
        {"/api/state", http::verb::get, true, &Session::State},
        {"/api/view", http::verb::post, true, &Session::View},
        {"/api/observer", http::verb::post, true, &Session::Observer},
        {"/api/views", http::verb::get, true, &Session::Views},
        {"/api/views", http::verb::post, true, &Session::KeepView},
        {"/api/models", http::verb::get, true, &Session::Models},
        {"/api/model", http::verb::post, true, &Session::LoadModel},
        {"/api/snapshot.png", http::verb::get, true, &Session::Snapshot},
        {"/api/tiles", http::verb::get, true, &Session::Tiles},
        {"/api/live", http::verb::get, true, &Session::Live},
    };
    // The path's route of that method, or else its first (which refuses the method).
    const Route *found = nullptr;
    for (const Route &route : Routes) {
        if (path == route.path) {
            if (route.method == method) {
                return &route;
            }
            found = found != nullptr ? found : &route;
        }
    }
    return found;
}

void Session::Page() {
    Reply(http::status::ok, ConsolePage, true, "text/html; charset=utf-8");
}

void Session::State() {
    Reply(http::status::ok, StateJson(server_.desk->Now()));
}

void Session::Views() {
    Reply(http::status::ok, ViewsJson(server_.desk->Now()));
}

void Session::Tiles() {
    Reply(http::status::ok, TilesJson(server_.desk->Now().tiles));
}

// Without a folder the answer is given at once, with an empty list. Otherwise the folder is read
// on walker, so that a slow disk does not hold up the other sessions, and one reading answers all
// who wait in listWaiting.
void Session::Models() {
    if (server_.modelsFolder.empty()) {
        Desk &desk = *server_.desk;
        return Reply(http::status::ok, ModelsJson("", ModelList(), desk.Models(), desk.Now().model));
    }
    // Those that ask while a list is made get that one.
    server_.listWaiting.push_back(server_.Park(shared_from_this()));
    // More than one waiting means that an earlier request has already started the reading; its
    // answer will take this session along.
    if (server_.listWaiting.size() > 1) {
        return;
    }
    net::post(server_.walker, [server = &server_] {
        ModelList list = ModelsIn(server->modelsFolder, &server->stopping);
        net::post(server->ioc, [server, list = std::move(list)] {
            Desk &desk = *server->desk;
            // The desk is asked only now, after the reading, so the answer tells of a load that
            // began or ended meanwhile.
            const std::string answer =
                ModelsJson(server->modelsFolder, list, desk.Models(), desk.Now().model);
            std::vector<long> waiting;
            // Emptying listWaiting is what lets the next request start a new reading; if the
            // numbers stayed, every later request would find itself second and wait for a list
            // nobody makes.
            waiting.swap(server->listWaiting);
            for (const long parked : waiting) {
                if (auto session = server->Unpark<Session>(parked)) {
                    session->Reply(http::status::ok, answer);
                }
            }
        });
    });
}

// Parks the session before the events are queued, so that the desk's callback finds it however
// soon it comes. The answer describes the state the desk passes to the callback, with these events
// applied, rather than the state at the time of the request.
void Session::AnswerWhenApplied(Events events, std::string (*answer)(const WallNow &), std::vector<SlotName> names) {
    const long parked = server_.Park(shared_from_this());
    server_.desk->Queue(
        std::move(events),
        [server = &server_, parked, answer](const WallNow &applied) {
            // The answer's text is made here, in the desk's call, while the reference applied is
            // still good; only the finished string crosses to the server's thread.
            net::post(server->ioc, [server, parked, said = answer(applied)] {
                if (auto session = server->Unpark<Session>(parked)) {
                    session->Reply(http::status::ok, said);
                }
            });
        },
        std::move(names));
}

void Session::View() {
    Desk &desk = *server_.desk;
    // One copy of the state serves both the picture's size, by which drags are measured, and the
    // check of the slot below.
    const WallNow now = desk.Now();
    Events events;
    std::string error;
    if (!ViewEvents(request_.body(), now.pictureWidth, now.pictureHeight, &events, &error)) {
        return Reply(http::status::bad_request, ErrorJson(error));
    }
    // A move goes only to a slot that holds a view, as the latest pass had them.
    if (events.size() == 1 && events[0].kind == EventKind::Go && (now.state.kept >> (events[0].key - 1) & 1) == 0) {
        // Slot n is bit n - 1 of kept: with kept at 5 (binary 101), slots 1 and 3 hold views, and
        // a move to slot 2 ends here with a 409.
        return Reply(http::status::conflict,
                     ErrorJson("no view is kept in slot " + std::to_string(events[0].key)));
    }
    AnswerWhenApplied(std::move(events), StateJson);
}

void Session::KeepView() {
    Events events;
    std::vector<SlotName> names;
    std::string error;
    if (!KeepEvents(request_.body(), &events, &names, &error)) {
        return Reply(http::status::bad_request, ErrorJson(error));
    }
    AnswerWhenApplied(std::move(events), ViewsJson, std::move(names));
}

void Session::Observer() {
    Desk &desk = *server_.desk;
    // The room is checked before the body, so without one even a malformed pose gets the 409 and
    // not a 400.
    if (!desk.Now().room) {
        return Reply(http::status::conflict, ErrorJson("no room: the head has a pose only with --room FILE"));
    }
    Events events;
    std::string error;
    if (!ObserverEvents(request_.body(), &events, &error)) {
        return Reply(http::status::bad_request, ErrorJson(error));
    }
    AnswerWhenApplied(std::move(events), StateJson);
}

void Session::LoadModel() {
    Desk &desk = *server_.desk;
    const std::string &folder = server_.modelsFolder;
    if (folder.empty()) {
        return Reply(http::status::not_found,
                     ErrorJson("no models' folder: start the wall with --models DIR"));
    }
    std::string file, name, error;
    Up up = Up::Y;
    // The second check runs only if the first passes, so error holds the reason of the first that
    // failed. A body without "up" takes the desk's default.
    if (!ModelInFolder(folder, request_.body(), &file, &name, &error) ||
        !ModelUp(request_.body(), desk.DefaultUp(), &up, &error)) {
        return Reply(http::status::bad_request, ErrorJson(error));
    }
    if (!desk.Load(folder, name, up)) {
        return Reply(http::status::conflict, ErrorJson("another model is being read"));
    }
    // 202 and not 200: the reading has only been started, and its outcome shows later in
    // /api/models.
    Reply(http::status::accepted, LoadingJson(name));
}

void Session::Snapshot() {
    const long parked = server_.Park(shared_from_this());
    server_.desk->AskPicture([server = &server_, parked](std::shared_ptr<const std::string> png,
                                                         const std::string &why) {
        // The picture is shared by its pointer, but why is a reference from the desk's call and is
        // copied into the handler, which runs after that call.
        net::post(server->ioc, [server, parked, png, why] {
            const auto self = server->Unpark<Session>(parked);
            if (!self) {
                return;
            }
            if (!png) {
                return self->Reply(http::status::internal_server_error, ErrorJson(why));
            }
            // The finished header is 51 characters and its closing zero, so 64 bytes hold it; a
            // longer pattern needs a larger array, since strftime leaves the contents undefined
            // when they do not fit.
            char name[64];
            const std::time_t now = std::time(nullptr);
            std::tm local{};
            localtime_r(&now, &local);
            std::strftime(name, sizeof name, "attachment; filename=\"tilewall-%Y%m%d-%H%M%S.png\"", &local);
            self->Reply(http::status::ok, *png, true, "image/png", name);
        });
    });
}

void Session::Live() {
    long after = 0;
    if (!query_.empty()) {
        const std::string key = "after=";
        const std::string digits = query_.compare(0, key.size(), key) == 0 ? query_.substr(key.size()) : "";
        // At most 15 digits keep std::stol within a 64-bit long, so it cannot throw. "after=12"
        // gives 12; "after=", "after=-1" and "after=5&x=1" are refused.
        if (digits.empty() || digits.size() > 15 ||
            digits.find_first_not_of("0123456789") != std::string::npos) {
            return Reply(http::status::bad_request, ErrorJson("the query is after=N, a frame's number"));
        }
        after = std::stol(digits);
    }
    // Whichever comes first: a newer picture, or the end of the wait.
    const long parked = server_.Park(shared_from_this());
    timer_.expires_after(LiveWait);
    timer_.async_wait([server = &server_, parked](beast::error_code ec) {
        // The wait was cancelled because a picture came first, and that path answers.
        if (ec) {
            return;
        }
        if (auto session = server->Unpark<Session>(parked)) {
            // At the end of the wait the desk's latest picture is sent even if it is no newer than
            // after; the client can tell by the frame's number.
            session->ReplyLive(server->desk->Live());
        }
    });
    server_.desk->AskLive(after, [server = &server_, parked](const LiveFrame &frame) {
        net::post(server->ioc, [server, parked, frame] {
            // If the timer has already answered, the number is no longer parked and this late
            // picture is dropped, so a request never gets two answers.
            if (auto session = server->Unpark<Session>(parked)) {
                session->timer_.cancel();
                session->ReplyLive(frame);
            }
        });
    });
}

// The frame as JPEG, encoded once however many sessions are sent it.
void Session::ReplyLive(const LiveFrame &frame) {
    if (frame.number == 0 || !frame.rgb) {
        return Reply(http::status::service_unavailable, ErrorJson("no live picture yet"));
    }
    // The cache holds one picture, known by its number: if five sessions are sent frame 42 in
    // turn, the first encodes it and the other four reuse it. An empty result is kept too, so a
    // frame that gave no JPEG is not tried again for each session.
    if (frame.number != server_.jpegNumber) {
        server_.jpeg = std::make_shared<const std::string>(LiveJpeg(frame.width, frame.height, *frame.rgb));
        server_.jpegNumber = frame.number;
    }
    if (server_.jpeg->empty()) { // (a window being resized: none this time)
        return Reply(http::status::service_unavailable, ErrorJson("no live picture this time"));
    }
    // The frame's number goes out in the X-Tilewall-Frame header, for the client to send back as
    // after=N.
    Reply(http::status::ok, *server_.jpeg, true, "image/jpeg", "", frame.number);
}
