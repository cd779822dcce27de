// The console's HTTP server, on Boost.Beast: asynchronous, on one thread.
#include "console/server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>
#include <map>
#include <optional>
#include <thread>

#include "console/live_jpeg.h"
#include "console/requests.h"
#include "text/names.h"

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

extern const char ConsolePage[]; // console/page.html, built in

namespace {

const int MostConnections = 16;
const std::size_t MostBody = 64 * 1024;
// What a session's read buffer may hold: the header (which Beast limits to
// 8 KiB itself), and then a chunk's size line with its extensions, or a
// trailer, which Beast does not limit; a longer one ends the read.
const std::size_t MostHeld = 16 * 1024;
const auto ReadLimit = std::chrono::seconds(10);  // for a request to come, whole
const auto WriteLimit = std::chrono::seconds(30); // for an answer to be taken
const auto LiveWait = std::chrono::seconds(3);    // for a newer live picture
// After an answer given before the request's body was read: what more comes
// is read and dropped, up to so much or so long, before the connection is
// closed; closed at once, the kernel would reset it, and the client could
// lose the answer.
const std::size_t MostDropped = 64 * 1024;
const auto DropLimit = std::chrono::seconds(1);

using Answer = http::response<http::string_body>;
using Request = http::request<http::string_body>;

} // namespace

class ConsoleServer {
  public:
    net::io_context ioc{1};
    tcp::acceptor acceptor{ioc};
    net::steady_timer pause{ioc}; // after an accept that failed
    Desk *desk = nullptr;
    std::string token, models;
    std::thread thread;
    // The models' list is made on a thread of its own: a large folder, or a
    // slow disk, holds up neither the pass nor the other requests. The
    // sessions that wait for the list being made (on the server's thread).
    net::thread_pool walker{1};
    std::atomic<bool> stopping{false};
    std::vector<long> listWaiting;
    int open = 0; // sessions: touched only on the server's thread
    // The latest live picture as JPEG, and its frame's number.
    std::shared_ptr<const std::string> jpeg;
    long jpegNumber = 0;
    // The sessions waiting for the pass, by number: what the pass calls back
    // holds only the number, so a session is only ever let go of here, on
    // the server's thread (or once it has stopped).
    std::map<long, std::shared_ptr<void>> waiting;
    long waits = 0;
    // Where the sessions' dropped input goes: never looked at, and every
    // read is on this one thread.
    char dropped[4096];

    void Accept();
    long Park(std::shared_ptr<void> session) {
        waiting.emplace(++waits, std::move(session));
        return waits;
    }
    template <typename S> std::shared_ptr<S> Unpark(long number) {
        const auto found = waiting.find(number);
        if (found == waiting.end()) {
            return nullptr;
        }
        auto session = std::static_pointer_cast<S>(found->second);
        waiting.erase(found);
        return session;
    }
};

namespace {

// A connection: its header read and judged first, the body only for a
// request with the token, to a route that takes it, of an allowed length.
class Session : public std::enable_shared_from_this<Session> {
  public:
    Session(ConsoleServer &server, tcp::socket socket)
        : server_(server), stream_(std::move(socket)), timer_(server.ioc) {
        ++server_.open;
    }
    ~Session() { --server_.open; }

    void Read() {
        parser_.reset();
        head_.emplace();
        // No body limit for the header: Beast would apply it to the declared
        // length as soon as the header ends, before we have seen the token.
        // (Not boost::none: Beast 1.74 compares the length with it as with
        // a value, which every length exceeds.)
        head_->body_limit(std::numeric_limits<std::uint64_t>::max());
        unread_ = false;
        stream_.expires_after(ReadLimit);
        http::async_read_header(stream_, buffer_, *head_,
                                beast::bind_front_handler(&Session::GotHeader, shared_from_this()));
    }

  private:
    using Handler = void (Session::*)(const Request &);
    struct Route {
        const char *path;
        http::verb method;
        Handler handler;
    };

    void GotHeader(beast::error_code ec, std::size_t) {
        if (ec) {
            return Failed(ec);
        }
        const http::request<http::empty_body> &header = head_->get();
        version_ = header.version();
        keepAlive_ = header.keep_alive();
        unread_ = !head_->is_done();
        const std::string target(header.target());
        const std::size_t mark = target.find('?');
        path_ = target.substr(0, mark);
        query_ = mark == std::string::npos ? "" : target.substr(mark + 1);
        route_ = Admit(header);
        if (route_ == nullptr) {
            return; // answered
        }
        if (head_->is_done()) { // (no body)
            auto message = head_->release();
            request_ = Request(std::move(message.base()));
            return Got();
        }
        parser_.emplace(std::move(*head_));
        head_.reset();
        parser_->body_limit(MostBody);
        http::async_read(stream_, buffer_, *parser_,
                         beast::bind_front_handler(&Session::GotBody, shared_from_this()));
    }

