#pragma once
// A web server for tests: a thread on 127.0.0.1 (free port) that records every request's exact
// bytes and answers each with the next reply of its script, whatever connection it came on, or with
// what a responder makes of the request (ServeFolder: the files of a folder). Replies can be held
// back for a while, as a slow site would. A request ends at its empty line, or after the body its
// Content-Length announces.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tw::testing {

struct Reply {
    enum class Then {
        Keep,  // wait for the next request on this connection
        Close, // close the connection after the reply
        Stall, // keep the connection open and never answer on it again
    };
    std::string Bytes; // sent exactly as they are
    Then After = Then::Keep;
};

// "HTTP/1.1 200 OK" with a Content-Length, 'headers' (each line ending in CR LF) and 'body'.
Reply Ok(const std::string& body, const std::string& headers = "");
// A response with the given status line (without line end), headers and Content-Length body.
Reply Status(const std::string& statusLine, const std::string& headers = "", const std::string& body = "");
// A 302 to 'location' with an empty body.
Reply Redirect(const std::string& location, const std::string& headers = "");
Reply Raw(std::string bytes, Reply::Then after = Reply::Then::Keep);

struct RecordedRequest {
    int Connection;    // 1 for the first connection accepted, 2 for the next ...
    std::string Bytes; // head and body
};

// The reply to one request's bytes; nullopt closes the connection without one.
using Responder = std::function<std::optional<Reply>(const std::string& request)>;

// Serves the files under 'root': the request path without its query names the file; 404 for
// anything else. Each reply closes its connection.
Responder ServeFolder(std::filesystem::path root);

class ScriptedServer {
public:
    // Listens on 'host' (an IPv4 loopback address) and 'port' (0: a free one). Past the end of the
    // script, a request closes its connection.
    explicit ScriptedServer(std::vector<Reply> script, const char* host = "127.0.0.1", std::uint16_t port = 0);
    // Answers with 'responder', each reply 'hold' after its request (a client that goes away
    // meanwhile gets none).
    explicit ScriptedServer(Responder responder, std::chrono::milliseconds hold = {});
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    std::uint16_t Port() const { return port_; }
    // "http://<host>:<port>"
    std::string Base() const;
    std::vector<RecordedRequest> Requests() const;
    // Replies sent in full.
    int Answered() const { return answered_.load(); }
    // Waits (at most a few seconds) until the server has closed 'count' connections itself.
    bool WaitForServerCloses(int count) const;

private:
    void Run();

    Responder responder_;
    std::chrono::milliseconds hold_{};
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    std::string host_;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
    std::atomic<int> serverCloses_{0};
    std::atomic<int> answered_{0};
    std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens (bound, then released).
std::uint16_t UnusedPort();

} // namespace tw::testing
