#include "net/HttpClient.hpp"

#include "net/Connection.hpp"
#include "net/ContentDecoder.hpp"
#include "net/Request.hpp"
#include "net/Response.hpp"
#include "net/SocketStream.hpp"
#include "net/TlsStream.hpp"
#include "text/Text.hpp"

namespace tw::net {
namespace {

CookieTime Now() {
    return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

bool IsRedirect(const ResponseHead& head) {
    return (head.Status >= 300 && head.Status <= 399 && head.Status != 304) || head.Find("Location");
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// The key of an address's kept page: scheme, host, port and request target.
std::string PageKey(const Address& address) {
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

} // namespace

HttpClient::HttpClient(CodePage codePage, ClientLimits limits) : HttpClient(limits, nullptr, std::move(codePage)) {}

HttpClient::HttpClient(ClientLimits limits, std::unique_ptr<Connector> connector, CodePage codePage)
    : limits_(limits), connector_(connector ? std::move(connector) : std::make_unique<SocketConnector>()),
      codePage_(std::move(codePage)) {}

HttpClient::~HttpClient() = default;

void HttpClient::Disconnect() {
    connection_.reset();
}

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

void HttpClient::Get(std::string_view address, std::string& body, const WaitHook& hook) {
    Fetch(address, nullptr, hook, body);
}

std::string HttpClient::Post(std::string_view address, std::string_view body, std::string_view contentType,
                             const WaitHook& hook) {
    const Payload payload{body, contentType};
    std::string result;
    Fetch(address, &payload, hook, result);
    return result;
}

std::string HttpClient::LastAddress() const {
    return current_ ? current_->Scheme + "://" + current_->HostHeader() + current_->Target : std::string();
}

void HttpClient::Fetch(std::string_view address, const Payload* payload, const WaitHook& hook, std::string& body) {
    // The body's old bytes stay until the final body replaces them: they are its room.
    try {
        FetchInto(address, payload, hook, body);
    } catch (...) {
        body.clear();
        throw;
    }
}

void HttpClient::FetchInto(std::string_view address, const Payload* payload, const WaitHook& hook, std::string& body) {
    NetWait wait(hook, limits_.WaitHookInterval);
    lastContentType_.clear();
    Address target = ReadAddress(address, current_ ? &*current_ : nullptr, LeadBytes(), options_.Https);
    for (int redirects = 0;;) {
        current_ = target;
        const bool conditional = options_.Conditional && !payload;
        const std::string key = conditional ? PageKey(target) : std::string();
        const KeptPage* kept = conditional ? keptPages_.Find(key) : nullptr;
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
        try {
            ReadBodyOrClose(head, nullptr, wait);
        } catch (const FetchStopped&) {
            throw;
        } catch (const Error&) {
            // The connection is closed; the status stays the failure the user is told of.
        }
        FinishResponse(head);
        throw Error(head.StatusLine);
    }
}

ResponseHead HttpClient::Exchange(const Address& target, const Payload* payload, const KeptPage* kept, NetWait& wait) {
    const bool secure = target.IsHttps();
    if (connection_ && (!EqualsIgnoringCase(connection_->Host(), target.Host) || connection_->Port() != target.Port ||
                        connectionSecure_ != secure || connection_->IsStale()))
        connection_.reset();
    if (!connection_) {
        auto stream = connector_->Connect(target.Host, target.Port, limits_.ConnectTimeout, wait);
        if (secure)
            stream = StartTls(std::move(stream), target.Host, limits_.ReadTimeout, wait);
        connection_ = std::make_unique<Connection>(std::move(stream), target.Host, target.Port, limits_.MaxLineBytes);
        connectionSecure_ = secure;
    }
    const std::string cookieHeader = cookies_.CookieHeader(target.Host, target.DirectoryPath(), Now(), secure);
    GetExtras extras;
    if (options_.Compress)
        extras.AcceptEncoding = kCompressedAcceptEncodingValue;
    if (kept) {
        extras.IfNoneMatch = kept->ETag;
        extras.IfModifiedSince = kept->LastModified;
    }
    const std::string request =
        payload ? BuildPostRequest(target, cookieHeader, options_.UserAgent, {payload->Type, payload->Body})
                : BuildRequest(target, cookieHeader, options_.UserAgent, extras);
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
    } catch (...) {
        connection_.reset();
        throw;
    }
}

void HttpClient::ReadPage(const ResponseHead& head, std::string& body, NetWait& wait) {
    const std::string* codingValue = options_.Compress ? head.Find("Content-Encoding") : nullptr;
    const ContentCoding coding = codingValue ? ContentCodingOf(*codingValue) : ContentCoding::Identity;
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
    DecodeContent(coding, encoded_, body, limits_.MaxBodyBytes);
}

void HttpClient::ReadBodyOrClose(const ResponseHead& head, std::string* out, NetWait& wait) {
    try {
        ReadBody(*connection_, head, out, limits_.MaxHeaderLines, limits_.ReadTimeout, wait, limits_.MaxBodyBytes);
    } catch (...) {
        connection_.reset();
        throw;
    }
}

void HttpClient::DrainRedirectBody(const ResponseHead& head, NetWait& wait) {
    try {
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
    if (connection_ && (head.ClosesConnection() || connection_->PeerClosed()))
        connection_.reset();
}

} // namespace tw::net
