#pragma once
// The HTTP/1.1 client that fetches listing pages (GET, or POST for a site asked with a form) and
// sends pushes (GET or POST), plain TCP
// straight to the host (TLS over it for https addresses when the site profile allows them), or
// through an HTTP proxy when the options name one (Proxy.hpp: plain requests in absolute form,
// https through a CONNECT tunnel with the same TLS checks; a proxy that cannot be reached, refuses
// the tunnel or asks for credentials fails with a message naming it by host and port), and by
// default no compression asked for. One client serves every fetch of a process and keeps between fetches
// the open connection, the cookies sites have set and the last address requested (the base of relative addresses).
//
// How a fetch goes: the address is read (Address.hpp); an open connection to another scheme, host
// or port, or one the server has closed, is closed; a new connection to an https address runs the
// TLS handshake (TlsStream.hpp) before anything is sent; the request is written (Request.hpp);
// responses are read (Response.hpp), their cookies stored (CookieStore.hpp) and "100 Continue"
// skipped. A 3xx other than 304, or any response with "Location", is a redirect: its body is
// drained with a short time limit and its target requested, up to the 15th redirect response, which
// ends the fetch with an empty body. A POST redirected by 307 or 308 is sent again with its body to
// the target; any other redirect of a POST is followed with a GET. A 2xx body is the result; any
// other status fails with a StatusError (StatusError.hpp): its status line (with PageDetails'
// SiteWords and a short text body, a second line with the site's own words, SiteWords.hpp), after
// the body is read, so the connection stays usable (a body that cannot be read closes the
// connection; the status line is still the message).
// An HTTP/1.0 answer without "Connection: keep-alive" ends its connection, as such a server closes
// it soon after. A GET sent on a kept connection that fails before any byte of an answer came (the
// server closed the connection meanwhile) is sent once more on a new connection; a POST never is,
// nor a request whose time limit ran out. A new connection's failure is the fetch's failure.
//
// Safety rules of this client:
//  - Connecting (name lookup included) and every wait for response data have time limits; an
//    expired limit fails with "Socket Error # 10060" CR LF "Connection timed out.".
//  - Any failure inside a request or response (network error, time limit, overlong line, too many
//    header lines, stop request) closes the connection, so the next fetch never reads the rest of
//    a half-read response. A connection holding bytes no request asked for is closed too.
//  - User information in an address ("user:password@host") is dropped: no credentials are ever
//    sent, since they would travel in the clear. A 401 answer fails like any error status.
//  - Header lines are never folded on the way out; servers reject folded request headers.
//  - A body longer than MaxBodyBytes (announced or received) fails with "Response body exceeds
//    <limit>." and closes the connection; memory grows with the bytes that arrive, never with the
//    length a server announces beyond a first step (Connection.hpp has the figures).
//
// Switched on by the site profile, for the page fetches (the options of a push leave them off):
//  - PageDetails: the profile's own header lines, after the fixed ones (Request.hpp), GETs and
//    POSTs; the site's words in the message of an error status.
//  - Compress: the request (a GET or a POST) asks for "gzip, deflate"; a body in either coding is
//    decoded before it is handed back (ContentDecoder.hpp), the body limit counting the decoded bytes; a coding
//    asked for by nobody fails the fetch. Without the switch a gzip or deflate body is decoded
//    all the same (LastCompressedUnasked tells so), and a body in another coding is handed back
//    as it came.
//  - Conditional (GETs only): the validators and the decoded body of the last page at each address
//    are kept (PageCache.hpp); the next request for the address sends them, and a 304 answer hands back the
//    kept body. Without a kept page a 304 fails like any other status. Validators with control
//    bytes or past kMaxValidatorBytes are never kept nor sent; an error answer drops the kept page.
//
// Tested by HttpClientTest.cpp (scripted server) and NginxTest.cpp (a real web server).
#include "net/Address.hpp"
#include "net/CookieStore.hpp"
#include "net/PageCache.hpp"
#include "net/Request.hpp"
#include "net/Stream.hpp"
#include "text/CodePage.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::net {

// A page buffer (or the buffer of a compressed page before it is decoded) keeps at most this much
// room past a fetch that fills no more than a quarter of it; a larger page's room is given back.
inline constexpr std::size_t kKeptRoomBytes = 8u << 20;

// The 15th redirect response of one fetch ends it with an empty body; 14 redirects are followed.
inline constexpr int kRedirectLimit = 15;

// Site switches of the client, from the site profile. The defaults are the client's first design.
struct ClientOptions {
    bool Https = false;       // https:// addresses and redirect targets are fetched over TLS
    std::string UserAgent;    // the User-Agent header; empty: kUserAgentValue
    bool Compress = false;    // pages are asked for gzip or deflate coded and decoded
    bool Conditional = false; // pages are asked for conditionally; a 304 hands back the kept page
};

// What the site profile adds to its page requests past the switches.
struct PageDetails {
    std::vector<ExtraHeader> Headers; // its own headers (Request.hpp), sent with every request
    bool SiteWords = false;           // an error status's message has the site's words (SiteWords.hpp)
};

struct ClientLimits {
    std::chrono::milliseconds ConnectTimeout{30000};      // name lookup and connection attempt
    std::chrono::milliseconds ReadTimeout{30000};         // every wait for response data (and to send),
                                                          // the TLS handshake's waits included
    std::chrono::milliseconds RedirectDrainTimeout{4000}; // every wait while draining a redirect body
    std::size_t MaxLineBytes = 16384;                     // status, header and chunk-size lines
    std::size_t MaxHeaderLines = 1000;                    // header lines of one response, or of one trailer
    std::uint64_t MaxBodyBytes = 256u << 20;              // body of one response, after its framing
    std::chrono::milliseconds WaitHookInterval{50};       // the wait hook runs at least this often
};

