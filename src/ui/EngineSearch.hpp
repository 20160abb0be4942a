#pragma once
// The search run as the program does it: the engine's whole run, its pages fetched over HTTP by the
// process's one client, whose waits let the window's events through.
#include "text/CodePage.hpp"
#include "text/Collation.hpp"
#include "ui/MainFrm.hpp"

namespace tw::net {
class HttpClient;
}

namespace tw::ui {

// 'client', 'codePage' and 'collation' must outlive every run of the returned runner.
SearchRunner MakeEngineRunner(net::HttpClient& client, const CodePage& codePage, const Collation& collation);

} // namespace tw::ui
