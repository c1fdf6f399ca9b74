#include "hall/http_front.h"

#include "hall/log.h"
#include "hall/metrics.h"
#include "hall/verify.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdio>
#include <exception>
#include <limits>
#include <list>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

namespace hall {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

Reply errorReply(int status, const std::string& text, bool json) {
    Reply reply;
    reply.status = status;
    if (json) {
        reply.contentType = "application/json";
        reply.body = nlohmann::json{{"error", text}}.dump() + "\n";
    } else {
        reply.contentType = "text/plain; charset=utf-8";
        reply.body = text + "\n";
    }
    return reply;
}

Reply Handler::tooLarge(const Request&) { return errorReply(413, "the request's body is too large"); }

namespace {

// Runs `work` on `pool` and resumes the calling coroutine on its own
// executor with the result, or the exception `work` threw.
template <class Work>
asio::awaitable<Reply> offload(asio::thread_pool& pool, Work work) {
    auto token = asio::use_awaitable;
    return asio::async_initiate<decltype(token), void(std::exception_ptr, Reply)>(
        [&pool, work = std::move(work)](auto handler) mutable {
            auto guard = asio::make_work_guard(asio::get_associated_executor(handler));
            asio::post(pool, [work = std::move(work), handler = std::move(handler),
                              guard = std::move(guard)]() mutable {
                std::exception_ptr failure;
                Reply reply;
                try {
                    reply = work();
                } catch (...) {
                    failure = std::current_exception();
                }
                auto executor = guard.get_executor();
                asio::dispatch(executor, [handler = std::move(handler), failure, reply = std::move(reply)]() mutable {
                    handler(failure, std::move(reply));
                });
            });
        },
        token);
}

// The answer to a client that already holds its most connections, written
// without reading its request.
const std::string tooManyConnections =
    "HTTP/1.1 429 Too Many Requests\r\nContent-Type: application/json\r\nRetry-After: 10\r\n"
    "Connection: close\r\nContent-Length: 55\r\n\r\n"
    "{\"error\":\"too many connections from this address now\"}\n";

const char* const addressTooLong = "the request's address is longer than 2,048 bytes";
const char* const headTooLarge = "the request's head is larger than 8 KiB or has over 64 fields";
const char* const uploadsHeld = "the hall holds as many uploads as it can read at once: try again in a few seconds";

}  // namespace

// What a request's log line says of it beside its answer.
struct Logged {
    std::string address;
    std::string method = "-";
    std::string path = "-";
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

class Front::Impl {
public:
    Impl(const FrontOptions& options, Handler& handler)
        : options_(options),
          handler_(handler),
          acceptor_(asio::make_strand(io_)),
          readers_(static_cast<std::size_t>(std::max(1, options.readers))),
          uploads_(static_cast<std::size_t>(std::max(1, options.uploads))),
          budget_(options.perClient, options.total),
          bodies_(options.bodyBytesPerClient, options.bodyBytesInAll) {
        if (!options.trustedProxy.empty()) {
            proxyAddress_ = exactAddress(options.trustedProxy);
            if (proxyAddress_.empty()) throw std::runtime_error("not an address: " + options.trustedProxy);
        }
        // Every connection is a file: room for the total the budget allows.
        rlimit files{};
        if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
            files.rlim_cur = files.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &files);
        }
        const tcp::endpoint at(asio::ip::make_address(options.host), static_cast<unsigned short>(options.port));
        acceptor_.open(at.protocol());
        acceptor_.set_option(asio::socket_base::reuse_address(true));
        acceptor_.bind(at);
        acceptor_.listen(1024);
    }

    int port() const { return acceptor_.local_endpoint().port(); }

    void run() {
        asio::co_spawn(acceptor_.get_executor(), accept(), asio::detached);
        const int threads =
            options_.loops > 0 ? options_.loops : static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
        std::vector<std::thread> loop;
        for (int i = 1; i < threads; ++i) loop.emplace_back([this] { io_.run(); });
        io_.run();
        for (std::thread& t : loop) t.join();
        readers_.join();
        uploads_.join();
    }

