/*
 * Gives a test a CONNECT tunnel to send its client through, and a record of what the client asked
 * for. The constructor is already listening when it starts the worker thread, so a client can
 * connect as soon as the object exists. The worker handles every tunnel itself; recorded heads
 * reach the test thread under a mutex, and an atomic flag tells the worker to stop.
 */
#pragma once
// A tunnelling HTTP proxy for tests on 127.0.0.1: each connection's first request must be
// "CONNECT host:port"; the proxy records it, connects to that port on 127.0.0.1 (whatever the
// host), answers "200 Connection established" and then carries the bytes both ways until either
// side closes. One connection at a time, in one thread.
#include <arpa/inet.h>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tw::testing {

class TunnelProxy {
public:
    TunnelProxy() {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The address has port 0, so the kernel picks a free port at bind, and getsockname writes
        // it back for Port().
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listen_, 8) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("the tunnel proxy cannot listen");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~TunnelProxy() {
        // The flag ends a running tunnel, the shutdown wakes a blocked accept4. The descriptor is
        // closed only after the join, while no thread uses it any more.
        stop_ = true;
        ::shutdown(listen_, SHUT_RDWR);
        thread_.join();
        ::close(listen_);
    }
    TunnelProxy(const TunnelProxy&) = delete;
    TunnelProxy& operator=(const TunnelProxy&) = delete;

    std::uint16_t Port() const { return port_; }
    // The head of each CONNECT request, in order.
    std::vector<std::string> Requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void Run() {
        while (!stop_) {
            const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return;
            Serve(client);
            ::close(client);
        }
    }

    // Closes the site's socket on each way out once it is open, but leaves 'client' to Run.
    void Serve(int client) {
        std::string head;
        char byte;
        while (head.find("\r\n\r\n") == std::string::npos && ::recv(client, &byte, 1, 0) == 1)
            head += byte; // byte by byte: nothing of the tunnel is read ahead
        {
            std::lock_guard lock(mutex_);
            // Recorded before the checks below, so a malformed or cut-off head counts too.
            requests_.push_back(head);
        }
        const std::size_t colon = head.find(':');
        const std::size_t space = head.find(' ', colon);
        if (!head.starts_with("CONNECT ") || colon == std::string::npos || space == std::string::npos)
            return;
        const int site = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // For "CONNECT localhost:8443 HTTP/1.1" the colon is at 17 and the space at 22, so the
        // four characters from 18 give 8443.
        address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(head.substr(colon + 1, space - colon - 1))));
        if (::connect(site, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(site);
            return;
        }
        const std::string ok = "HTTP/1.1 200 Connection established\r\n\r\n";
        ::send(client, ok.data(), ok.size(), MSG_NOSIGNAL);
        pollfd fds[2] = {{client, POLLIN, 0}, {site, POLLIN, 0}};
        char buffer[16384];
        // The 100 ms timeout lets an idle tunnel notice stop_.
        while (!stop_ && ::poll(fds, 2, 100) >= 0) {
            for (int i = 0; i < 2; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
                // 1 - i is the opposite side. End of stream, an error or a short send ends the
                // whole tunnel; MSG_NOSIGNAL turns a closed peer into an error instead of a
                // SIGPIPE.
                if (n <= 0 || ::send(fds[1 - i].fd, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) {
                    ::close(site);
                    return;
                }
            }
        }
        ::close(site);
    }

    int listen_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    // Guards requests_; mutable so that the const Requests() can lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

} // namespace tw::testing
