// The console's HTTP server, on Boost.Beast: asynchronous, on one thread.
// Here it listens, takes connections and stops; each connection is a
// Session (console/session.h).
#include "console/server.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "console/requests.h"
#include "console/session.h"
#include "text/names.h"

namespace {

// Counts sessions, from construction to destruction, so those parked for an answer take a place as
// well; refused connections do not.
const int MostConnections = 16;

// Beyond the most connections: 503, then closed.
void RefuseConnection(tcp::socket socket) {
    // The stream and the answer must outlive this function, as async_write only refers to them.
    // Both sit in one shared object, which the completion handler's copy of the pointer keeps
    // until the write ends or its five seconds run out. The request itself is not read.
    struct Refused {
        beast::tcp_stream stream;
        Answer answer{http::status::service_unavailable, 11};
    };
    auto refused = std::make_shared<Refused>(Refused{beast::tcp_stream(std::move(socket))});
    refused->answer.set(http::field::connection, "close");
    refused->answer.prepare_payload();
    refused->stream.expires_after(std::chrono::seconds(5));
    http::async_write(refused->stream, refused->answer, [refused](beast::error_code, std::size_t) {
        beast::error_code ignored;
        refused->stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    });
}

} // namespace

// One accept is pending at a time, and its handler starts the next, so every way out of the
// handler must lead back to Accept, except the abort that ends the chain.
void ConsoleServer::Accept() {
    acceptor.async_accept(ioc, [this](beast::error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted) {
            return;
        }
        if (ec) {
            // (Out of descriptors, say: a moment before the next try, not a spin.)
            pause.expires_after(std::chrono::milliseconds(100));
            return pause.async_wait([this](beast::error_code) { Accept(); });
        }
        if (sessions >= MostConnections) {
            RefuseConnection(std::move(socket));
        } else {
            // Nothing here keeps the session: Read binds a shared pointer to itself into its
            // pending operation, and the session lives on through such handlers or by being
            // parked.
            std::make_shared<Session>(*this, std::move(socket))->Read();
        }
        Accept();
    });
}

std::unique_ptr<Console> Console::Start(const ConsoleStart &start, Desk *desk, std::string *url,
                                        std::string *error) {
    auto server = std::make_unique<ConsoleServer>();
    server->desk = desk;
    server->token = NewToken();
    server->modelsFolder = start.models;
    if (server->token.empty()) {
        *error = "cannot make the console's token: the system's random source failed";
        return nullptr;
    }
    beast::error_code ec;
    // Takes numeric addresses alone and looks up no names, so "localhost" fails here.
    const net::ip::address address = net::ip::make_address(start.address, ec);
    if (ec) {
        *error = "the console's address " + start.address + " is no IP address";
        return nullptr;
    }
    const tcp::endpoint at(address, static_cast<unsigned short>(start.port));
    auto &acceptor = server->acceptor;
    acceptor.open(at.protocol(), ec);
    if (!ec) {
        // Lets the console take its port again soon after a restart, while connections of the
        // earlier run still linger in the kernel.
        acceptor.set_option(net::socket_base::reuse_address(true), ec);
        acceptor.bind(at, ec);
    }
    if (!ec) {
        acceptor.listen(net::socket_base::max_listen_connections, ec);
    }
    if (ec) {
        *error = "the console cannot listen on " + start.address + ":" + std::to_string(start.port) + ": " +
                 ec.message();
        return nullptr;
    }
    // Asked after the bind, because with port 0 the system has only then chosen the real one.
    const tcp::endpoint bound = acceptor.local_endpoint();
    // An IPv6 address needs brackets in a URL, to part its colons from the port's: ::1 becomes
    // [::1].
    std::string host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
    if (address.is_unspecified()) {
        char name[256] = "localhost";
        gethostname(name, sizeof name - 1);
        host = name;
    }
    *url = "http://" + host + ":" + std::to_string(bound.port()) + "/#token=" + server->token;
    // The first accept must be pending before the thread starts: run() returns as soon as it has
    // no work, and the thread would end at once.
    server->Accept();
    // The thread takes the bare address, which stays the same when the unique_ptr moves into the
    // console below.
    ConsoleServer *running = server.get();
    server->thread = std::thread([running] { running->ioc.run(); });
    std::unique_ptr<Console> console(new Console());
    console->server_ = std::move(server);
    return console;
}

bool Console::Loopback() const {
    beast::error_code ec;
    const tcp::endpoint at = server_->acceptor.local_endpoint(ec);
    // If the address cannot be read the answer is false, so that OpenConsole warns rather than
    // keeps silent.
    return !ec && at.address().is_loopback();
}

Console::~Console() {
    // The thread is stopped and joined first, so that no handler runs while the rest is taken
    // down.
    server_->ioc.stop();
    if (server_->thread.joinable()) {
        server_->thread.join();
    }
    // A list being made stops; what it posts is never run.
    server_->stopping = true;
    // Must end before the server goes, since the reading uses the server's folder, its stopping
    // flag and its ioc through a bare pointer.
    server_->walker.join();
    // What the desk still holds for the server (answers waiting for a
    // pass) goes before the server does, on this thread, with none running;
    // then the sessions that waited.
    server_->desk->Forget();
    // A session's destructor counts itself off in the server, so the parked ones must go while the
    // server still exists.
    server_->waiting.clear();
}

std::unique_ptr<Console> OpenConsole(const char *program, const ConsoleStart &start, Desk *desk) {
    if (!start.models.empty()) {
        struct stat about {};
        // stat follows links, so a link to a folder will do.
        if (stat(start.models.c_str(), &about) != 0 || !S_ISDIR(about.st_mode)) {
            std::fprintf(stderr, "%s: --models %s is no folder\n", program, ShownName(start.models).c_str());
            return nullptr;
        }
    }
    std::string url, error;
    std::unique_ptr<Console> console = Console::Start(start, desk, &url, &error);
    if (!console) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return nullptr;
    }
    std::fprintf(stderr, "%s: console at %s\n", program, url.c_str());
    if (!console->Loopback()) {
        std::fprintf(stderr,
                     "%s: the console listens on %s beyond this host: anyone on that network who has the "
                     "address with its token can steer the wall\n",
                     program, start.address.c_str());
    }
    return console;
}
