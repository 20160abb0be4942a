// ticketwatch-cli blocks: how the search cuts a listing page into blocks, reads each block into its
// columns and judges it. The tool a profile author uses to see why a listing is or is not a hit.
#include "cli/CliHost.hpp"
#include "cli/Commands.hpp"
#include "search/RecordEvaluator.hpp"
#include "search/SearchRun.hpp"
#include "search/SiteProfile.hpp"
#include "text/CodePage.hpp"
#include "text/Collation.hpp"
#include "text/Error.hpp"

#include <iostream>
#include <memory>

namespace tw::cli {

std::unique_ptr<PageFetcher> MakeLiveFetcher(SearchHost& host);

namespace {

constexpr const char* kUsage =
    "Usage: ticketwatch-cli blocks --profile FILE (--page BODYFILE ... | --url ADDRESS ...)\n"
    "                              [--from TEXT] [--to TEXT] [--date TEXT] [--keywords FILE]\n"
    "\n"
    "Reads the site profile and each page (a saved body, raw bytes as a server sends them, or a\n"
    "live address) and prints every block the search hands to the evaluation: its lines, its\n"
    "columns and the verdict, judged for the journey --from/--to/--date as a search would.\n"
    "An error that would end a search is printed as that block's verdict and ends the listing.\n"
    "Exit status: 0, 1 after an error, 2 for a usage error.\n";

void Print(std::string_view prefix, std::size_t index, std::string_view text) {
    std::cout << prefix << index << ": ";
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
    std::cout << "\n";
}

} // namespace

int BlocksCommand(const Args& args) {
    std::string profilePath, keywordsPath;
    std::vector<std::string> pages, urls;
    RunInputs inputs;
    CliHost host;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (i + 1 >= args.size()) {
            std::cerr << "ticketwatch-cli blocks: unexpected argument '" << a << "'\n" << kUsage;
            return 2;
        }
        const std::string& value = args[++i];
        if (a == "--profile")
            profilePath = value;
        else if (a == "--page")
            pages.push_back(value);
        else if (a == "--url")
            urls.push_back(value);
        else if (a == "--from")
            host.departure = value;
        else if (a == "--to")
            inputs.DestinationText = value;
        else if (a == "--date")
            inputs.DateText = value;
        else if (a == "--keywords")
            keywordsPath = value;
        else {
            std::cerr << "ticketwatch-cli blocks: unexpected argument '" << a << "'\n" << kUsage;
            return 2;
        }
    }
    if (profilePath.empty() || pages.empty() == urls.empty()) {
        std::cerr << "ticketwatch-cli blocks: give --profile and either --page or --url\n" << kUsage;
        return 2;
    }
    try {
        const CodePage codePage = CodePage::FromLocale();
        const Collation collation = Collation::FromLocale(codePage);
        const SiteProfile profile = LoadProfileFile(profilePath, codePage);
        if (!keywordsPath.empty())
            host.keywords = TextToLines(ReadFileBytes(PathFromText(keywordsPath)));
        const StringList destinations = SplitByDelimiter(inputs.DestinationText, '|');
        const StringList dates = SplitByDelimiter(inputs.DateText, '|');
        std::unique_ptr<PageFetcher> fetcher = urls.empty() ? nullptr : MakeLiveFetcher(host);
        RecordEvaluator evaluator(profile, host, codePage, collation);
        BlockGatherer gatherer(profile, codePage);
        std::size_t number = 0, hits = 0;
        const std::size_t pageCount = urls.empty() ? pages.size() : urls.size();
        for (std::size_t p = 0; p < pageCount; ++p) {
            std::string body = urls.empty() ? ReadFileBytes(PathFromText(pages[p])) : fetcher->Fetch(urls[p]);
            const std::string text = DecodeUtf8Body(std::move(body), codePage);
            gatherer.Gather(text, host, [&](const StringList& block) {
                std::cout << "block " << ++number << " (page " << p + 1 << ")\n";
                for (std::size_t l = 0; l < block.size(); ++l)
                    Print("  line ", l, block[l]);
                EvaluationTrace trace;
                try {
                    hits += evaluator.EvaluateBlock(block, destinations, dates, trace);
                } catch (const Error& e) {
                    for (std::size_t c = 0; c < trace.Columns.size(); ++c)
                        Print("  column ", c, trace.Columns[c]);
                    std::cout << "  verdict: error, the search would end here: " << e.what() << "\n";
                    throw;
                }
                for (std::size_t c = 0; c < trace.Columns.size(); ++c)
                    Print("  column ", c, trace.Columns[c]);
                std::cout << "  verdict: " << trace.Verdict << "\n";
            });
        }
        std::cout << number << " blocks, " << hits << " hits\n";
        return 0;
    } catch (const Error& e) {
        std::cout.flush();
        std::cerr << e.what() << "\n";
        return 1;
    }
}

} // namespace tw::cli
