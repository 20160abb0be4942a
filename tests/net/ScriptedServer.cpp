/*
 * Serves every connection from one background thread around a single poll loop. The constructors
 * open the listening socket and a wake pipe before they start the thread, and the destructor
 * writes to the pipe to end it. The loop gathers bytes for each client until a request is
 * complete, records it, and asks the responder for a reply, which is sent at once or held until it
 * is due. The responder runs on that thread alone. The recorded requests are shared with the test
 * under a mutex, the counters as atomics.
 */
#include "ScriptedServer.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace tw::testing {
namespace {

// 'port' is read and written: 0 lets the kernel choose, and getsockname then supplies the real
// number. Every failure after the socket exists closes it before throwing.
int ListenOnLoopback(const char* host, std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    // Allows a fixed port to be bound again while connections of an earlier server are still in
    // TIME_WAIT.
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
    // Once listen has succeeded, the kernel queues connections, so a client may connect before the
    // server thread runs.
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
    // Starting at the first line end skips the request line. The head must include the CR LF of
    // its last header; the empty rest behind it is too short to match and ends the search.
    for (std::size_t at = head.find("\r\n"); at != std::string_view::npos; at = head.find("\r\n", at + 2)) {
        const std::string_view line = head.substr(at + 2, head.find("\r\n", at + 2) - at - 2);
        constexpr std::string_view kName = "content-length:";
        if (line.size() < kName.size())
            continue;
        bool match = true;
        // Setting bit 0x20 turns ASCII capitals into small letters and leaves "-" and ":" as they
        // are, because they already have it.
        for (std::size_t i = 0; i < kName.size() && match; ++i)
            match = (line[i] | 0x20) == kName[i];
        // stoul skips the blanks after the colon.
        if (match)
            return std::stoul(std::string(line.substr(kName.size())));
    }
    return 0;
}

bool SendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take fewer bytes than offered, hence the loop. Without MSG_NOSIGNAL, a client
        // that has closed would raise SIGPIPE and end the test process.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false; // the client has gone; what it saw is the test's business
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

using Clock = std::chrono::steady_clock;

struct Client {
    int Fd = -1;
    int Id = 0;
    // Bytes received but not yet answered: part of a request, or several sent in a row.
    std::string Pending;
    bool Stalled = false;
    std::optional<Reply> Held; // to be sent at Due
    Clock::time_point Due{};
};

} // namespace

