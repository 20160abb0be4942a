/*
 * Runs the listening socket and all request handling on a background thread, one connection at a
 * time. The constructor binds, learns its port and then starts Serve(), which polls for a
 * connection, hands it to Answer() and closes it afterwards. The two counters mark different
 * moments: a request counts once its headers are complete, an answer once the whole response is
 * written. They and the stop flag are atomic because the test's thread uses them while the server
 * thread runs.
 */
#pragma once
// A small HTTP server on 127.0.0.1 for window tests: it answers every GET with the file under its
// root folder named by the request path (query left out), or 404, after holding the response for
// a set time. It runs on its own thread, so it answers whatever the window's thread is doing.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace tw::ui::testing {

class ScriptedServer {
public:
    explicit ScriptedServer(std::filesystem::path root, std::chrono::milliseconds hold = {})
        : root_(std::move(root)), hold_(hold) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 makes the kernel choose a free port, which getsockname() reads back below.
        address.sin_port = 0;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 8);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started last, because Serve() uses listener_ without a lock.
        thread_ = std::thread([this] { Serve(); });
    }
    ~ScriptedServer() {
        // The order matters: the flag ends the loops, join() waits for them, and only then is the
        // descriptor closed that the thread was polling.
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    int Port() const { return port_; }
    int Requests() const { return requests_; }
    int Answered() const { return answered_; }

private:
    void Serve() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            // The 20 ms timeout bounds how long an idle server takes to notice stop_.
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            Answer(fd);
            ::close(fd);
        }
    }
    void Answer(int fd) {
        std::string request;
        char buffer[4096];
        // The headers may arrive in several pieces, so the search covers everything received so
        // far and finds a blank line split between two reads.
        while (request.find("\r\n\r\n") == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            if (stop_ || ::poll(&p, 1, 20) < 0)
                return;
            if (!(p.revents & (POLLIN | POLLHUP)))
                continue;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                return;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        ++requests_;
        // Hold the response, giving up early when the client goes away or the server stops.
        const auto until = std::chrono::steady_clock::now() + hold_;
        while (std::chrono::steady_clock::now() < until) {
            if (stop_)
                return;
            pollfd p{fd, POLLIN, 0};
            // Peeking leaves any data unread; a result of 0 means that the client closed its side.
            if (::poll(&p, 1, 20) > 0 && ::recv(fd, buffer, 1, MSG_PEEK | MSG_DONTWAIT) == 0)
                return;
        }
        // For "GET /a.html?x=1 HTTP/1.1" start is 4 and the next space is at 15, giving
        // "/a.html?x=1", then "/a.html". Without a '?' find() returns npos and the path stays
        // whole.
        const auto start = request.find(' ') + 1;
        std::string path = request.substr(start, request.find(' ', start) - start);
        path = path.substr(0, path.find('?'));
        // The leading slash is dropped because appending an absolute path would replace root_.
        std::ifstream file(root_ / path.substr(1), std::ios::binary);
        std::ostringstream body;
        std::string status = "200 OK";
        // Opening a folder as a stream can succeed, hence the separate check.
        if (file && !std::filesystem::is_directory(root_ / path.substr(1)))
            body << file.rdbuf();
        else
            status = "404 Not Found";
        const std::string response = "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.str().size()) +
                                     "\r\nConnection: close\r\n\r\n" + body.str();
        if (::write(fd, response.data(), response.size()) == static_cast<ssize_t>(response.size()))
            ++answered_;
    }

    std::filesystem::path root_;
    std::chrono::milliseconds hold_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::atomic<int> answered_{0};
    std::thread thread_;
};

} // namespace tw::ui::testing