class Connection;
struct Proxy;
struct ResponseHead;

class HttpClient {
public:
    // 'codePage' is the code page of the addresses: it tells which bytes begin a double-byte
    // character when "\" is read in one. 'connector' opens connections (real sockets when null).
    explicit HttpClient(CodePage codePage, ClientLimits limits = {});
    HttpClient(ClientLimits limits, std::unique_ptr<Connector> connector, CodePage codePage);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The body of the final response at 'address', its bytes unchanged; empty for a 204 answer, an
    // empty body or a fetch ended by the redirect limit. Throws Error with the message the user
    // sees; FetchStopped when 'hook' returned false. 'hook' runs at least every WaitHookInterval
    // while the fetch waits on the network.
    std::string Get(std::string_view address, const WaitHook& hook = {});
    // As Get, into 'body': its bytes are replaced, and its memory is received into before any more
    // is taken. A buffer kept across fetches is cleared once, not on every fetch, and keeps as much
    // memory as the longest body it received, up to kKeptRoomBytes; past that, a body that fills
    // no more than a quarter of it has the rest given back. After a failure it is empty.
    void Get(std::string_view address, std::string& body, const WaitHook& hook = {});

    // As Get, for a POST of 'body' with the Content-Type 'contentType' (see the redirect rule above).
    std::string Post(std::string_view address, std::string_view body, std::string_view contentType,
                     const WaitHook& hook = {});
    // As Post, into 'out' as Get fills its 'body'.
    void Post(std::string_view address, std::string_view body, std::string_view contentType, std::string& out,
              const WaitHook& hook = {});

    // The switches for the fetches from now on; the page details are dropped with them (a push's
    // options have none). The open connection and the cookies stay.
    void SetOptions(ClientOptions options) {
        options_ = std::move(options);
        details_ = {};
    }
    // The details of the site profile's page requests, until the next SetOptions.
    void SetPageDetails(PageDetails details) { details_ = std::move(details); }
    // The proxy of every fetch from now on, pages and pushes alike (SetOptions leaves it): empty
    // for none, "http://[USER:PASSWORD@]HOST:PORT" or "system" (Proxy.hpp). A setting that is no
    // proxy address fails each fetch with "Invalid proxy setting: ...".
    void SetProxy(std::string setting) { proxy_ = std::move(setting); }

    // The "Content-Type" value of the page the last successful Get returned; empty when it had none.
    const std::string& LastContentType() const { return lastContentType_; }

    // True when the page the last Get returned came gzip or deflate coded although the request
    // asked for "identity" (no compress switch): the client decoded it all the same.
    bool LastCompressedUnasked() const { return lastCompressedUnasked_; }
    // The address of the last request sent (after a Get, the last of its redirects, the page's own
    // address): scheme, "://", the Host header's value and the request target; empty before the
    // first request.
    std::string LastAddress() const;

    // The pages kept for conditional requests.
    const PageCache& KeptPages() const { return keptPages_; }

    // Closes the open connection, if any.
    void Disconnect();
    bool IsConnected() const { return connection_ != nullptr; }

private:
    struct Payload {
        std::string_view Body;
        std::string_view Type;
    };
    const LeadByteTable& LeadBytes();
    // Get and Post into 'body': 'payload' null for a GET. On a failure 'body' is emptied.
    void Fetch(std::string_view address, const Payload* payload, const WaitHook& hook, std::string& body);
    // Fetch, leaving 'body' as it is on a failure.
    void FetchInto(std::string_view address, const Payload* payload, const WaitHook& hook, std::string& body);
    // Sends the request for 'target' (a POST of 'payload' when there is one) on a fitting
    // connection and reads response heads up to the first that is not "100 Continue", storing the
    // cookies of each.
    // 'kept' is the page kept for the target, whose validators a conditional GET sends.
    ResponseHead Exchange(const Address& target, const Payload* payload, const KeptPage* kept, NetWait& wait);
    // Reads the 2xx body of 'head' into 'body', decoding it when compressed pages were asked for.
    void ReadPage(const ResponseHead& head, std::string& body, NetWait& wait);
    // Reads the body of 'head'; a failure closes the connection and passes on.
    void ReadBodyOrClose(const ResponseHead& head, std::string* out, NetWait& wait);
    // The site's own words in the body of an error answer 'head' (decoded when it came compressed),
    // or empty.
    std::string ErrorBodyWords(const ResponseHead& head, const std::string& body) const;
    // Drops the body of a redirect response; failures and time-outs only close the connection.
    void DrainRedirectBody(const ResponseHead& head, NetWait& wait);
    // After a whole response: closes the connection when the response or the server closed it.
    void FinishResponse(const ResponseHead& head);
    // A new connection for 'target': straight to it, or to 'proxy' (through its tunnel for https).
    std::unique_ptr<Connection> Open(const Address& target, const Proxy* proxy, NetWait& wait);

    ClientLimits limits_;
    ClientOptions options_;
    PageDetails details_;
    std::string lastContentType_;
    bool lastCompressedUnasked_ = false;
    std::string proxy_;     // the proxy setting
    std::string route_;     // how the open connection goes: scheme, host and port, and the proxy
    std::string proxyName_; // the proxy of the last exchange ("HOST:PORT"), or empty
    std::unique_ptr<Connector> connector_;
    CodePage codePage_;
    std::optional<LeadByteTable> leadBytes_;
    std::optional<Address> current_;
    std::unique_ptr<Connection> connection_;
    CookieStore cookies_;
    std::string encoded_; // a compressed body before it is decoded; its memory kept
    PageCache keptPages_;
};

} // namespace tw::net
