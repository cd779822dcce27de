// The console's server: HTTP on a thread of its own, every request but the
// page's own needing the token; what a request asks of the wall goes through
// the desk (console/desk.h) and is done by the pass.
//
//   GET  /                  the page (it holds no state and needs no token)
//   GET  /api/state         the view, the model, the pass
//   POST /api/view          a change of the view, or a move to a kept one (console/requests.h)
//   GET  /api/views         the kept views, their slots and names
//   POST /api/views         {"slot": N, "name": NAME}: the view kept in slot N
//   GET  /api/models        the files in the models' folder, the latest load
//   POST /api/model         {"name": FILE}: load FILE of that folder
//   GET  /api/snapshot.png  the whole wall's picture of the next pass
//   GET  /api/tiles         every tile's host, passes per second, lock share, last error
//   GET  /api/live?after=N  a JPEG of the wall, scaled down, newer than frame N
//
// A missing or wrong token: 401, with nothing else said. A request from a
// page of another origin: 403. A body over 64 KiB: 413. A 17th connection:
// 503. Anything malformed: 400, and the wall never sees it.
#pragma once

#include <memory>
#include <string>

#include "console/desk.h"

class ConsoleServer;

struct ConsoleStart {
    std::string address = "127.0.0.1"; // a numeric IPv4 or IPv6 address
    int port = 0;                      // 0: a free one
    std::string models;                // the models' folder, or ""
};

// The console, serving until it is destroyed.
class Console {
  public:
    // Listens and starts the server's thread; null, and why, if it cannot.
    // url: where the page is, with the token in its fragment.
    static std::unique_ptr<Console> Start(const ConsoleStart &start, Desk *desk, std::string *url,
                                          std::string *error);
    ~Console();
    bool Loopback() const; // whether it listens on a loopback address only

  private:
    Console() = default;
    std::unique_ptr<ConsoleServer> server_;
};

// The console that start asks for, its address said on standard error
// ("PROGRAM: console at URL"), with a warning when it listens beyond
// loopback; null, and why said, if it cannot listen or the models' folder
// is none.
std::unique_ptr<Console> OpenConsole(const char *program, const ConsoleStart &start, Desk *desk);
