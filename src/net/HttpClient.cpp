#include "net/HttpClient.hpp"

#include "net/Connection.hpp"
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
        const ResponseHead head = Exchange(target, payload, wait);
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
            ReadBodyOrClose(head, &body, wait);
            FinishResponse(head);
            if (const std::string* type = head.Find("Content-Type"))
                lastContentType_ = *type;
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

ResponseHead HttpClient::Exchange(const Address& target, const Payload* payload, NetWait& wait) {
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
    const std::string request =
        payload ? BuildPostRequest(target, cookieHeader, options_.UserAgent, {payload->Type, payload->Body})
                : BuildRequest(target, cookieHeader, options_.UserAgent);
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
