#include "ScriptedServer.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace tw::testing {
namespace {

int ListenOnLoopback(const char* host, std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (::inet_pton(AF_INET, host, &address.sin_addr) != 1) {
        ::close(fd);
        throw std::runtime_error(std::string("not an IPv4 address: ") + host);
    }
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error(std::string("cannot listen on ") + host);
    }
    port = ntohs(address.sin_port);
    return fd;
}

// The Content-Length of a request head (its lines up to the empty one), 0 without one.
std::size_t ContentLength(std::string_view head) {
    for (std::size_t at = head.find("\r\n"); at != std::string_view::npos; at = head.find("\r\n", at + 2)) {
        const std::string_view line = head.substr(at + 2, head.find("\r\n", at + 2) - at - 2);
        constexpr std::string_view kName = "content-length:";
        if (line.size() < kName.size())
            continue;
        bool match = true;
        for (std::size_t i = 0; i < kName.size() && match; ++i)
            match = (line[i] | 0x20) == kName[i];
        if (match)
            return std::stoul(std::string(line.substr(kName.size())));
    }
    return 0;
}

void SendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the client has gone; what it saw is the test's business
        sent += static_cast<std::size_t>(n);
    }
}

struct Client {
    int Fd;
    int Id;
    std::string Pending;
    bool Stalled = false;
};

} // namespace

Reply Status(const std::string& statusLine, const std::string& headers, const std::string& body) {
    return {statusLine + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + headers + "\r\n" + body};
}

Reply Ok(const std::string& body, const std::string& headers) {
    return Status("HTTP/1.1 200 OK", headers, body);
}

Reply Redirect(const std::string& location, const std::string& headers) {
    return Status("HTTP/1.1 302 Found", "Location: " + location + "\r\n" + headers);
}

Reply Raw(std::string bytes, Reply::Then after) {
    return {std::move(bytes), after};
}

ScriptedServer::ScriptedServer(std::vector<Reply> script, const char* host, std::uint16_t port)
    : script_(std::move(script)), host_(host), port_(port) {
    listenFd_ = ListenOnLoopback(host, port_);
    if (::pipe2(wakeFds_, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    thread_ = std::thread([this] { Run(); });
}

ScriptedServer::~ScriptedServer() {
    const char stop = 's';
    (void)!::write(wakeFds_[1], &stop, 1);
    thread_.join();
    ::close(listenFd_);
    ::close(wakeFds_[0]);
    ::close(wakeFds_[1]);
}

std::string ScriptedServer::Base() const {
    return "http://" + host_ + ":" + std::to_string(port_);
}

std::vector<RecordedRequest> ScriptedServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool ScriptedServer::WaitForServerCloses(int count) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (serverCloses_.load() < count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void ScriptedServer::Run() {
    std::vector<Client> clients;
    int accepted = 0;
    for (;;) {
        std::vector<pollfd> fds{{wakeFds_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}};
        for (const auto& c : clients)
            fds.push_back({c.Fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents)
            break;
        if (fds[1].revents & POLLIN) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                clients.push_back({fd, ++accepted, {}});
        }
        std::vector<int> done;
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            Client& c = clients[i - 2];
            char chunk[65536];
            const ssize_t n = ::recv(c.Fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                done.push_back(c.Fd);
                continue;
            }
            c.Pending.append(chunk, static_cast<std::size_t>(n));
            for (std::size_t end; !c.Stalled && (end = c.Pending.find("\r\n\r\n")) != std::string::npos;) {
                const std::size_t size = end + 4 + ContentLength(std::string_view(c.Pending).substr(0, end + 2));
                if (c.Pending.size() < size)
                    break; // the rest of the body is still on its way
                {
                    std::lock_guard lock(mutex_);
                    requests_.push_back({c.Id, c.Pending.substr(0, size)});
                }
                c.Pending.erase(0, size);
                if (next_ >= script_.size()) {
                    ::shutdown(c.Fd, SHUT_RDWR);
                    done.push_back(c.Fd);
                    ++serverCloses_;
                    break;
                }
                const Reply& reply = script_[next_++];
                SendAll(c.Fd, reply.Bytes);
                if (reply.After == Reply::Then::Close) {
                    ::shutdown(c.Fd, SHUT_RDWR);
                    done.push_back(c.Fd);
                    ++serverCloses_;
                    break;
                }
                c.Stalled = reply.After == Reply::Then::Stall;
            }
            if (c.Stalled)
                c.Pending.clear();
        }
        for (int fd : done) {
            ::close(fd);
            std::erase_if(clients, [fd](const Client& c) { return c.Fd == fd; });
        }
    }
    for (const auto& c : clients)
        ::close(c.Fd);
}

std::uint16_t UnusedPort() {
    std::uint16_t port = 0;
    ::close(ListenOnLoopback("127.0.0.1", port));
    return port;
}

} // namespace tw::testing
