// ticketwatch-cli browser: opens the browser profile that [options] browser=1 uses, visibly, at
// the site, so that the user can log in or pass a site's check once; the cookies stay in that
// profile for every later search.
#include "cli/Commands.hpp"
#include "cli/Options.hpp"
#include "search/page/BrowserFetcher.hpp"
#include "text/CodePage.hpp"
#include "text/Error.hpp"

#include <iostream>
#include <optional>

namespace tw::cli {

namespace {

constexpr const char* kUsage =
    "Usage: ticketwatch-cli browser [--profile FILE] [--url ADDRESS]\n"
    "\n"
    "Opens the browser that a profile with [options] browser=1 reads its pages with, in a window,\n"
    "on its own profile folder (browser/ beside the site profile), at the site: the address of\n"
    "--url, else the start of the profile's dataurl (its scheme and host). Log in there or pass the\n"
    "site's check, then close the browser: its cookies stay in that folder for every later search.\n"
    "Without --profile, function.ini is found as the other commands find it.\n"
    "Exit status: 0 when the browser was closed, 1 after an error, 2 for a usage error.\n";

// "https://host:port/" of an address: its scheme and authority.
std::string SiteStart(const std::string& address) {
    const std::size_t scheme = address.find("://");
    if (scheme == std::string::npos)
        return address;
    const std::size_t path = address.find_first_of("/?#", scheme + 3);
    return address.substr(0, path == std::string::npos ? address.size() : path) + "/";
}

} // namespace

int BrowserCommand(const Args& args) {
    const ParsedOptions options = ParseOptions(args, {{"--profile"}, {"--url"}});
    if (options.Help) {
        std::cout << kUsage;
        return 0;
    }
    if (!options.Problem.empty()) {
        std::cerr << "ticketwatch-cli browser: " << options.Problem << "\n" << kUsage;
        return 2;
    }
    try {
        const std::string profilePath = options.Get("--profile").value_or(DefaultProfilePath());
        const CodePage codePage = CodePage::FromLocale();
        const SiteProfile profile = LoadProfileFile(profilePath, codePage);
        const std::optional<std::string> url = options.Get("--url");
        const std::string address = url ? Utf16ToUtf8(codePage.ToUtf16(*url)) : SiteStart(Utf16ToUtf8(profile.DataUrl));
        BrowserSettings settings = BrowserSettingsFor(profile.Options, PathFromText(profilePath).parent_path());
        settings.Program = ChooseBrowser(settings.Program);
        std::cerr << "Opening " << PathToText(settings.Program) << " at " << codePage.FromUtf16(Utf8ToUtf16(address))
                  << "; close it when you are done.\n";
        OpenBrowserProfile(settings, address);
        return 0;
    } catch (...) {
        std::cerr << CurrentErrorMessage() << "\n";
        return 1;
    }
}

} // namespace tw::cli
