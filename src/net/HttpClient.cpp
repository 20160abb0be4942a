#include "net/HttpClient.hpp"

#include "net/Connection.hpp"
#include "net/ContentDecoder.hpp"
#include "net/Proxy.hpp"
#include "net/Request.hpp"
#include "net/Response.hpp"
#include "net/SiteWords.hpp"
#include "net/SocketError.hpp"
#include "net/SocketStream.hpp"
#include "net/StatusError.hpp"
#include "net/TlsStream.hpp"
#include "text/Text.hpp"

#include <charconv>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tw::net {
namespace {

CookieTime Now() {
    return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

// A 304 is left out of the range because it answers a conditional request and FetchInto serves it
// from the kept page. A Location header makes a redirect of any status, 200 included.
bool IsRedirect(const ResponseHead& head) {
    return (head.Status >= 300 && head.Status <= 399 && head.Status != 304) || head.Find("Location");
}

std::string LowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return lower;
}

// The key of an address's kept page: scheme, host, port and request target.
std::string PageKey(const Address& address) {
    // The scheme is put in small letters, so "HTTP" and "http" share one kept page; the host and
    // target go in as they stand.
    std::string key;
    for (char c : address.Scheme)
        key += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    key += "://";
    key += address.Host;
    key += ':';
    key += std::to_string(address.Port);
    key += address.Target;
    return key;
}

// A buffer holding more than kKeptRoomBytes of room is cut to its bytes once they fill no more than
// a kRoomShare-th of it: a watcher that met one large page goes back to the memory of its usual
// pages. A body's own growth (Connection.hpp: kBodyGrowth) leaves it about that much room at most,
// so a large page that comes again and again is not copied for it. Returns true when it gave room
// back.
constexpr std::size_t kRoomShare = kBodyGrowth;

bool GiveBackRoom(std::string& buffer) {
    if (buffer.capacity() <= kKeptRoomBytes || buffer.size() > buffer.capacity() / kRoomShare)
        return false;
    std::string(buffer).swap(buffer);
    return true;
}

// After large buffers were given back: the C library hands its free memory back to the system too
// (glibc keeps the freed middle of its heap otherwise, where the steps of a large page's growth lay).
void ReturnFreeMemory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

// True unless the head announces a body longer than 'limit' bytes.
bool AnnouncesAtMost(const ResponseHead& head, std::size_t limit) {
    const std::string* length = head.Find("Content-Length");
    if (!length)
        return true;
    const std::string_view digits = TrimView(*length);
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return ec != std::errc() || end != digits.data() + digits.size() || value <= limit;
}

} // namespace

// Passes no connector, which makes the other constructor create a SocketConnector.
HttpClient::HttpClient(CodePage codePage, ClientLimits limits) : HttpClient(limits, nullptr, std::move(codePage)) {}

HttpClient::HttpClient(ClientLimits limits, std::unique_ptr<Connector> connector, CodePage codePage)
    : limits_(limits), connector_(connector ? std::move(connector) : std::make_unique<SocketConnector>()),
      codePage_(std::move(codePage)) {}

HttpClient::~HttpClient() = default;

// Drops only the connection; cookies and kept pages stay, and the next Exchange connects again.
void HttpClient::Disconnect() {
    connection_.reset();
}

// Built from codePage_ at the first call and kept, since every address that is read needs it.
const LeadByteTable& HttpClient::LeadBytes() {
    if (!leadBytes_)
        leadBytes_ = LeadBytesOf(codePage_);
    return *leadBytes_;
}

std::string HttpClient::Get(std::string_view address, const WaitHook& hook) {
    std::string body;
    Fetch(address, nullptr, hook, body);
    return body;
}

// Lets the caller pass the same string again, so that its memory serves the next page.
void HttpClient::Get(std::string_view address, std::string& body, const WaitHook& hook) {
    Fetch(address, nullptr, hook, body);
}

std::string HttpClient::Post(std::string_view address, std::string_view body, std::string_view contentType,
                             const WaitHook& hook) {
    std::string result;
    Post(address, body, contentType, result, hook);
    return result;
}

