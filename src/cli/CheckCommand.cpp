// ticketwatch-cli check: the rules of a site profile that cannot work, found without a page.
#include "cli/Commands.hpp"
#include "ini/IniFile.hpp"
#include "search/profile/ProfileCheck.hpp"
#include "text/Error.hpp"

#include <iostream>

namespace tw::cli {

namespace {

// Parses its few arguments by hand, loads the profile and hands it to CheckSiteProfile together
// with the same file read as a plain ini file. The findings go to standard output and decide the
// exit status.
constexpr const char* kUsage =
    "Usage: ticketwatch-cli check --profile FILE\n"
    "\n"
    "Reads the site profile and reports each rule that cannot work, one line each, naming the\n"
    "section and the rule: a rule line the rule format does not split, an index that is not a\n"
    "number or lies outside the column list, a pattern that does not compile (with the pattern\n"
    "engine's message and position), a rulsnum larger than the rules present, a '|' inside a\n"
    "pattern where the rule format splits at '|', an empty start or end key, an unknown\n"
    "[options] or [alerts] key or value, pages without [PAGE] in dataurl (or [PAGE] without pages),\n"
    "and a push template's unknown placeholder. No page is read.\n"
    "Exit status: 0 nothing found, 1 findings (or no such file), 2 for a usage error.\n";

} // namespace

int CheckCommand(const Args& args) {
    std::string profilePath;
    // Arguments are taken in order: --help answers at once, whatever follows it, and a repeated
    // --profile keeps the last path.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        }
        // The bound check keeps ++i inside the list; a --profile with no value after it falls
        // through to the usage error.
        if (a == "--profile" && i + 1 < args.size()) {
            profilePath = args[++i];
            continue;
        }
        std::cerr << "ticketwatch-cli check: unexpected argument '" << a << "'\n" << kUsage;
        return 2;
    }
    if (profilePath.empty()) {
        std::cerr << "ticketwatch-cli check: give --profile\n" << kUsage;
        return 2;
    }
    try {
        const CodePage codePage = CodePage::FromLocale();
        const SiteProfile profile = LoadProfileFile(profilePath, codePage);
        const auto findings = CheckSiteProfile(profile, IniFile::Load(profilePath), codePage);
        for (const auto& finding : findings)
            std::cout << finding.Place << ": " << finding.Text << "\n";
        std::cout << (findings.empty() ? "no findings" : std::to_string(findings.size()) + " findings") << "\n";
        // Findings share status 1 with a file that cannot be loaded; the two differ in the stream
        // used, standard output here and standard error below.
        return findings.empty() ? 0 : 1;
    } catch (const Error& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}

} // namespace tw::cli