    void GotBody(beast::error_code ec, std::size_t) {
        if (ec) {
            return Failed(ec);
        }
        request_ = parser_->release();
        Got();
    }

    void Got() {
        unread_ = false;
        (this->*route_->handler)(request_);
    }

    void Failed(beast::error_code ec) {
        if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == net::error::eof ||
            ec == net::error::connection_reset || ec == net::error::operation_aborted) {
            return Close();
        }
        unread_ = true;
        if (ec == http::error::body_limit) {
            return Reply(http::status::payload_too_large, ErrorJson("the body is over 64 KiB"));
        }
        if (ec == http::error::header_limit) {
            return Reply(http::status::request_header_fields_too_large, "");
        }
        if (ec == http::error::buffer_overflow) {
            return Reply(http::status::bad_request, ErrorJson("a line of the request is over 16 KiB"));
        }
        Reply(http::status::bad_request, ErrorJson("not an HTTP request"));
    }

    bool Authorized(const http::request_header<> &header) const {
        const beast::string_view given = header[http::field::authorization];
        const beast::string_view scheme = "Bearer ";
        return given.size() > scheme.size() && given.substr(0, scheme.size()) == scheme &&
               SameToken(std::string(given.substr(scheme.size())), server_.token);
    }

    // The request's route, from its header alone; or null, and answered.
    const Route *Admit(const http::request<http::empty_body> &header) {
        static const Route Routes[] = {
            {"/api/state", http::verb::get, &Session::State},
            {"/api/view", http::verb::post, &Session::View},
            {"/api/models", http::verb::get, &Session::Models},
            {"/api/model", http::verb::post, &Session::Model},
            {"/api/snapshot.png", http::verb::get, &Session::Snapshot},
            {"/api/tiles", http::verb::get, &Session::Tiles},
            {"/api/live", http::verb::get, &Session::Live},
        };
        const beast::string_view origin = header[http::field::origin];
        if (!origin.empty() && origin != "http://" + std::string(header[http::field::host])) {
            Reply(http::status::forbidden, "");
            return nullptr;
        }
        if (path_ == "/") {
            if (header.method() == http::verb::get) {
                Reply(http::status::ok, ConsolePage, true, "text/html; charset=utf-8");
            } else {
                Reply(http::status::method_not_allowed, "");
            }
            return nullptr;
        }
        if (!Authorized(header)) {
            Reply(http::status::unauthorized, "");
            return nullptr;
        }
        if (beast::websocket::is_upgrade(header)) {
            Reply(http::status::bad_request, ErrorJson("no WebSocket here: /api/live answers with a JPEG"));
            return nullptr;
        }
        const Route *route = nullptr;
        for (const Route &r : Routes) {
            route = path_ == r.path ? &r : route;
        }
        if (route == nullptr) {
            Reply(http::status::not_found, ErrorJson("no such route"));
            return nullptr;
        }
        if (header.method() != route->method) {
            Reply(http::status::method_not_allowed, "");
            return nullptr;
        }
        const boost::optional<std::uint64_t> length = head_->content_length();
        if (length && *length > MostBody) {
            Reply(http::status::payload_too_large, ErrorJson("the body is over 64 KiB"));
            return nullptr;
        }
        return route;
    }

    void State(const Request &) { Reply(http::status::ok, StateJson(server_.desk->Now())); }

    void Tiles(const Request &) { Reply(http::status::ok, TilesJson(server_.desk->Now().tiles)); }

    void Models(const Request &) {
        if (server_.models.empty()) {
            Desk &desk = *server_.desk;
            return Reply(http::status::ok, ModelsJson("", ModelList(), desk.Models(), desk.Now().model));
        }
        // Those that ask while a list is made get that one.
        server_.listWaiting.push_back(server_.Park(shared_from_this()));
        if (server_.listWaiting.size() > 1) {
            return;
        }
        net::post(server_.walker, [server = &server_] {
            ModelList list = ModelsIn(server->models, &server->stopping);
            net::post(server->ioc, [server, list = std::move(list)] {
                Desk &desk = *server->desk;
                const std::string answer = ModelsJson(server->models, list, desk.Models(), desk.Now().model);
                std::vector<long> waiting;
                waiting.swap(server->listWaiting);
                for (const long parked : waiting) {
                    if (auto session = server->Unpark<Session>(parked)) {
                        session->Reply(http::status::ok, answer);
                    }
                }
            });
        });
    }

