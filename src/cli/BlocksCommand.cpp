// ticketwatch-cli blocks: how the search run cuts a listing page into blocks.
#include "cli/Commands.hpp"
#include "search/SearchRun.hpp"
#include "search/SiteProfile.hpp"
#include "text/CodePage.hpp"
#include "text/Error.hpp"

#include <iostream>

namespace tw::cli {

namespace {

constexpr const char* kUsage = "Usage: ticketwatch-cli blocks --profile FILE --page BODYFILE [--page BODYFILE ...]\n"
                               "\n"
                               "Reads the site profile and each page body (raw bytes as a server sends them) and\n"
                               "prints every block the search would hand to the evaluation, numbered, with its lines.\n";

// A host that serves the gatherer alone: nothing to let through, nothing to show.
class QuietHost : public SearchHost {
public:
    std::string DepartureText() override { return {}; }
    StringList KeywordLines() override { return {}; }
    bool ProcessEvents() override { return true; }
    void ClearResults() override {}
    void AppendResult(std::string_view) override {}
    void InsertResultAtTop(std::string_view) override {}
    void ScrollResultsToTop() override {}
    void AnnounceHits(std::string_view, std::string_view) override {}
};

} // namespace

int BlocksCommand(const Args& args) {
    std::string profilePath;
    std::vector<std::string> pages;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if ((a == "--profile" || a == "--page") && i + 1 < args.size()) {
            (a == "--profile" ? profilePath : pages.emplace_back()) = args[++i];
            continue;
        }
        std::cerr << "ticketwatch-cli blocks: unexpected argument '" << a << "'\n" << kUsage;
        return 2;
    }
    if (profilePath.empty() || pages.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    try {
        const CodePage codePage = CodePage::FromLocale();
        SiteProfile profile;
        if (!LoadSiteProfile(profilePath, codePage, profile))
            throw Error("Cannot open file \"" + profilePath + "\". No such file or directory");
        QuietHost host;
        BlockGatherer gatherer(profile, codePage);
        int number = 0;
        for (std::size_t p = 0; p < pages.size(); ++p) {
            const std::string text = DecodeUtf8Body(ReadFileBytes(pages[p]), codePage);
            gatherer.Gather(text, host, [&](const StringList& block) {
                std::cout << "block " << ++number << " (page " << p + 1 << ", " << block.size() << " lines)\n";
                for (std::size_t l = 0; l < block.size(); ++l)
                    std::cout << "  " << l << ": " << block[l] << "\n";
            });
        }
        std::cout << number << " blocks\n";
        return 0;
    } catch (const Error& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}

} // namespace tw::cli
