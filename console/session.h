// Inside the console's server: what its sessions share (ConsoleServer) and
// one connection (Session). Everything here runs on the server's one thread.
// A session's reading, admission and answers are in session.cpp; the routes,
// one function each, in routes.cpp; listening and accepting in server.cpp.
#pragma once

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/desk.h"

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

using Answer = http::response<http::string_body>;
using Request = http::request<http::string_body>;

class ConsoleServer {
  public:
    net::io_context ioc{1};
    tcp::acceptor acceptor{ioc};
    net::steady_timer pause{ioc}; // after an accept that failed
    Desk *desk = nullptr;
    std::string token, modelsFolder;
    std::thread thread;
    // The models' list is made on a thread of its own: a large folder, or a
    // slow disk, holds up neither the pass nor the other requests. The
    // sessions that wait for the list being made (on the server's thread).
    net::thread_pool walker{1};
    std::atomic<bool> stopping{false};
    std::vector<long> listWaiting;
    int sessions = 0; // open: touched only on the server's thread
    // The latest live picture as JPEG, and its frame's number.
    std::shared_ptr<const std::string> jpeg;
    long jpegNumber = 0;
    // The sessions waiting for the pass, by number: what the pass calls back
    // holds only the number, so a session is only ever let go of here, on
    // the server's thread (or once it has stopped).
    std::map<long, std::shared_ptr<void>> waiting;
    long lastParked = 0;
    // Where the sessions' dropped input goes: never looked at, and every
    // read is on this one thread.
    char dropped[4096];

    void Accept();
    long Park(std::shared_ptr<void> session) {
        waiting.emplace(++lastParked, std::move(session));
        return lastParked;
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

// A connection: its header read and judged first, the body only for a
// request with the token, to a route that takes it, of an allowed length.
class Session : public std::enable_shared_from_this<Session> {
  public:
    Session(ConsoleServer &server, tcp::socket socket);
    ~Session();

    void Read();

  private:
    using Handler = void (Session::*)();
    struct Route {
        const char *path;
        http::verb method;
        bool needsToken; // the page needs none, and is answered from its header alone
        Handler handler;
    };
    // A path may have a route for each of two methods (GET and POST).
    static const Route *RouteOf(const std::string &path, http::verb method);

    // --- session.cpp: reading, admitting, answering ---------------------
    void HeaderRead(beast::error_code ec, std::size_t);
    void BodyRead(beast::error_code ec, std::size_t);
    void RunRoute();
    void ReadFailed(beast::error_code ec);
    bool Authorized(const http::request_header<> &header) const;
    const Route *Admit(const http::request<http::empty_body> &header);
    const Route *Refuse(http::status status, std::string body);
    // keep: the connection may serve another request after this one (not
    // when the client said otherwise, nor when what it sent is not all read).
    void Reply(http::status status, std::string body, bool keep = true, const char *type = "application/json",
               const std::string &disposition = "", long frame = 0);
    void Sent(beast::error_code ec, std::size_t);
    void Drop();
    void DropMore(beast::error_code ec, std::size_t bytes);
    void Close();

    // --- routes.cpp: one function a route, on request_ ------------------
    void Page();
    void State();
    void Tiles();
    void Models();
    void View();
    void Observer();
    void Views();
    void KeepView();
    // The events queued for the pass, with the names of the slots they keep;
    // the answer is what answer makes of the wall once a pass has applied
    // them (on the pass's thread: it must only read what it is given).
    void AnswerWhenApplied(Events events, std::string (*answer)(const WallNow &),
                           std::vector<SlotName> names = {});
    void LoadModel();
    void Snapshot();
    void Live();
    void ReplyLive(const LiveFrame &frame);

    ConsoleServer &server_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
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
