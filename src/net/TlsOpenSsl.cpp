// TLS through OpenSSL. The TLS engine never touches the socket: it is joined to a BIO pair whose
// network side this file moves to and from the inner stream. Inner reads go straight into the
// pair's buffer and inner writes come straight out of it, so the only copies are OpenSSL's own.
// Inner stream calls happen outside every OpenSSL call, so their exceptions (time limits, stop
// requests) never pass through OpenSSL's C frames.
#include "net/TlsStream.hpp"

#include "text/Error.hpp"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <mutex>

namespace tw::net {
namespace {

// Room of each direction of the BIO pair: several full TLS records, so one inner read can carry
// many of them.
constexpr std::size_t kPairBufferBytes = 256 * 1024;

// The text of OpenSSL's first queued error (its reason), with the certificate check's own reason
// in brackets when the check failed. Clears the queue.
std::string OpenSslReason(SSL* ssl) {
    std::string reason;
    if (const unsigned long code = ERR_get_error(); code != 0) {
        const char* text = ERR_reason_error_string(code);
        reason = text ? text : "error " + std::to_string(code);
    }
    ERR_clear_error();
    if (const long verify = SSL_get_verify_result(ssl); verify != X509_V_OK) {
        const std::string check = X509_verify_cert_error_string(verify);
        reason = reason.empty() ? check : reason + " (" + check + ")";
    }
    return reason.empty() ? "unknown error" : reason;
}

// One client context per trust store setting: it is made at the first https fetch and made anew
// when SSL_CERT_FILE or SSL_CERT_DIR has changed since, so the variables work as for any OpenSSL
// program.
class ContextCache {
public:
    // A context with one reference for the caller.
    SSL_CTX* Acquire() {
        std::lock_guard lock(mutex_);
        const std::string key = Variable("SSL_CERT_FILE") + '\n' + Variable("SSL_CERT_DIR");
        if (!context_ || key != key_) {
            SSL_CTX* fresh = Make();
            if (context_)
                SSL_CTX_free(context_);
            context_ = fresh;
            key_ = key;
        }
        SSL_CTX_up_ref(context_);
        return context_;
    }

private:
    static std::string Variable(const char* name) {
        const char* value = std::getenv(name);
        return value ? std::string("=") + value : std::string();
    }

    static SSL_CTX* Make() {
        SSL_CTX* context = SSL_CTX_new(TLS_client_method());
        if (!context)
            throw Error("TLS is not available: " + std::string(ERR_reason_error_string(ERR_get_error())));
        SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
        SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
        // A store that cannot be read leaves the context without trust anchors: every check fails.
        SSL_CTX_set_default_verify_paths(context);
        ERR_clear_error();
        return context;
    }

    std::mutex mutex_;
    std::string key_;
    SSL_CTX* context_ = nullptr;
};

ContextCache& Contexts() {
    static ContextCache* cache = new ContextCache; // lives as long as the process
    return *cache;
}

class OpenSslStream : public Stream {
public:
    OpenSslStream(std::unique_ptr<Stream> inner, std::string host) : inner_(std::move(inner)), host_(std::move(host)) {
        SSL_CTX* context = Contexts().Acquire();
        ssl_ = SSL_new(context);
        SSL_CTX_free(context); // the SSL object holds its own reference
        BIO* internal = nullptr;
        if (!ssl_ || BIO_new_bio_pair(&internal, kPairBufferBytes, &network_, kPairBufferBytes) != 1) {
            ERR_clear_error();
            throw Error("TLS handshake with " + host_ + " failed: out of memory");
        }
        SSL_set_bio(ssl_, internal, internal);
    }

    ~OpenSslStream() override {
        if (ssl_)
            SSL_free(ssl_); // frees the internal side of the pair
        if (network_)
            BIO_free(network_);
    }

    OpenSslStream(const OpenSslStream&) = delete;
    OpenSslStream& operator=(const OpenSslStream&) = delete;

    void Handshake(std::chrono::milliseconds timeout, NetWait& wait) {
        // Host names are sent (SNI) and checked; an IP address is only checked (SNI takes names).
        std::string name = host_;
        if (name.size() > 2 && name.front() == '[' && name.back() == ']')
            name = name.substr(1, name.size() - 2);
        unsigned char ip[16];
        const bool isIp = inet_pton(AF_INET, name.c_str(), ip) == 1 || inet_pton(AF_INET6, name.c_str(), ip) == 1;
        const bool named =
            isIp ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), name.c_str()) == 1
                 : SSL_set_tlsext_host_name(ssl_, name.c_str()) == 1 && SSL_set1_host(ssl_, name.c_str()) == 1;
        if (!named || name.find('\0') != std::string::npos)
            Fail("TLS handshake with ", "the host name cannot be checked");
        SSL_set_connect_state(ssl_);
        for (;;) {
            ERR_clear_error();
            const int result = SSL_do_handshake(ssl_);
            if (result == 1)
                break;
            if (!Continue(SSL_get_error(ssl_, result), "TLS handshake with ", timeout, wait))
                Fail("TLS handshake with ", "the server closed the connection");
        }
        Flush(timeout, wait);
    }

