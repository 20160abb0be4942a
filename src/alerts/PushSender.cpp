/*
 * Sends one push and turns each way it can end into a PushOutcome. For most failures Failed puts
 * the host before the reason, reading it from the address again through HostOf.
 */
#include "alerts/PushSender.hpp"

#include "net/Address.hpp"
#include "text/Error.hpp"

#include <new>

namespace tw {
namespace {

// The push address's host, or nothing when the address cannot be read (its failure then says so).
std::string HostOf(const std::string& url) {
    try {
        return net::ReadAddress(url, nullptr, net::LeadBytesOf(CodePage::Utf8()), /*httpsAllowed=*/true).Host;
    } catch (...) {
        return {};
    }
}

PushOutcome Failed(const PushRequest& request, std::string reason) {
    const std::string host = HostOf(request.Url);
    // An unreadable address leaves the host empty, and the reason then stands alone.
    return {PushOutcome::Result::Failed, host.empty() ? std::move(reason) : host + ": " + reason};
}

} // namespace

PushOutcome SendPush(net::HttpClient& client, const net::ClientOptions& options, const PushRequest& request,
                     const net::WaitHook& hook) {
    try {
        client.SetOptions(options);
        if (request.Post)
            client.Post(request.Url, request.Body, request.Type, hook);
        else
            client.Get(request.Url, hook);
        return {};
    } catch (const net::FetchStopped&) {
        // Caught ahead of the general handlers, which would report a requested stop as a failure.
        return {PushOutcome::Result::Stopped, {}};
    } catch (const std::bad_alloc&) {
        // Skips Failed, whose address parsing and joined text could need memory again.
        return {PushOutcome::Result::Failed, "Out of memory."};
    } catch (const std::exception& e) {
        return Failed(request, e.what());
    } catch (...) {
        return Failed(request, "Unknown error");
    }
}

} // namespace tw
