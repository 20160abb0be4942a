#pragma once
// Sending a push: the request BuildPush made goes out through the page client, with the site's
// switches (https, User-Agent) and the client's limits. A push that fails never ends anything: the
// outcome carries its message instead of an exception. The message is the push address's host, ": "
// and the client's error text; the rest of the address (whose path or query usually holds the
// service's key) and any user information are never part of it. Tested by PushSenderTest.cpp.
#include "alerts/Push.hpp"
#include "net/HttpClient.hpp"
#include "net/Stream.hpp"

#include <string>

namespace tw {

struct PushOutcome {
    enum class Result {
        Sent,    // the service answered with a 2xx status
        Failed,  // 'Failure' says why
        Stopped, // the wait hook asked to stop
    };
    Result Outcome = Result::Sent;
    std::string Failure;
};

// 'hook' runs while the push waits on the network, as during a page request.
PushOutcome SendPush(net::HttpClient& client, const net::ClientOptions& options, const PushRequest& request,
                     const net::WaitHook& hook = {});

} // namespace tw