std::string HttpClient::LastAddress() const {
    return current_ ? current_->Scheme + "://" + current_->HostHeader() + current_->Target : std::string();
}

void HttpClient::Post(std::string_view address, std::string_view body, std::string_view contentType, std::string& out,
                      const WaitHook& hook) {
    const Payload payload{body, contentType};
    Fetch(address, &payload, hook, out);
}

void HttpClient::Fetch(std::string_view address, const Payload* payload, const WaitHook& hook, std::string& body) {
    // The body's old bytes stay until the final body replaces them: they are its room. Room that a
    // large page made and a smaller one leaves mostly unused is given back afterwards.
    try {
        FetchInto(address, payload, hook, body);
    } catch (...) {
        body.clear();
        if (GiveBackRoom(body) | GiveBackRoom(encoded_))
            ReturnFreeMemory();
        throw;
    }
    if (GiveBackRoom(body) | GiveBackRoom(encoded_))
        ReturnFreeMemory();
}

void HttpClient::FetchInto(std::string_view address, const Payload* payload, const WaitHook& hook, std::string& body) {
    NetWait wait(hook, limits_.WaitHookInterval);
    lastContentType_.clear();
    lastCompressedUnasked_ = false;
    Address target = ReadAddress(address, current_ ? &*current_ : nullptr, LeadBytes(), options_.Https);
    for (int redirects = 0;;) {
        current_ = target;
        const bool conditional = options_.Conditional && !payload;
        const std::string key = conditional ? PageKey(target) : std::string();
        const KeptPage* kept = conditional ? keptPages_.Ask(key) : nullptr;
        const ResponseHead head = Exchange(target, payload, kept, wait);
        if (IsRedirect(head)) {
            ++redirects;
            if (head.Status != 307 && head.Status != 308)
                payload = nullptr; // the target is fetched with a GET
            DrainRedirectBody(head, wait);
            FinishResponse(head);
            if (redirects >= kRedirectLimit) {
                body.clear();
                return;
            }
            const std::string* location = head.Find("Location");
            target = ReadAddress(location ? TrimView(*location) : std::string_view(), &*current_, LeadBytes(),
                                 options_.Https);
            continue;
        }
        if (head.Status >= 200 && head.Status <= 299) {
            ReadPage(head, body, wait);
            const std::string* type = head.Find("Content-Type");
            if (type)
                lastContentType_ = *type;
            if (conditional) {
                const std::string* etag = head.Find("ETag");
                const std::string* modified = head.Find("Last-Modified");
                if ((etag && !etag->empty()) || (modified && !modified->empty()))
                    keptPages_.Keep(key, etag ? *etag : "", modified ? *modified : "", type ? *type : "", body);
                else
                    keptPages_.Drop(key);
            }
            return;
        }
        if (head.Status == 304 && kept) {
            // Unchanged since the kept page: it is the page again. A 304 has no body.
            FinishResponse(head);
            body.assign(kept->Body);
            lastContentType_ = kept->ContentType;
            keptPages_.Confirm(key, head.Find("ETag"), head.Find("Last-Modified"));
            return;
        }
        // A short body is kept for the site's own words; a longer one is dropped as it comes.
        const bool keep = details_.SiteWords && AnnouncesAtMost(head, kMaxSiteWordsBodyBytes);
        std::string errorBody;
        try {
            ReadBodyOrClose(head, keep ? &errorBody : nullptr, wait);
        } catch (const FetchStopped&) {
            throw;
        } catch (const Error&) {
            // The connection is closed; the status stays the failure the user is told of.
            errorBody.clear();
        }
        FinishResponse(head);
        if (conditional)
            keptPages_.Drop(key); // an error answer says nothing of the kept page: it is not sent again
        if (head.Status == 407 && !proxyName_.empty())
            throw Error("Proxy " + proxyName_ + " asks for credentials: " + head.StatusLine);
        throw StatusError(head, ErrorBodyWords(head, errorBody));
    }
}

