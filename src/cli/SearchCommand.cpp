// ticketwatch-cli search: one search run exactly as the window makes it, printing the result list.
#include "cli/CliHost.hpp"
#include "cli/Commands.hpp"
#include "cli/Options.hpp"
#include "search/SearchRun.hpp"
#include "search/profile/SiteProfile.hpp"
#include "text/CodePage.hpp"
#include "text/Collation.hpp"

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>

namespace tw::cli {

namespace {

constexpr const char* kUsage =
    "Usage: ticketwatch-cli search [--profile FILE] --from TEXT --to TEXT --date TEXT\n"
    "                              [--keywords FILE] [--page BODYFILE ...]\n"
    "\n"
    "Runs one search as the window would and prints the result list, one line per result line.\n"
    "  --profile FILE    the site profile (function.ini)\n"
    "  --from TEXT       departure city\n"
    "  --to TEXT         destination cities, separated by '|'\n"
    "  --date TEXT       dates, separated by '|'\n"
    "  --keywords FILE   exclusion keywords, one per line\n"
    "  --page BODYFILE   a saved page body for each destination, in order, instead of fetching\n"
    "Without --profile, function.ini is taken from the folder of the ticketwatch-cli program file\n"
    "when it is there, else from $XDG_CONFIG_HOME/ticketwatch/ (~/.config/ticketwatch/ by default).\n"
    "Exit status: 0 after a normal run, 1 when the run ended with an error (message on standard\n"
    "error, after the result list so far, and on the next line where it arose), 2 for a usage error.\n";

int Usage(const std::string& problem) {
    std::cerr << "ticketwatch-cli search: " << problem << "\n" << kUsage;
    return 2;
}

// The top lines come first, then the pieces in the order of the list. Nothing is put between them,
// so a line break has to be part of a piece already.
void PrintResults(const CliHost& host) {
    std::fwrite(host.topLines.data(), 1, host.topLines.size(), stdout);
    for (const std::string& piece : host.lines)
        std::fwrite(piece.data(), 1, piece.size(), stdout);
    std::fflush(stdout);
}

} // namespace

int SearchCommand(const Args& args) {
    const ParsedOptions options =
        ParseOptions(args, {{"--profile"}, {"--from"}, {"--to"}, {"--date"}, {"--keywords"}, {"--page", true}});
    if (options.Help) {
        std::cout << kUsage;
        return 0;
    }
    if (!options.Problem.empty())
        return Usage(options.Problem);
    std::string profilePath = options.Get("--profile").value_or("");
    const std::string keywordsPath = options.Get("--keywords").value_or("");
    const std::optional<std::string> from = options.Get("--from"), to = options.Get("--to"),
                                     date = options.Get("--date");
    const std::vector<std::string> pages = options.All("--page");
    if (!from || !to || !date)
        return Usage("--from, --to and --date are required");
    if (profilePath.empty())
        profilePath = DefaultProfilePath();
    const RunInputs inputs{*to, *date};
    if (!pages.empty() && pages.size() != SplitByDelimiter(inputs.DestinationText, '|').size())
        return Usage("give one --page for each destination");

    CliHost host;
    host.departure = *from;
    try {
        const CodePage codePage = CodePage::FromLocale();
        const Collation collation = Collation::FromLocale(codePage);
        const SiteProfile profile = LoadProfileFile(profilePath, codePage);
        if (!keywordsPath.empty())
            host.keywords = ReadKeywordFile(keywordsPath, codePage);
        std::unique_ptr<PageFetcher> fetcher, detailFetcher;
        if (pages.empty()) {
            fetcher = MakeLiveFetcher(host, profile.Options, codePage, PathFromText(profilePath).parent_path());
        } else {
            fetcher = std::make_unique<FilePages>(pages);
            // Page files are list pages: the listings' own pages are fetched all the same.
            if (profile.Options.Detail)
                detailFetcher =
                    MakeLiveFetcher(host, profile.Options, codePage, PathFromText(profilePath).parent_path());
        }
        std::optional<std::string> failure;
        try {
            RunSearch(profile, inputs, host, *fetcher, codePage, collation, detailFetcher.get());
        } catch (const SearchError& e) {
            failure = std::string(e.what()) + "\n" + e.Where(); // the message, then where it arose
        } catch (...) {
            failure = CurrentErrorMessage();
        }
        // The result list as the run left it, also after an error; the run announces hits (有N张票)
        // only when there were some.
        PrintResults(host);
        for (const std::string& note : host.notes)
            std::cerr << note << "\n";
        if (!host.balloonHint.empty())
            std::cerr << host.balloonHint << "\n";
        if (failure) {
            std::cerr << *failure << "\n";
            return 1;
        }
        return 0;
    } catch (...) {
        std::cerr << CurrentErrorMessage() << "\n";
        return 1;
    }
}

} // namespace tw::cli