    void stop() {
        asio::post(acceptor_.get_executor(), [this] {
            stopping_ = true;
            beast::error_code ignored;
            acceptor_.close(ignored);
            // Connections waiting for a request end now; an answer under
            // way is written first.
            const std::lock_guard hold(streamsMutex_);
            for (const std::weak_ptr<beast::tcp_stream>& weak : streams_)
                if (const std::shared_ptr<beast::tcp_stream> stream = weak.lock())
                    asio::post(stream->get_executor(), [stream] {
                        beast::error_code error;
                        stream->socket().shutdown(tcp::socket::shutdown_receive, error);
                    });
        });
    }

private:
    asio::awaitable<void> accept() {
        for (;;) {
            beast::error_code error;
            tcp::socket socket = co_await acceptor_.async_accept(asio::make_strand(io_),
                                                                 asio::redirect_error(asio::use_awaitable, error));
            if (stopping_) co_return;
            if (error) {
                // Out of files, say: the next connection may find one.
                if (error != asio::error::operation_aborted) continue;
                co_return;
            }
            const auto executor = socket.get_executor();
            asio::co_spawn(executor, connection(std::move(socket)), asio::detached);
        }
    }

    asio::awaitable<void> connection(tcp::socket socket) {
        beast::error_code error;
        const tcp::endpoint peer = socket.remote_endpoint(error);
        if (error) co_return;
        const std::string address = peer.address().to_string();
        // The proxy is its one address: its neighbours, in its /64 too, are
        // clients like any other, and do not spend its budget.
        const bool proxy = !proxyAddress_.empty() && exactAddress(address) == proxyAddress_;
        const std::string peerKey = proxy ? proxyAddress_ : clientKey(address);
        if (!budget_.take(peerKey, proxy)) {
            beast::tcp_stream refused(std::move(socket));
            refused.expires_after(std::chrono::seconds(1));
            co_await asio::async_write(refused, asio::buffer(tooManyConnections),
                                       asio::redirect_error(asio::use_awaitable, error));
            if (options_.counted) metrics().countResponse(429);
            if (options_.logged) logRequest({address, "-", "-", 429, 0, 0, "over the address's connections"});
            refused.socket().shutdown(tcp::socket::shutdown_both, error);
            co_return;
        }
        const Budget::Taken connection{budget_, peerKey};
        socket.set_option(tcp::no_delay(true), error);
        const auto stream = std::make_shared<beast::tcp_stream>(std::move(socket));
        std::list<std::weak_ptr<beast::tcp_stream>>::iterator listed;
        {
            const std::lock_guard hold(streamsMutex_);
            listed = streams_.insert(streams_.end(), stream);
        }
        try {
            co_await requests(*stream, address, proxy);
        } catch (const std::exception& e) {
            logMessage("connection from " + logWord(address) + ": " + e.what());
        }
        {
            const std::lock_guard hold(streamsMutex_);
            streams_.erase(listed);
        }
        stream->socket().shutdown(tcp::socket::shutdown_both, error);
    }