    void View(const Request &request) {
        Desk &desk = *server_.desk;
        const WallNow now = desk.Now();
        Events events;
        std::string error;
        if (!ViewEvents(request.body(), now.pictureWidth, now.pictureHeight, &events, &error)) {
            return Reply(http::status::bad_request, ErrorJson(error));
        }
        const long parked = server_.Park(shared_from_this());
        desk.Queue(std::move(events), [server = &server_, parked](const WallNow &applied) {
            net::post(server->ioc, [server, parked, state = StateJson(applied)] {
                if (auto session = server->Unpark<Session>(parked)) {
                    session->Reply(http::status::ok, state);
                }
            });
        });
    }

    void Model(const Request &request) {
        Desk &desk = *server_.desk;
        if (server_.models.empty()) {
            return Reply(http::status::not_found,
                         ErrorJson("no models' folder: start the wall with --models DIR"));
        }
        std::string file, name, error;
        Up up = Up::Y;
        if (!ModelInFolder(server_.models, request.body(), &file, &name, &error) ||
            !ModelUp(request.body(), desk.DefaultUp(), &up, &error)) {
            return Reply(http::status::bad_request, ErrorJson(error));
        }
        if (!desk.Load(server_.models, name, up)) {
            return Reply(http::status::conflict, ErrorJson("another model is being read"));
        }
        Reply(http::status::accepted, LoadingJson(name));
    }

    void Snapshot(const Request &) {
        const long parked = server_.Park(shared_from_this());
        server_.desk->AskPicture(
            [server = &server_, parked](std::shared_ptr<const std::string> png, const std::string &why) {
                net::post(server->ioc, [server, parked, png, why] {
                    const auto self = server->Unpark<Session>(parked);
                    if (!self) {
                        return;
                    }
                    if (!png) {
                        return self->Reply(http::status::internal_server_error, ErrorJson(why));
                    }
                    char name[64];
                    const std::time_t now = std::time(nullptr);
                    std::tm local{};
                    localtime_r(&now, &local);
                    std::strftime(name, sizeof name, "attachment; filename=\"tilewall-%Y%m%d-%H%M%S.png\"",
                                  &local);
                    self->Reply(http::status::ok, *png, true, "image/png", name);
                });
            });
    }

