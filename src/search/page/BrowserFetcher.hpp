#pragma once
// Pages a browser draws: for a site whose list page is an empty frame that its scripts fill, the
// system's browser (Chromium or Google Chrome on Linux, Microsoft Edge or Chrome on Windows) runs
// headless with the page's address and hands back the document its scripts have built. Virtual
// time lets the page's timers run at once while the browser waits for the page's own requests to
// come back, so the document is read after them, not at the load event. The browser keeps its own
// profile folder (browser/ beside the settings), so cookies and a login the user made in it with
// `ticketwatch-cli browser` carry over from run to run. The browser is a child process: started
// without a shell, the address one argument, ended with everything it started when the time runs
// out or the run must stop. Tested by BrowserFetcherTest.cpp.
#include "search/SearchHost.hpp"
#include "search/profile/SiteProfile.hpp"
#include "text/CodePage.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace tw {

// The virtual time a page's scripts are given: timers fire at once, the wait for the page's
// requests does not count.
inline constexpr int kBrowserVirtualTimeMs = 10000;
inline constexpr int kDefaultBrowserWaitSeconds = 30;
inline constexpr const char* kBrowserProfileFolderName = "browser";

struct BrowserSettings {
    std::filesystem::path Program;                // the browser's program file; empty: the first installed one
    std::filesystem::path ProfileFolder;          // the browser's own profile folder
    int WaitSeconds = kDefaultBrowserWaitSeconds; // the longest a page may take, in real time
    std::string ProxyServer;                      // "http://host:port" for the browser's requests; empty: none
};

// The settings of the profile's [options] browser switches, the browser's own profile folder in
// 'folder' (the settings' folder). The browser itself is chosen at the first fetch.
BrowserSettings BrowserSettingsFor(const SiteOptions& options, const std::filesystem::path& folder);

// The browser 'named' (the profile's browserpath), or the first installed one when it is empty. Throws Error naming
// what to do when there is none, or when browserpath names no file.
std::filesystem::path ChooseBrowser(const std::filesystem::path& named);

// The browser's arguments for 'address': headless with the document written to standard output,
// or (headless false) a visible window on the same profile. The sandbox stays on unless
// 'noSandbox' (the browser refuses to start with it for the administrator).
std::vector<std::string> BrowserArguments(const BrowserSettings& settings, const std::string& address, bool headless,
                                          bool noSandbox);

// Throws Error unless 'address' is an http:// or https:// address, the only kind the browser is
// given (anything else could be read by it as one of its own switches, or open a local file).
void CheckBrowserAddress(const std::string& address);

class BrowserFetcher : public PageFetcher {
public:
    // 'host' must outlive the fetcher; its ProcessEvents runs while the browser works, and false
    // ends the browser and the fetch with RunStopped. Addresses are in 'codePage'.
    BrowserFetcher(BrowserSettings settings, SearchHost& host, const CodePage& codePage);
    // The document (UTF-8) the browser built for 'address'. Throws Error naming the browser when it
    // cannot be started, fails, gives nothing, or runs past the time limit.
    std::string Fetch(const std::string& address) override;
    // The browser writes its document in UTF-8, whatever the page was sent in.
    std::string LastContentType() const override { return "text/html; charset=utf-8"; }

private:
    BrowserSettings settings_;
    SearchHost& host_;
    CodePage codePage_;
};

// Opens the browser's profile visibly at 'address' (UTF-8) so that the user can log in or pass a check
// once, and waits until the user closes it. Throws Error as Fetch does.
void OpenBrowserProfile(const BrowserSettings& settings, const std::string& address);

} // namespace tw