    // The requests of one connection, one after another, until it closes,
    // breaks a rule or is not kept alive.
    asio::awaitable<void> requests(beast::tcp_stream& stream, const std::string& peerAddress, bool proxy) {
        beast::flat_buffer buffer;
        const std::size_t headBytes = options_.head.targetBytes + options_.head.headerBytes + 1024;
        while (!stopping_) {
            beast::error_code error;
            http::request_parser<http::empty_body> head;
            head.header_limit(static_cast<std::uint32_t>(headBytes));
            // An upload's length is weighed by its route (none: this Beast takes
            // it for a limit of nothing).
            head.body_limit(std::numeric_limits<std::uint64_t>::max());
            stream.expires_after(options_.headDeadline);
            co_await http::async_read_header(stream, buffer, head, asio::redirect_error(asio::use_awaitable, error));
            Logged logged{peerAddress};
            if (error == http::error::header_limit) {
                // The parser keeps the request line once it has read it whole;
                // before, the buffer starts with it.
                const auto start = static_cast<const char*>(buffer.data().data());
                const auto target = head.get().target();
                const int status = overlongHead({target.data(), target.size()}, {start, buffer.size()}, options_.head);
                co_await send(stream, errorReply(status, status == 414 ? addressTooLong : headTooLarge), false, false,
                              logged);
                co_return;
            }
            if (error == http::error::bad_content_length || error == http::error::bad_transfer_encoding) {
                co_await send(stream, errorReply(400, "the request's length is not one whole number"), false, false,
                              logged);
                co_return;
            }
            if (error) {
                // The end, a timeout or a broken connection: nothing to say.
                const bool broken = error == http::error::end_of_stream || error == http::error::partial_message ||
                                    error == beast::error::timeout ||
                                    error.category() == asio::error::get_system_category() ||
                                    error.category() == asio::error::get_misc_category();
                if (!broken) co_await send(stream, errorReply(400, "not an HTTP request"), false, false, logged);
                co_return;
            }
            const auto& message = head.get();
            Request request;
            request.method = std::string(message.method_string());
            const std::string target(message.target());
            const std::size_t question = target.find('?');
            request.path = target.substr(0, question);
            if (question != std::string::npos) request.parameters = queryParameters(target.substr(question + 1));
            HeadSummary summary;
            summary.targetBytes = target.size();
            std::string forwardedFor;
            for (const auto& field : message) {
                ++summary.fields;
                summary.headerBytes += field.name_string().size() + field.value().size();
                if (field.name() == http::field::content_length) ++summary.contentLengths;
                if (field.name() == http::field::range) request.range = std::string(field.value());
                if (field.name() == http::field::if_none_match) request.ifNoneMatch = std::string(field.value());
                if (field.name() == http::field::authorization) request.authorization = std::string(field.value());
                if (proxy && beast::iequals(field.name_string(), "X-Forwarded-For"))
                    forwardedFor = std::string(field.value());
            }
            if (const int problem = headProblem(summary, options_.head)) {
                const char* why = problem == 414   ? addressTooLong
                                  : problem == 431 ? headTooLarge
                                                   : "the request has more than one Content-Length";
                co_await send(stream, errorReply(problem, why), false, false, logged);
                co_return;
            }
            request.address = peerAddress;
            if (proxy)
                if (const std::optional<std::string> forwarded = forwardedClient(forwardedFor))
                    request.address = *forwarded;
            logged = Logged{request.address, request.method, request.path, logged.started};
            request.client = clientKey(request.address);
            if (const auto length = head.content_length()) request.contentLength = *length;
            const bool hasBody = head.chunked() || request.contentLength.value_or(0) > 0;
            bool keepAlive = head.keep_alive();
            const bool headOnly = message.method() == http::verb::head;

            std::optional<Reply> early;
            const std::vector<std::string> methods = handler_.methods(request.path);
            if (methods.empty()) {
                early = errorReply(404, "no such address in the hall");
            } else if (std::find(methods.begin(), methods.end(), request.method) == methods.end()) {
                std::string allow;
                for (const std::string& m : methods) allow += (allow.empty() ? "" : ", ") + m;
                early = errorReply(405, "this address answers " + allow);
                early->headers.emplace_back("Allow", allow);
            } else {
                early = handler_.beforeBody(request);
            }
            const bool wanted = !early && handler_.takesBody(request);
            // A body is read into memory only once its bytes are spared:
            // a client's share, and the hall's in all, are bounds on what
            // its uploads hold at once, given back once each is answered.
            std::optional<Budget::Taken> held;
            if (wanted && hasBody) {
                const auto bytes = static_cast<std::int64_t>(request.contentLength.value_or(options_.bodyBytes));
                if (!bodies_.take(request.client, false, bytes)) {
                    Reply busy = errorReply(503, uploadsHeld);
                    busy.headers.emplace_back("Retry-After", "5");
                    co_await send(stream, std::move(busy), false, false, logged);
                    co_return;
                }
                held.emplace(bodies_, request.client, bytes);
                if (beast::iequals(message[http::field::expect], "100-continue")) {
                    static const std::string proceed = "HTTP/1.1 100 Continue\r\n\r\n";
                    stream.expires_after(options_.writeDeadline);
                    co_await asio::async_write(stream, asio::buffer(proceed),
                                               asio::redirect_error(asio::use_awaitable, error));
                    if (error) co_return;
                }
                http::request_parser<http::string_body> whole(std::move(head));
                whole.body_limit(options_.bodyBytes);
                stream.expires_after(options_.bodyDeadline);
                co_await http::async_read(stream, buffer, whole, asio::redirect_error(asio::use_awaitable, error));
                if (error == http::error::body_limit) {
                    co_await send(stream, handler_.tooLarge(request), false, false, logged);
                    co_return;
                }
                if (error == beast::error::timeout) {
                    co_await send(stream, errorReply(408, "the recording came too slowly"), false, false, logged);
                    co_return;
                }
                if (error) {
                    if (error.category() != asio::error::get_system_category() &&
                        error.category() != asio::error::get_misc_category() && error != http::error::partial_message)
                        co_await send(stream, errorReply(400, "the upload's body is not well formed"), false, false,
                                      logged);
                    co_return;
                }
                request.body = std::move(whole.get().body());
            } else if (hasBody) {
                // A body nobody reads: answered, then the connection ends.
                keepAlive = false;
            }
            Reply reply;
            if (early) {
                reply = std::move(*early);
            } else {
                try {
                    reply = co_await offload(wanted ? uploads_ : readers_,
                                             [this, &request] { return handler_.handle(request); });
                } catch (const std::exception& e) {
                    logMessage(logWord(request.method) + " " + logWord(request.path) + ": " + e.what());
                    reply = errorReply(500, "the hall failed to answer");
                }
            }
            if (!co_await send(stream, std::move(reply), keepAlive && !stopping_, headOnly, logged)) co_return;
            if (!keepAlive) co_return;
        }
    }

