// ticketwatch-cli search: one search run exactly as the window makes it, printing the result list.
#include "cli/CliHost.hpp"
#include "cli/Commands.hpp"
#include "search/SearchRun.hpp"
#include "search/SiteProfile.hpp"
#include "text/CodePage.hpp"
#include "text/Collation.hpp"

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>

namespace tw::cli {

namespace {

constexpr const char* kUsage =
    "Usage: ticketwatch-cli search --profile FILE --from TEXT --to TEXT --date TEXT\n"
    "                              [--keywords FILE] [--page BODYFILE ...]\n"
    "\n"
    "Runs one search as the window would and prints the result list, one line per result line.\n"
    "  --profile FILE    the site profile (function.ini)\n"
    "  --from TEXT       departure city\n"
    "  --to TEXT         destination cities, separated by '|'\n"
    "  --date TEXT       dates, separated by '|'\n"
    "  --keywords FILE   exclusion keywords, one per line\n"
    "  --page BODYFILE   a saved page body for each destination, in order, instead of fetching\n"
    "Exit status: 0 after a normal run, 1 when the run ended with an error (message on standard\n"
    "error, after the result list so far), 2 for a usage error.\n";

int Usage(const std::string& problem) {
    std::cerr << "ticketwatch-cli search: " << problem << "\n" << kUsage;
    return 2;
}

void PrintLines(const StringList& lines) {
    for (const auto& line : lines) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
}

} // namespace

std::unique_ptr<PageFetcher> MakeLiveFetcher(SearchHost& host);

int SearchCommand(const Args& args) {
    std::string profilePath, keywordsPath;
    std::optional<std::string> from, to, date;
    std::vector<std::string> pages;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (i + 1 >= args.size())
            return Usage("unexpected argument '" + a + "'");
        const std::string& value = args[++i];
        if (a == "--profile")
            profilePath = value;
        else if (a == "--from")
            from = value;
        else if (a == "--to")
            to = value;
        else if (a == "--date")
            date = value;
        else if (a == "--keywords")
            keywordsPath = value;
        else if (a == "--page")
            pages.push_back(value);
        else
            return Usage("unexpected argument '" + a + "'");
    }
    if (profilePath.empty() || !from || !to || !date)
        return Usage("--profile, --from, --to and --date are required");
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
            host.keywords = TextToLines(ReadFileBytes(PathFromText(keywordsPath)));
        std::unique_ptr<PageFetcher> fetcher;
        if (pages.empty()) {
            fetcher = MakeLiveFetcher(host);
        } else {
            std::vector<std::string> bodies;
            for (const auto& page : pages)
                bodies.push_back(ReadFileBytes(PathFromText(page)));
            fetcher = std::make_unique<FilePages>(std::move(bodies));
        }
        std::optional<std::string> failure;
        try {
            RunSearch(profile, inputs, host, *fetcher, codePage, collation);
        } catch (const Error& e) {
            failure = e.what();
        }
        // The result list as the run left it, also after an error; the run announces hits (有N张票)
        // only when there were some.
        PrintLines(host.lines);
        if (!host.balloonHint.empty())
            std::cerr << host.balloonHint << "\n";
        if (failure) {
            std::cerr << *failure << "\n";
            return 1;
        }
        return 0;
    } catch (const Error& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}

} // namespace tw::cli
