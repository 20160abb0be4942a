#pragma once
// The search run as the program does it: the engine's whole run, its pages fetched over HTTP by the
// process's one client, whose waits let the window's events through; the push goes the same way.
#include "text/CodePage.hpp"
#include "text/Collation.hpp"
#include "ui/MainFrm.hpp"

namespace tw::net {
class HttpClient;
}

namespace tw::ui {

// 'client', 'codePage' and 'collation' must outlive every run of the returned runner.
SearchRunner MakeEngineRunner(net::HttpClient& client, const CodePage& codePage, const Collation& collation);

// The push of the profile's [alerts] over the same client, whose waits let the window's events
// through. 'client' must outlive every push.
window::PushSender MakeEnginePusher(net::HttpClient& client);

} // namespace tw::ui