Reply Status(const std::string& statusLine, const std::string& headers, const std::string& body) {
    // The empty line follows 'headers' directly, so each header in it must bring its own CR LF.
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

Responder ServeFolder(std::filesystem::path root) {
    return [root = std::move(root)](const std::string& request) -> std::optional<Reply> {
        // From "GET /a/b.html?x=1 HTTP/1.1" this takes the text between the two spaces and cuts it
        // at "?", leaving "/a/b.html". Percent escapes are not decoded.
        const auto start = request.find(' ') + 1;
        std::string path = request.substr(start, request.find(' ', start) - start);
        path = path.substr(0, path.find('?'));
        // relative_path drops the leading slash. Joined with an absolute path, 'root' would be
        // replaced instead of extended.
        const std::filesystem::path file = root / std::filesystem::path(path).relative_path();
        std::ifstream in(file, std::ios::binary);
        // The test for ".." looks at the plain text, so a name such as "a..b" gives 404 as well.
        // Directories are checked separately because opening one as a stream can succeed on Linux.
        if (path.find("..") != std::string::npos || !in || std::filesystem::is_directory(file))
            return Raw(Status("HTTP/1.1 404 Not Found", "Connection: close\r\n").Bytes, Reply::Then::Close);
        std::ostringstream body;
        body << in.rdbuf();
        return Raw(Ok(body.str(), "Connection: close\r\n").Bytes, Reply::Then::Close);
    };
}

ScriptedServer::ScriptedServer(std::vector<Reply> script, const char* host, std::uint16_t port)
    : responder_([script = std::move(script), next = std::size_t{0}](const std::string&) mutable {
          // The position lives inside the lambda, so all connections draw from one sequence in the
          // order their requests are completed.
          return next < script.size() ? std::optional<Reply>(script[next++]) : std::nullopt;
      }),
      host_(host), port_(port) {
    // port_ is passed by reference and gets its final value before the thread starts, so Port and
    // Base need no lock.
    listenFd_ = ListenOnLoopback(host, port_);
    if (::pipe2(wakeFds_, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    thread_ = std::thread([this] { Run(); });
}

ScriptedServer::ScriptedServer(Responder responder, std::chrono::milliseconds hold)
    : responder_(std::move(responder)), hold_(hold), host_("127.0.0.1") {
    listenFd_ = ListenOnLoopback(host_.c_str(), port_);
    if (::pipe2(wakeFds_, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    thread_ = std::thread([this] { Run(); });
}

ScriptedServer::~ScriptedServer() {
    // The byte makes the pipe readable, which ends even a poll without a timeout. The descriptors
    // are closed after the join because Run uses them until it returns. A reply still held is not
    // sent.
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

// Returns a copy, so the caller can look through it while the server goes on recording.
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
    // Sends 'reply' on 'c'; false when the connection is to be closed.
    const auto send = [&](Client& c, const Reply& reply) {
        // A reply counts as answered when the socket has taken all of it. What follows the reply
        // is carried out even if sending failed.
        if (SendAll(c.Fd, reply.Bytes))
            ++answered_;
        // shutdown lets the client see the end at once. The descriptor itself is closed at the end
        // of the pass, when the caller has put it into 'done'.
        if (reply.After == Reply::Then::Close) {
            ::shutdown(c.Fd, SHUT_RDWR);
            ++serverCloses_;
            return false;
        }
        c.Stalled = reply.After == Reply::Then::Stall;
        return true;
    };
    for (;;) {
        // Rebuilt on every pass: the pipe is entry 0, the listener entry 1, and client i is entry
        // i + 2.
        std::vector<pollfd> fds{{wakeFds_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}};
        int timeoutMs = -1;
        const auto now = Clock::now();
        for (const auto& c : clients) {
            fds.push_back({c.Fd, POLLIN, 0});
            if (c.Held) {
                // Rounded up, so that poll does not return just before the reply is due and spin:
                // 2.3 ms left become 3. A reply already overdue gives 0. The shortest wait of all
                // clients counts, and without held replies -1 waits for events alone.
                const auto wait = std::chrono::ceil<std::chrono::milliseconds>(c.Due - now).count();
                const int waitMs = static_cast<int>(std::max<decltype(wait)>(wait, 0));
                timeoutMs = timeoutMs < 0 ? waitMs : std::min(timeoutMs, waitMs);
            }
        }
        if (::poll(fds.data(), fds.size(), timeoutMs) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents)
            break;
        if (fds[1].revents & POLLIN) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            // The new client has no entry in 'fds' yet, and the loop below is bounded by 'fds', so
            // its first bytes are read on the next pass.
            if (fd >= 0)
                clients.push_back(Client{fd, ++accepted, {}, false, std::nullopt, {}});
        }
        std::vector<int> done;
        for (std::size_t i = 2; i < fds.size(); ++i) {
            Client& c = clients[i - 2];
            // A hang-up or error sets revents too, and then recv gives 0 or less.
            if (fds[i].revents) {
                char chunk[65536];
                const ssize_t n = ::recv(c.Fd, chunk, sizeof chunk, 0);
                if (n <= 0) {
                    done.push_back(c.Fd); // a held reply goes with it
                    continue;
                }
                c.Pending.append(chunk, static_cast<std::size_t>(n));
            }
            if (c.Held && Clock::now() >= c.Due) {
                // Emptying Held first lets the loop below take up the next request waiting in
                // Pending during the same pass.
                const Reply reply = *std::exchange(c.Held, std::nullopt);
                if (!send(c, reply)) {
                    done.push_back(c.Fd);
                    continue;
                }
            }
            // Several requests may have arrived in one read, so this goes on until one is
            // incomplete, held or stalled, or the connection is to be closed.
            for (std::size_t end; !c.Stalled && !c.Held && (end = c.Pending.find("\r\n\r\n")) != std::string::npos;) {
                // For "POST / HTTP/1.1", "Content-Length: 3" and the body "abc", 'end' is 15 + 2 +
                // 17 = 34 and the size 34 + 4 + 3 = 41. The head is passed with 2 bytes more than
                // 'end', so that its last line has its CR LF.
                const std::size_t size = end + 4 + ContentLength(std::string_view(c.Pending).substr(0, end + 2));
                if (c.Pending.size() < size)
                    break; // the rest of the body is still on its way
                const std::string request = c.Pending.substr(0, size);
                {
                    // Recorded before the reply is made, so a client that has its reply can
                    // already find the request in Requests.
                    std::lock_guard lock(mutex_);
                    requests_.push_back({c.Id, request});
                }
                c.Pending.erase(0, size);
                std::optional<Reply> reply = responder_(request);
                if (!reply) {
                    ::shutdown(c.Fd, SHUT_RDWR);
                    done.push_back(c.Fd);
                    ++serverCloses_;
                    break;
                }
                // The delay starts when the request is complete. Later requests on this connection
                // stay in Pending until the held reply has gone out.
                if (hold_.count() > 0) {
                    c.Held = std::move(reply);
                    c.Due = Clock::now() + hold_;
                    break;
                }
                if (!send(c, *reply)) {
                    done.push_back(c.Fd);
                    break;
                }
            }
            // A stalled connection is still read, so that its closing is noticed, but its bytes
            // are dropped.
            if (c.Stalled)
                c.Pending.clear();
        }
        // Clients are removed after the loop, since erasing one inside it would shift the others
        // against their entries in 'fds'.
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