std::string HttpClient::ErrorBodyWords(const ResponseHead& head, const std::string& body) const {
    if (body.empty() || body.size() > kMaxSiteWordsBodyBytes)
        return {};
    const std::string* type = head.Find("Content-Type");
    const std::string* codingValue = head.Find("Content-Encoding");
    const ContentCoding coding = codingValue ? ContentCodingOf(*codingValue) : ContentCoding::Identity;
    if (coding == ContentCoding::Other)
        return {};
    try {
        std::string decoded;
        if (coding != ContentCoding::Identity)
            DecodeContent(coding, body, decoded, kMaxSiteWordsBodyBytes);
        return SiteWords(coding == ContentCoding::Identity ? body : decoded, type ? *type : "", codePage_);
    } catch (const Error&) {
        return {}; // a body that cannot be read has no words; the status line says what happened
    }
}

std::unique_ptr<Connection> HttpClient::Open(const Address& target, const Proxy* proxy, NetWait& wait) {
    const bool secure = target.IsHttps();
    if (!proxy) {
        auto stream = connector_->Connect(target.Host, target.Port, limits_.ConnectTimeout, wait);
        if (secure)
            stream = StartTls(std::move(stream), target.Host, limits_.ReadTimeout, wait);
        return std::make_unique<Connection>(std::move(stream), target.Host, target.Port, limits_.MaxLineBytes);
    }
    const std::string name = "Proxy " + proxy->Name();
    std::unique_ptr<Stream> stream;
    try {
        stream = connector_->Connect(proxy->Host, proxy->Port, limits_.ConnectTimeout, wait);
    } catch (const Error& error) {
        throw Error(name + " cannot be reached: " + error.what());
    }
    auto connection = std::make_unique<Connection>(std::move(stream), proxy->Host, proxy->Port, limits_.MaxLineBytes);
    if (!secure)
        return connection;
    // https: a tunnel to the site, and TLS with the site through it.
    const std::string site = target.Host + ":" + std::to_string(target.Port);
    ResponseHead head;
    try {
        connection->Write(BuildConnectRequest(target, proxy->Authorization), limits_.ReadTimeout, wait);
        head = ReadResponseHead(*connection, limits_.MaxHeaderLines, limits_.ReadTimeout, wait);
    } catch (const Error& error) {
        throw Error(name + " failed to open a tunnel to " + site + ": " + error.what());
    }
    if (head.Status < 200 || head.Status > 299)
        throw Error(name + " refused the tunnel to " + site + ": " + head.StatusLine);
    stream = connection->TakeStream();
    if (!stream)
        throw Error(name + " sent bytes before the tunnel to " + site + " opened.");
    stream = StartTls(std::move(stream), target.Host, limits_.ReadTimeout, wait);
    return std::make_unique<Connection>(std::move(stream), target.Host, target.Port, limits_.MaxLineBytes);
}