    void Live(const Request &) {
        long after = 0;
        if (!query_.empty()) {
            const std::string key = "after=";
            const std::string digits =
                query_.compare(0, key.size(), key) == 0 ? query_.substr(key.size()) : "";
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
            if (ec) {
                return;
            }
            if (auto session = server->Unpark<Session>(parked)) {
                session->ReplyLive(server->desk->Live());
            }
        });
        server_.desk->AskLive(after, [server = &server_, parked](const LiveFrame &frame) {
            net::post(server->ioc, [server, parked, frame] {
                if (auto session = server->Unpark<Session>(parked)) {
                    session->timer_.cancel();
                    session->ReplyLive(frame);
                }
            });
        });
    }

    void ReplyLive(const LiveFrame &frame) {
        if (frame.number == 0 || !frame.rgb) {
            return Reply(http::status::service_unavailable, ErrorJson("no live picture yet"));
        }
        if (frame.number != server_.jpegNumber) {
            server_.jpeg =
                std::make_shared<const std::string>(LiveJpeg(frame.width, frame.height, *frame.rgb));
            server_.jpegNumber = frame.number;
        }
        if (server_.jpeg->empty()) { // (a window being resized: none this time)
            return Reply(http::status::service_unavailable, ErrorJson("no live picture this time"));
        }
        Reply(http::status::ok, *server_.jpeg, true, "image/jpeg", "", frame.number);
    }

    // keep: the connection may serve another request after this one (not
    // when the client said otherwise, nor when what it sent is not all read).
    void Reply(http::status status, std::string body, bool keep = true, const char *type = "application/json",
               const std::string &disposition = "", long frame = 0) {
        auto answer = std::make_shared<Answer>(status, version_ != 0 ? version_ : 11);
        answer->set(http::field::server, "tilewall");
        answer->set(http::field::cache_control, "no-store");
        answer->set("X-Content-Type-Options", "nosniff");
        if (!body.empty()) {
            answer->set(http::field::content_type, type);
        }
        if (std::string(type).rfind("text/html", 0) == 0) {
            answer->set("Content-Security-Policy",
                        "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                        "img-src blob:; connect-src 'self'; form-action 'none'; frame-ancestors 'none'");
            answer->set("Referrer-Policy", "no-referrer");
        }
        if (!disposition.empty()) {
            answer->set(http::field::content_disposition, disposition);
        }
        if (frame != 0) {
            answer->set("X-Tilewall-Frame", std::to_string(frame));
        }
        answer->body() = std::move(body);
        answer->keep_alive(keep && keepAlive_ && !unread_);
        answer->prepare_payload();
        answer_ = answer;
        stream_.expires_after(WriteLimit);
        http::async_write(stream_, *answer, beast::bind_front_handler(&Session::Sent, shared_from_this()));
    }

    void Sent(beast::error_code ec, std::size_t) {
        const bool again = !ec && answer_ && answer_->keep_alive();
        answer_.reset();
        request_ = {};
        if (again) {
            return Read();
        }
        if (!ec && unread_) {
            return Drop();
        }
        Close();
    }

    // The answer sent, what the client still sends is dropped (a while),
    // then the connection closed.
    void Drop() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        head_.reset();
        parser_.reset();
        buffer_.clear();
        buffer_.shrink_to_fit();
        dropped_ = 0;
        stream_.expires_after(DropLimit);
        Dropped({}, 0);
    }

    void Dropped(beast::error_code ec, std::size_t bytes) {
        dropped_ += bytes;
        if (ec || dropped_ >= MostDropped) {
            return Close();
        }
        stream_.async_read_some(net::buffer(server_.dropped),
                                beast::bind_front_handler(&Session::Dropped, shared_from_this()));
    }

    void Close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.close();
    }

    ConsoleServer &server_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_{MostHeld};
    std::optional<http::request_parser<http::empty_body>> head_;    // the header being read
    std::optional<http::request_parser<http::string_body>> parser_; // then its body
    Request request_;
    const Route *route_ = nullptr;
    std::string path_, query_;
    std::shared_ptr<Answer> answer_;
    net::steady_timer timer_;
    unsigned version_ = 11;
    bool keepAlive_ = true;
    bool unread_ = false; // some of the request is not read, and never will be
    std::size_t dropped_ = 0;
};

// Beyond the most connections: 503, then closed.
void Refusal(tcp::socket socket) {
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
        if (open >= MostConnections) {
            Refusal(std::move(socket));
        } else {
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
    server->models = start.models;
    if (server->token.empty()) {
        *error = "cannot make the console's token: the system's random source failed";
        return nullptr;
    }
    beast::error_code ec;
    const net::ip::address address = net::ip::make_address(start.address, ec);
    if (ec) {
        *error = "the console's address " + start.address + " is no IP address";
        return nullptr;
    }
    const tcp::endpoint at(address, static_cast<unsigned short>(start.port));
    auto &acceptor = server->acceptor;
    acceptor.open(at.protocol(), ec);
    if (!ec) {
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
    const tcp::endpoint bound = acceptor.local_endpoint();
    std::string host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
    if (address.is_unspecified()) {
        char name[256] = "localhost";
        gethostname(name, sizeof name - 1);
        host = name;
    }
    *url = "http://" + host + ":" + std::to_string(bound.port()) + "/#token=" + server->token;
    server->Accept();
    ConsoleServer *running = server.get();
    server->thread = std::thread([running] { running->ioc.run(); });
    std::unique_ptr<Console> console(new Console());
    console->server_ = std::move(server);
    return console;
}

bool Console::Loopback() const {
    beast::error_code ec;
    const tcp::endpoint at = server_->acceptor.local_endpoint(ec);
    return !ec && at.address().is_loopback();
}

Console::~Console() {
    server_->ioc.stop();
    if (server_->thread.joinable()) {
        server_->thread.join();
    }
    // A list being made stops; what it posts is never run.
    server_->stopping = true;
    server_->walker.join();
    // What the desk still holds for the server (answers waiting for a
    // pass) goes before the server does, on this thread, with none running;
    // then the sessions that waited.
    server_->desk->Forget();
    server_->waiting.clear();
}

std::unique_ptr<Console> OpenConsole(const char *program, const ConsoleStart &start, Desk *desk) {
    if (!start.models.empty()) {
        struct stat about {};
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
