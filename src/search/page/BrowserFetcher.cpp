#include "search/page/BrowserFetcher.hpp"

#include "net/Proxy.hpp"
#include "search/RunErrors.hpp"
#include "search/page/ChildProcess.hpp"
#include "text/CodePage.hpp"
#include "text/Error.hpp"
#include "text/FilePath.hpp"

#include <algorithm>
#include <system_error>

namespace tw {

namespace {

// How much of the browser's error output a message quotes.
constexpr std::size_t kMaxQuotedErrorBytes = 200;

std::string Name(const std::filesystem::path& program) {
    return PathToText(program);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// The last line of the browser's error output that says something of the page: the browser also
// writes lines about the desktop's services (D-Bus) it could not reach, which say nothing.
std::string ErrorLine(const std::string& err) {
    std::string chosen;
    for (std::size_t at = 0; at < err.size();) {
        std::size_t end = err.find('\n', at);
        if (end == std::string::npos)
            end = err.size();
        std::string line = err.substr(at, end - at);
        at = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (!line.empty() && line.find("dbus") == std::string::npos)
            chosen = std::move(line);
    }
    if (chosen.size() > kMaxQuotedErrorBytes)
        chosen.resize(kMaxQuotedErrorBytes);
    return chosen;
}

ChildResult RunBrowser(const BrowserSettings& settings, const std::vector<std::string>& arguments,
                       ChildOptions options) {
    std::error_code error;
    std::filesystem::create_directories(settings.ProfileFolder, error);
    try {
        return RunChild(settings.Program, arguments, options);
    } catch (const Error& e) {
        throw Error(std::string(e.what()) + ": check browserpath= in [options], or install Chromium or Google Chrome");
    }
}

} // namespace

BrowserSettings BrowserSettingsFor(const SiteOptions& options, const std::filesystem::path& folder) {
    BrowserSettings settings;
    settings.Program = PathFromText(options.BrowserPath); // chosen at the first fetch when empty
    settings.ProfileFolder = folder / kBrowserProfileFolderName;
    settings.WaitSeconds = options.BrowserWait > 0 ? options.BrowserWait : kDefaultBrowserWaitSeconds;
    // The browser takes the proxy's address on its command line, never a password (the command
    // line is there for every user of the machine to read); with proxy=system the browser follows
    // the system's setting itself.
    if (!options.Proxy.empty() && options.Proxy != net::kSystemProxy)
        settings.ProxyServer = "http://" + net::ReadProxy(options.Proxy).Name();
    return settings;
}

std::filesystem::path ChooseBrowser(const std::filesystem::path& named) {
    if (!named.empty()) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(named, error))
            throw Error("The browser named by browserpath= in [options] was not found: " + Name(named));
        return named;
    }
    const std::vector<std::filesystem::path> installed = InstalledBrowsers();
    if (installed.empty())
        throw Error("No browser was found for [options] browser: install Chromium or Google Chrome (on Windows "
                    "Microsoft Edge or Google Chrome), or name the browser's program with browserpath=");
    return installed.front();
}

void CheckBrowserAddress(const std::string& address) {
    if (!StartsWithNoCase(address, "http://") && !StartsWithNoCase(address, "https://"))
        throw Error("The browser is given only http:// and https:// addresses, not '" + address + "'");
}

std::vector<std::string> BrowserArguments(const BrowserSettings& settings, const std::string& address, bool headless,
                                          bool noSandbox) {
    std::vector<std::string> arguments;
    if (headless) {
        arguments = {"--headless", "--disable-gpu", "--mute-audio",
                     "--virtual-time-budget=" + std::to_string(kBrowserVirtualTimeMs), "--dump-dom"};
    }
    // No first-run pages, and none of the browser's own traffic (updates, sync, suggestions):
    // the browser asks only for what the page asks for.
    for (const char* quiet : {"--no-first-run", "--no-default-browser-check", "--disable-background-networking",
                              "--disable-component-update", "--disable-sync", "--disable-default-apps"})
        arguments.emplace_back(quiet);
    arguments.push_back("--user-data-dir=" + PathArgument(settings.ProfileFolder));
    if (noSandbox)
        arguments.emplace_back("--no-sandbox");
    if (!settings.ProxyServer.empty())
        arguments.push_back("--proxy-server=" + settings.ProxyServer);
    arguments.push_back(address);
    return arguments;
}

BrowserFetcher::BrowserFetcher(BrowserSettings settings, SearchHost& host, const CodePage& codePage)
    : settings_(std::move(settings)), host_(host), codePage_(codePage) {}

std::string BrowserFetcher::Fetch(const std::string& address) {
    CheckBrowserAddress(address);
    settings_.Program = ChooseBrowser(settings_.Program);
    ChildOptions options;
    options.TimeLimit = std::chrono::seconds(std::max(1, settings_.WaitSeconds));
    options.KeepWaiting = [this] { return host_.ProcessEvents(); };
    // The browser reads its address in UTF-8; the run's texts are in the code page.
    const std::string utf8 = codePage_.IsUtf8() ? address : Utf16ToUtf8(codePage_.ToUtf16(address));
    const ChildResult result =
        RunBrowser(settings_, BrowserArguments(settings_, utf8, true, RunsAsAdministrator()), options);
    const std::string browser = "The browser " + Name(settings_.Program);
    switch (result.Ending) {
    case ChildResult::End::Stopped:
        throw RunStopped();
    case ChildResult::End::TimedOut:
        throw Error(browser + " did not finish the page within " + std::to_string(settings_.WaitSeconds) +
                    " s: raise browserwait= in [options], or open the page with 'ticketwatch-cli browser' to see "
                    "what it waits for");
    case ChildResult::End::TooLong:
        throw Error(browser + " gave a document of more than " + std::to_string(kMaxChildOutBytes >> 20) + " MiB");
    case ChildResult::End::Exited:
        break;
    }
    if (result.ExitCode != 0) {
        const std::string line = ErrorLine(result.Err);
        throw Error(browser + " failed (exit status " + std::to_string(result.ExitCode) + ")" +
                    (line.empty() ? std::string() : ": " + line));
    }
    if (result.Out.empty())
        throw Error(browser + " gave no document for " + address);
    return result.Out;
}

void OpenBrowserProfile(const BrowserSettings& settings, const std::string& address) {
    CheckBrowserAddress(address);
    BrowserSettings chosen = settings;
    if (chosen.Program.empty())
        chosen.Program = ChooseBrowser({});
    ChildOptions options;
    options.ReadOutput = false;
    RunBrowser(chosen, BrowserArguments(chosen, address, false, RunsAsAdministrator()), options);
}

} // namespace tw