    // Writes `reply` in one piece; false when the connection broke.
    asio::awaitable<bool> send(beast::tcp_stream& stream, Reply reply, bool keepAlive, bool headOnly,
                               const Logged& logged) {
        http::response<http::string_body> response(static_cast<http::status>(reply.status), 11);
        for (const auto& [name, value] : options_.headers) response.set(name, value);
        if (!reply.contentType.empty()) response.set(http::field::content_type, reply.contentType);
        for (const auto& [name, value] : reply.headers) response.set(name, value);
        const std::size_t length = reply.body.size();
        if (!headOnly) response.body() = std::move(reply.body);
        response.keep_alive(keepAlive);
        // A 304 has no body, and its length would be the one it stands for.
        if (reply.status != 304) response.content_length(length);
        beast::error_code error;
        stream.expires_after(options_.writeDeadline);
        co_await http::async_write(stream, response, asio::redirect_error(asio::use_awaitable, error));
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - logged.started);
        if (options_.counted) metrics().countResponse(reply.status);
        if (options_.logged)
            logRequest({logged.address, logged.method, logged.path, reply.status, headOnly ? 0 : length, took.count(),
                        error ? "broken" : ""});
        co_return !error;
    }

    FrontOptions options_;
    Handler& handler_;
    asio::io_context io_;
    tcp::acceptor acceptor_;
    asio::thread_pool readers_, uploads_;
    Budget budget_;
    Budget bodies_;
    std::string proxyAddress_;
    std::atomic<bool> stopping_{false};
    std::mutex streamsMutex_;
    std::list<std::weak_ptr<beast::tcp_stream>> streams_;
};

Front::Front(const FrontOptions& options, Handler& handler) : impl_(std::make_unique<Impl>(options, handler)) {}
Front::~Front() = default;
int Front::port() const { return impl_->port(); }
void Front::run() { impl_->run(); }
void Front::stop() { impl_->stop(); }

}  // namespace hall