ResponseHead HttpClient::Exchange(const Address& target, const Payload* payload, const KeptPage* kept, NetWait& wait) {
    const bool secure = target.IsHttps();
    const std::optional<Proxy> proxy =
        ProxyFor(proxy_, target, NamesSystemProxy(proxy_) ? ReadSystemProxy() : ProxyEnvironment{});
    proxyName_ = proxy ? proxy->Name() : std::string();
    std::string route = (secure ? "https://" : "http://") + LowerCase(target.Host) + ":" + std::to_string(target.Port);
    if (proxy)
        route = "proxy " + LowerCase(proxy->Name()) + (secure ? " to " + route : std::string());
    if (connection_ && (route != route_ || connection_->IsStale()))
        connection_.reset();
    // A kept connection the server closed while the request was on its way fails before any byte
    // of an answer: a GET is sent once more on a new connection. A POST never is, since the server
    // may have acted on it; a time limit is not retried, since the server may still be working.
    bool mayRetry = connection_ != nullptr && !payload;
    for (;;) {
        if (!connection_) {
            connection_ = Open(target, proxy ? &*proxy : nullptr, wait);
            route_ = route;
        }
        const std::string cookieHeader = cookies_.CookieHeader(target.Host, target.DirectoryPath(), Now(), secure);
        GetExtras extras;
        extras.Headers = details_.Headers;
        if (options_.Compress)
            extras.AcceptEncoding = kCompressedAcceptEncodingValue;
        if (kept) {
            extras.IfNoneMatch = kept->ETag;
            extras.IfModifiedSince = kept->LastModified;
        }
        std::string request =
            payload ? BuildPostRequest(target, cookieHeader, options_.UserAgent, {payload->Type, payload->Body}, extras)
                    : BuildRequest(target, cookieHeader, options_.UserAgent, extras);
        if (proxy && !secure)
            request = ThroughProxy(std::move(request), target, proxy->Authorization);
        const std::uint64_t receivedBefore = connection_->BytesReceived();
        try {
            connection_->Write(request, limits_.ReadTimeout, wait);
            for (;;) {
                ResponseHead head = ReadResponseHead(*connection_, limits_.MaxHeaderLines, limits_.ReadTimeout, wait);
                const CookieTime now = Now();
                for (const char* name : {"Set-Cookie", "Set-Cookie2"})
                    for (std::string_view value : head.FindAll(name))
                        cookies_.Store(value, target.Host, now, secure);
                if (head.Status != 100)
                    return head;
            }
        } catch (const Error& error) {
            const bool answered = connection_->BytesReceived() != receivedBefore;
            const auto* socketError = dynamic_cast<const SocketError*>(&error);
            connection_.reset();
            if (!mayRetry || answered || (socketError && socketError->Code() == kWsaTimedOut))
                throw;
            mayRetry = false;
        } catch (...) {
            connection_.reset();
            throw;
        }
    }
}

void HttpClient::ReadPage(const ResponseHead& head, std::string& body, NetWait& wait) {
    const std::string* codingValue = head.Find("Content-Encoding");
    ContentCoding coding = codingValue ? ContentCodingOf(*codingValue) : ContentCoding::Identity;
    if (!options_.Compress && coding == ContentCoding::Other)
        coding = ContentCoding::Identity; // unasked and unknown: the bytes as they came, as always
    if (coding == ContentCoding::Identity) {
        ReadBodyOrClose(head, &body, wait);
        FinishResponse(head);
        return;
    }
    // The coded body first, within the body limit; then the decoded one, within it again.
    ReadBodyOrClose(head, coding == ContentCoding::Other ? nullptr : &encoded_, wait);
    FinishResponse(head);
    if (coding == ContentCoding::Other)
        throw Error(UndecodableMessage(TrimView(*codingValue), "a coding that was not asked for"));
    // A site that compresses although the request asked for "identity" is decoded all the same.
    lastCompressedUnasked_ = !options_.Compress;
    DecodeContent(coding, encoded_, body, limits_.MaxBodyBytes);
}

void HttpClient::ReadBodyOrClose(const ResponseHead& head, std::string* out, NetWait& wait) {
    try {
        ReadBody(*connection_, head, out, limits_.MaxHeaderLines, limits_.ReadTimeout, wait, limits_.MaxBodyBytes);
    } catch (...) {
        // How much of the body was read is unknown here, and its rest would be taken for the next
        // response's head.
        connection_.reset();
        throw;
    }
}

void HttpClient::DrainRedirectBody(const ResponseHead& head, NetWait& wait) {
    try {
        // Uses a time limit of its own in place of ReadTimeout, because the bytes are not wanted
        // and only the connection is saved by reading them.
        ReadBody(*connection_, head, nullptr, limits_.MaxHeaderLines, limits_.RedirectDrainTimeout, wait,
                 limits_.MaxBodyBytes);
    } catch (const FetchStopped&) {
        connection_.reset();
        throw;
    } catch (const Error&) {
        connection_.reset(); // a redirect whose body cannot be read is still followed
    } catch (...) {
        connection_.reset();
        throw;
    }
}

void HttpClient::FinishResponse(const ResponseHead& head) {
    // The connection may already be gone, closed by a body read that failed and was passed over,
    // hence the null test.
    if (connection_ && (head.ClosesConnection() || connection_->PeerClosed()))
        connection_.reset();
}

} // namespace tw::net
