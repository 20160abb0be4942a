#include "alerts/PushSender.hpp"

#include "text/Error.hpp"

#include <new>

namespace tw {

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
        return {PushOutcome::Result::Stopped, {}};
    } catch (const std::bad_alloc&) {
        return {PushOutcome::Result::Failed, "Out of memory."};
    } catch (const std::exception& e) {
        return {PushOutcome::Result::Failed, e.what()};
    } catch (...) {
        return {PushOutcome::Result::Failed, "Unknown error"};
    }
}

} // namespace tw
