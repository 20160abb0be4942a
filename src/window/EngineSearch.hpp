#pragma once
// The search run as the window programs do it (Qt and Win32 alike): the engine's whole run, its
// pages fetched over HTTP by the process's one client, whose waits let the window's events
// through; the push goes the same way. Tested through the Qt window by tests/ui/EngineSearchTest.cpp.
#include "text/CodePage.hpp"
#include "text/Collation.hpp"
#include "window/WindowLogic.hpp"
#include <filesystem>

namespace tw::net {
class HttpClient;
}

namespace tw::window {

// 'client', 'codePage' and 'collation' must outlive every run of the returned runner. With
// [options] browser the browser keeps its profile folder in 'settingsFolder' (beside config.dat).
SearchRunner MakeEngineRunner(net::HttpClient& client, const CodePage& codePage, const Collation& collation,
                              const std::filesystem::path& settingsFolder = {});

// The push of the profile's [alerts] over the same client, whose waits let the window's events
// through. 'client' must outlive every push.
PushSender MakeEnginePusher(net::HttpClient& client);

} // namespace tw::window
