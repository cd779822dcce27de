// A console session: the request's header read and judged before its body,
// the answer written, what is left of a request cut short dropped.
#include "console/session.h"

#include <boost/beast/websocket/rfc6455.hpp>

#include <limits>

#include "console/requests.h"

namespace {

const std::size_t MostBody = 64 * 1024;
// What a session's read buffer may hold: the header (which Beast limits to
// 8 KiB itself), and then a chunk's size line with its extensions, or a
// trailer, which Beast does not limit; a longer one ends the read.
const std::size_t MostHeld = 16 * 1024;
const auto ReadLimit = std::chrono::seconds(10);  // for a request to come, whole
const auto WriteLimit = std::chrono::seconds(30); // for an answer to be taken
// After an answer given before the request's body was read: what more comes
// is read and dropped, up to so much or so long, before the connection is
// closed; closed at once, the kernel would reset it, and the client could
// lose the answer.
const std::size_t MostDropped = 64 * 1024;
const auto DropLimit = std::chrono::seconds(1);

} // namespace

Session::Session(ConsoleServer &server, tcp::socket socket)
    : server_(server), stream_(std::move(socket)), buffer_(MostHeld), timer_(server.ioc) {
    ++server_.sessions;
}

Session::~Session() {
    --server_.sessions;
}

void Session::Read() {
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
                            beast::bind_front_handler(&Session::HeaderRead, shared_from_this()));
}

void Session::HeaderRead(beast::error_code ec, std::size_t) {
    if (ec) {
        return ReadFailed(ec);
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
        return RunRoute();
    }
    parser_.emplace(std::move(*head_));
    head_.reset();
    parser_->body_limit(MostBody);
    http::async_read(stream_, buffer_, *parser_,
                     beast::bind_front_handler(&Session::BodyRead, shared_from_this()));
}

void Session::BodyRead(beast::error_code ec, std::size_t) {
    if (ec) {
        return ReadFailed(ec);
    }
    request_ = parser_->release();
    RunRoute();
}

void Session::RunRoute() {
    unread_ = false;
    (this->*route_->handler)();
}

void Session::ReadFailed(beast::error_code ec) {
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

bool Session::Authorized(const http::request_header<> &header) const {
    const beast::string_view given = header[http::field::authorization];
    const beast::string_view scheme = "Bearer ";
    return given.size() > scheme.size() && given.substr(0, scheme.size()) == scheme &&
           SameToken(std::string(given.substr(scheme.size())), server_.token);
}

// The request's route, from its header alone; or null, and answered. The
// checks go in this order: a page of another origin learns nothing, not
// even whether the page is there; the page needs no token; without the
// token nothing is told of the routes.
const Session::Route *Session::Admit(const http::request<http::empty_body> &header) {
    const beast::string_view origin = header[http::field::origin];
    if (!origin.empty() && origin != "http://" + std::string(header[http::field::host])) {
        return Refuse(http::status::forbidden, "");
    }
    const Route *route = RouteOf(path_, header.method());
    if (route != nullptr && !route->needsToken) {
        if (header.method() != route->method) {
            return Refuse(http::status::method_not_allowed, "");
        }
        (this->*route->handler)();
        return nullptr;
    }
    if (!Authorized(header)) {
        return Refuse(http::status::unauthorized, "");
    }
    if (beast::websocket::is_upgrade(header)) {
        return Refuse(http::status::bad_request,
                      ErrorJson("no WebSocket here: /api/live answers with a JPEG"));
    }
    if (route == nullptr) {
        return Refuse(http::status::not_found, ErrorJson("no such route"));
    }
    if (header.method() != route->method) {
        return Refuse(http::status::method_not_allowed, "");
    }
    const boost::optional<std::uint64_t> length = head_->content_length();
    if (length && *length > MostBody) {
        return Refuse(http::status::payload_too_large, ErrorJson("the body is over 64 KiB"));
    }
    return route;
}

const Session::Route *Session::Refuse(http::status status, std::string body) {
    Reply(status, std::move(body));
    return nullptr;
}

void Session::Reply(http::status status, std::string body, bool keep, const char *type,
                    const std::string &disposition, long frame) {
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

void Session::Sent(beast::error_code ec, std::size_t) {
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
void Session::Drop() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    head_.reset();
    parser_.reset();
    buffer_.clear();
    buffer_.shrink_to_fit();
    dropped_ = 0;
    stream_.expires_after(DropLimit);
    DropMore({}, 0);
}

void Session::DropMore(beast::error_code ec, std::size_t bytes) {
    dropped_ += bytes;
    if (ec || dropped_ >= MostDropped) {
        return Close();
    }
    stream_.async_read_some(net::buffer(server_.dropped),
                            beast::bind_front_handler(&Session::DropMore, shared_from_this()));
}

void Session::Close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
}