    std::size_t Read(char* buffer, std::size_t size, std::chrono::milliseconds timeout, NetWait& wait) override {
        if (closed_)
            return 0;
        for (;;) {
            ERR_clear_error();
            std::size_t got = 0;
            const int result = SSL_read_ex(ssl_, buffer, size, &got);
            if (result == 1)
                return got;
            // The server's close_notify, or the end of the inner stream, is the end of the data.
            const int error = SSL_get_error(ssl_, result);
            if (error == SSL_ERROR_ZERO_RETURN || !Continue(error, "TLS connection with ", timeout, wait)) {
                closed_ = true;
                return 0;
            }
        }
    }

    void Write(std::string_view bytes, std::chrono::milliseconds timeout, NetWait& wait) override {
        while (!bytes.empty()) {
            ERR_clear_error();
            std::size_t written = 0;
            const int result = SSL_write_ex(ssl_, bytes.data(), bytes.size(), &written);
            if (result == 1) {
                bytes.remove_prefix(written);
                Flush(timeout, wait);
                continue;
            }
            if (!Continue(SSL_get_error(ssl_, result), "TLS connection with ", timeout, wait))
                Fail("TLS connection with ", "the server closed the connection");
        }
    }

    // Stale when the server has closed, an error came, or application bytes nobody asked for are
    // waiting: decrypted in OpenSSL, still encrypted in the pair (records that came in the same
    // read as the last answer), or on the socket. TLS records that carry no such bytes (a TLS 1.3
    // session ticket) are consumed here and leave the connection usable; part of a record left
    // waiting counts as bytes nobody asked for.
    bool IsStale() override {
        if (closed_)
            return true;
        for (;;) {
            if (SSL_pending(ssl_) > 0)
                return true;
            if (BIO_ctrl_pending(SSL_get_rbio(ssl_)) == 0) {
                if (!inner_->IsStale())
                    return SSL_has_pending(ssl_) == 1;
                const WaitHook none;
                NetWait quiet(none, std::chrono::milliseconds(0));
                try {
                    if (!Fill(std::chrono::milliseconds(0), quiet))
                        return true;
                } catch (...) {
                    return true;
                }
            }
            ERR_clear_error();
            const std::size_t waiting = BIO_ctrl_pending(SSL_get_rbio(ssl_));
            char byte;
            std::size_t got = 0;
            const int result = SSL_peek_ex(ssl_, &byte, 1, &got);
            if (result == 1)
                return true;
            const int error = SSL_get_error(ssl_, result);
            ERR_clear_error();
            if (error != SSL_ERROR_WANT_READ || BIO_ctrl_pending(SSL_get_rbio(ssl_)) == waiting)
                return true; // a failure, or bytes OpenSSL would not take
        }
    }

private:
    [[noreturn]] void Fail(const char* what, const std::string& reason) {
        throw Error(what + host_ + " failed: " + reason);
    }

    // Does what OpenSSL asked for after a call that did not complete ('error' from SSL_get_error):
    // sends what it has written and, when it needs more, reads from the inner stream. Returns false
    // when the inner stream ended while OpenSSL waited for more; any other failure throws with
    // OpenSSL's reason, 'what' naming the stage.
    bool Continue(int error, const char* what, std::chrono::milliseconds timeout, NetWait& wait) {
        switch (error) {
        case SSL_ERROR_WANT_WRITE:
            Flush(timeout, wait);
            return true;
        case SSL_ERROR_WANT_READ:
            Flush(timeout, wait);
            return Fill(timeout, wait);
        default:
            Fail(what, OpenSslReason(ssl_));
        }
    }

    // Reads what the inner stream has into the pair. Returns false at the inner stream's end.
    bool Fill(std::chrono::milliseconds timeout, NetWait& wait) {
        char* room = nullptr;
        const int size = BIO_nwrite0(network_, &room);
        if (size <= 0)
            return true; // the pair is full: OpenSSL has bytes to work on
        const std::size_t n = inner_->Read(room, static_cast<std::size_t>(size), timeout, wait);
        if (n == 0)
            return false;
        BIO_nwrite(network_, &room, static_cast<int>(n));
        return true;
    }

    // Writes everything OpenSSL has produced to the inner stream.
    void Flush(std::chrono::milliseconds timeout, NetWait& wait) {
        for (;;) {
            char* data = nullptr;
            const int size = BIO_nread0(network_, &data);
            if (size <= 0)
                return;
            inner_->Write(std::string_view(data, static_cast<std::size_t>(size)), timeout, wait);
            BIO_nread(network_, &data, size);
        }
    }

    std::unique_ptr<Stream> inner_;
    std::string host_;
    SSL* ssl_ = nullptr;
    BIO* network_ = nullptr;
    bool closed_ = false;
};

} // namespace

std::unique_ptr<Stream> StartTls(std::unique_ptr<Stream> inner, const std::string& host,
                                 std::chrono::milliseconds timeout, NetWait& wait) {
    auto stream = std::make_unique<OpenSslStream>(std::move(inner), host);
    stream->Handshake(timeout, wait);
    return stream;
}

} // namespace tw::net
