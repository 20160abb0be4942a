#pragma once
// A real web server for tests and benchmarks: Debian's nginx, started on a free port of 127.0.0.1
// with a configuration written into a private temporary folder, serving the files it was given,
// and stopped by its process id. The access log names each request's connection number and its
// count on that connection, so tests can see connection reuse, and the request's Cookie,
// User-Agent and Host headers, and the bytes of the request and of the response.
//
// With certificates the server also serves the same files over TLS, one port per certificate.
// In 'serverConfig' "@PORT@" stands for the plain port and "@TLSPORT@" for the first TLS port.
#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tw::testing {

class NginxServer {
public:
    static constexpr const char* kBinary = "/usr/sbin/nginx";
    static bool Available() { return ::access(kBinary, X_OK) == 0; }

    struct Certificate {
        std::string CertFile; // PEM: the server's certificate (and its chain)
        std::string KeyFile;  // PEM: its key
    };

    // 'files': path below the document root -> bytes. 'serverConfig': directives added to the
    // server blocks. 'certificates': one TLS port each.
    explicit NginxServer(const std::map<std::string, std::string>& files, const std::string& serverConfig = "",
                         std::vector<Certificate> certificates = {})
        : certificates_(std::move(certificates)) {
        char pattern[] = "/tmp/tw-nginx-XXXXXX";
        if (!::mkdtemp(pattern))
            throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        for (const auto& [path, bytes] : files) {
            const std::filesystem::path file = dir_ / "html" / path;
            std::filesystem::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        std::filesystem::create_directories(dir_ / "html");
        std::filesystem::create_directories(dir_ / "temp");
        for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt)
            Start(serverConfig);
        if (pid_ < 0) {
            std::filesystem::remove_all(dir_);
            throw std::runtime_error("nginx did not start: " + ReadFile(dir_ / "err.log"));
        }
    }

    ~NginxServer() {
        Stop();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    std::uint16_t Port() const { return port_; }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // The TLS port of certificate 'i'.
    std::uint16_t TlsPort(std::size_t i = 0) const { return tlsPorts_.at(i); }

    struct LogLine {
        long Connection;
        long RequestOnConnection;
        std::string Request; // "GET /x HTTP/1.1"
        int Status;
        std::string Cookie; // the request's Cookie header; "-" without one
        std::string UserAgent;
        std::string Host;
        long RequestBytes = 0;  // the request as it came, head included
        long ResponseBytes = 0; // the response as sent, head included
    };
    // The access log once it holds 'count' lines (nginx writes a line just after its response, so
    // the log is polled for a few seconds at most).
    std::vector<LogLine> WaitForLog(std::size_t count) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            std::vector<LogLine> lines;
            std::istringstream in(ReadFile(dir_ / "access.log"));
            for (std::string line; std::getline(in, line);) {
                LogLine entry{};
                std::istringstream fields(line);
                std::string quoted;
                fields >> entry.Connection >> entry.RequestOnConnection;
                std::getline(fields, quoted, '"');
                std::getline(fields, entry.Request, '"');
                fields >> entry.Status;
                for (std::string* field : {&entry.Cookie, &entry.UserAgent, &entry.Host}) {
                    std::getline(fields, quoted, '"');
                    std::getline(fields, *field, '"');
                }
                fields >> entry.RequestBytes >> entry.ResponseBytes;
                lines.push_back(entry);
            }
            if (lines.size() >= count || std::chrono::steady_clock::now() > deadline)
                return lines;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

private:
    static std::string ReadFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static std::uint16_t FreePort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(fd);
        return ntohs(address.sin_port);
    }

    static bool Accepts(std::uint16_t port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return ok;
    }

    static std::string Substitute(std::string text, const std::string& name, std::uint16_t port) {
        for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at))
            text.replace(at, name.size(), std::to_string(port));
        return text;
    }

    void Start(const std::string& serverConfigTemplate) {
        port_ = FreePort();
        tlsPorts_.clear();
        for (std::size_t i = 0; i < certificates_.size(); ++i) {
            std::uint16_t port = FreePort();
            while (port == port_ || std::find(tlsPorts_.begin(), tlsPorts_.end(), port) != tlsPorts_.end())
                port = FreePort();
            tlsPorts_.push_back(port);
        }
        std::string serverConfig = Substitute(serverConfigTemplate, "@PORT@", port_);
        if (!tlsPorts_.empty())
            serverConfig = Substitute(serverConfig, "@TLSPORT@", tlsPorts_[0]);
        const std::string d = dir_.string();
        std::ostringstream tlsServers;
        for (std::size_t i = 0; i < certificates_.size(); ++i)
            tlsServers << "    server {\n"
                       << "        listen 127.0.0.1:" << tlsPorts_[i] << " ssl;\n"
                       << "        ssl_certificate " << certificates_[i].CertFile << ";\n"
                       << "        ssl_certificate_key " << certificates_[i].KeyFile << ";\n"
                       << "        root " << d << "/html;\n"
                       << "        absolute_redirect off;\n"
                       << serverConfig << "\n"
                       << "    }\n";
        std::ofstream(dir_ / "nginx.conf")
            << (::geteuid() == 0 ? "user root;\n" : "") << "worker_processes 1;\n"
            << "events { worker_connections 64; }\n"
            << "http {\n"
            << "    log_format conn '$connection $connection_requests \"$request\" $status \"$http_cookie\" "
               "\"$http_user_agent\" \"$http_host\" $request_length $bytes_sent';\n"
            << "    access_log " << d << "/access.log conn;\n"
            << "    client_body_temp_path " << d << "/temp/body;\n"
            << "    proxy_temp_path " << d << "/temp/proxy;\n"
            << "    fastcgi_temp_path " << d << "/temp/fastcgi;\n"
            << "    uwsgi_temp_path " << d << "/temp/uwsgi;\n"
            << "    scgi_temp_path " << d << "/temp/scgi;\n"
            << "    types { text/html html; text/plain txt; }\n"
            << "    default_type application/octet-stream;\n"
            << "    sendfile on;\n"
            << "    keepalive_timeout 60s;\n"
            << "    server {\n"
            << "        listen 127.0.0.1:" << port_ << ";\n"
            << "        root " << d << "/html;\n"
            << "        absolute_redirect off;\n"
            << serverConfig << "\n"
            << "    }\n"
            << tlsServers.str() << "}\n";
        const std::string conf = d + "/nginx.conf";
        const std::string globals = "daemon off; pid " + d + "/nginx.pid; error_log " + d + "/err.log;";
        const std::string startupLog = d + "/err.log";
        std::vector<std::string> args = {kBinary, "-e", startupLog, "-p", d, "-c", conf, "-g", globals};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, startupLog.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0644);
        pid_t pid = -1;
        const int rc = ::posix_spawn(&pid, kBinary, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid)
                return; // it exited: most likely the port was taken meanwhile
            if (std::filesystem::exists(dir_ / "nginx.pid") && Accepts(port_)) {
                pid_ = pid;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }

    void Stop() {
        if (pid_ < 0)
            return;
        ::kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        pid_ = -1;
    }

    std::filesystem::path dir_;
    std::vector<Certificate> certificates_;
    std::vector<std::uint16_t> tlsPorts_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

} // namespace tw::testing
