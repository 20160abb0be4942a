// ticketwatch-cli blocks: how the search cuts a listing page into blocks, reads each block into its
// columns and judges it. The tool a profile author uses to see why a listing is or is not a hit.
#include "cli/CliHost.hpp"
#include "cli/Commands.hpp"
#include "cli/Options.hpp"
#include "search/PageWalk.hpp"
#include "search/page/PageAddress.hpp"
#include "search/profile/SiteProfile.hpp"
#include "search/record/RecordEvaluator.hpp"
#include "text/CodePage.hpp"
#include "text/Collation.hpp"
#include "text/Error.hpp"
#include "text/Text.hpp"

#include <iostream>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace tw::cli {

namespace {

// Runs the search's own steps over pages and prints what each step made of them. Once the options
// are checked, every page, whether from a file, an address or the profile, goes through one
// readPage function: the body is reshaped, the gatherer cuts it, and each block reaches the
// evaluator through a callback. The callbacks add to one Summary and label their output with a
// shared page counter, so pages are read strictly one after another. An error ends the listing,
// but the summary so far is printed before its message.
constexpr const char* kUsage =
    "Usage: ticketwatch-cli blocks [--profile FILE] (--page BODYFILE ... | --url ADDRESS ... | --to TEXT)\n"
    "                              [--from TEXT] [--to TEXT] [--date TEXT] [--keywords FILE]\n"
    "                              [--page-number N]\n"
    "\n"
    "Reads the site profile and each page (a saved body, raw bytes as a server sends them, or a\n"
    "live address) and prints every block the search hands to the evaluation: its lines, its\n"
    "columns and the verdict, judged for the journey --from/--to/--date as a search would.\n"
    "With neither --page nor --url the addresses are made from the profile's dataurl for --from\n"
    "and each --to destination, and fetched, as a search does (with [options] pages, page after\n"
    "page until one holds no block); each address is printed before its blocks. --page-number N\n"
    "fetches only the page whose [PAGE] is N.\n"
    "An error that would end a search is printed as that block's verdict and ends the listing.\n"
    "The listing ends with a summary: blocks, hits, rejections by reason, and the lines that hold\n"
    "the start key with no end key after them (their blocks are dropped).\n"
    "Without --profile, function.ini is taken from the folder of the ticketwatch-cli program file\n"
    "when it is there, else from $XDG_CONFIG_HOME/ticketwatch/ (~/.config/ticketwatch/ by default).\n"
    "Exit status: 0, 1 after an error, 2 for a usage error.\n";

// The length is passed to write, so the text needs no terminating zero, and a zero byte inside a
// page line does not cut it short.
void Print(std::string_view prefix, std::size_t index, std::string_view text) {
    std::cout << prefix << index << ": ";
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
    std::cout << "\n";
}

// What the listing ends with: blocks, hits, rejections by reason, and start lines whose block was
// dropped before an end line.
struct Summary {
    std::size_t blocks = 0;
    std::size_t hits = 0;
    std::vector<std::pair<std::string, std::size_t>> rejections; // reason, count; in order of first sight
    std::vector<std::string> dropped;                            // "page 1 line 12"

    // Reasons are counted together only when their texts are equal: rejecting a, b and a again
    // leaves a with 2 and b with 1.
    void Reject(const std::string& reason) {
        for (auto& [known, count] : rejections) {
            if (known == reason) {
                ++count;
                return;
            }
        }
        rejections.emplace_back(reason, 1);
    }
    // Also runs on the way out of an error. The block that failed is then in the block count, but
    // is neither a hit nor a rejection.
    void Print() const {
        std::cout << blocks << " blocks, " << hits << " hits\n";
        for (const auto& [reason, count] : rejections)
            std::cout << "  " << count << " " << reason << "\n";
        std::cout << dropped.size() << " lines with the start key and no end key after them";
        for (std::size_t i = 0; i < dropped.size(); ++i)
            std::cout << (i ? ", " : ": ") << dropped[i];
        std::cout << "\n";
        std::cout.flush();
    }
};

// Prints what the walk shows: each fetched page's address, each block with its lines, columns and
// verdict, and gathers the summary.
class BlockListing : public BlockEvaluator, public WalkObserver {
public:
    explicit BlockListing(RecordEvaluator& evaluator) : evaluator_(evaluator) {}
    Summary summary;

    // A page comes that the walk does not announce: a page file or a given address.
    void NextPage() { ++pages_; }
    void PageBegins(const PageStart& page) override {
        std::cout << "page " << ++pages_ << ": ";
        std::cout.write(page.Address.data(), static_cast<std::streamsize>(page.Address.size()));
        std::cout << "\n";
    }
    // Why a destination's pages end early, in the listing where they end.
    void PageRead(const PageReport& report) override {
        if (const std::string note = PagesEndNote(report); !note.empty())
            std::cout << note << "\n";
    }
    void BlockDropped(std::size_t line) override {
        summary.dropped.push_back("page " + std::to_string(pages_) + " line " + std::to_string(line));
    }
    void ReadingPage(std::string_view name, std::string_view base) override { evaluator_.ReadingPage(name, base); }
    bool EvaluateBlock(const StringList& block, const StringList& destinations, const StringList& dates) override {
        std::cout << "block " << ++summary.blocks << " (page " << pages_ << ")\n";
        for (std::size_t l = 0; l < block.size(); ++l)
            Print("  line ", l, block[l]);
        EvaluationTrace trace;
        bool hit = false;
        try {
            hit = evaluator_.EvaluateBlock(block, destinations, dates, trace);
        } catch (...) {
            PrintVerdict(trace, "error, the search would end here: " + CurrentErrorMessage());
            throw;
        }
        PrintVerdict(trace, trace.Verdict);
        summary.hits += hit;
        if (!hit)
            summary.Reject(trace.Verdict);
        return hit;
    }
    BlockVerdict LastVerdict() const override { return evaluator_.LastVerdict(); }
    std::string_view LastTitle() const override { return evaluator_.LastTitle(); }

private:
    static void PrintVerdict(const EvaluationTrace& trace, const std::string& verdict) {
        const DetailTrace& detail = trace.Detail;
        if (!detail.Outcome.empty()) {
            std::cout << "  listing page: ";
            std::cout.write(detail.Address.data(), static_cast<std::streamsize>(detail.Address.size()));
            std::cout << (detail.Address.empty() ? "" : ": ") << detail.Outcome << "\n";
            for (std::size_t l = 0; l < detail.Lines.size(); ++l)
                Print("  listing page line ", l, detail.Lines[l]);
        }
        for (std::size_t c = 0; c < trace.Columns.size(); ++c)
            Print("  column ", c, trace.Columns[c]);
        std::cout << "  verdict: " << verdict << "\n";
        if (!trace.Rule.empty())
            std::cout << "  in " << trace.Rule << "\n";
    }

    RecordEvaluator& evaluator_;
    std::size_t pages_ = 0; // pages read so far
};

} // namespace

namespace {

// What the command line asks of blocks.
struct BlocksRequest {
    std::string ProfilePath;
    std::string KeywordsPath;
    std::vector<std::string> Pages; // --page files
    std::vector<std::string> Urls;  // --url addresses
    RunInputs Inputs;               // --to, --date
    std::string Departure;          // --from
    bool HasTo = false;
    std::optional<int> PageNumber;
    // Without --page and --url the addresses come from the profile, for the --to destinations.
    bool FromProfile() const { return Pages.empty() && Urls.empty(); }
};

// The request, or the exit status of a command that ends here (--help, a usage error).
std::variant<BlocksRequest, int> ReadBlocksRequest(const Args& args) {
    const ParsedOptions options = ParseOptions(args, {{"--profile"},
                                                      {"--page", true},
                                                      {"--url", true},
                                                      {"--from"},
                                                      {"--to"},
                                                      {"--date"},
                                                      {"--keywords"},
                                                      {"--page-number"}});
    if (options.Help) {
        std::cout << kUsage;
        return 0;
    }
    if (!options.Problem.empty()) {
        std::cerr << "ticketwatch-cli blocks: " << options.Problem << "\n" << kUsage;
        return 2;
    }
    BlocksRequest request;
    request.ProfilePath = options.Get("--profile").value_or("");
    request.KeywordsPath = options.Get("--keywords").value_or("");
    request.Pages = options.All("--page");
    request.Urls = options.All("--url");
    request.Inputs = {options.Get("--to").value_or(""), options.Get("--date").value_or("")};
    request.Departure = options.Get("--from").value_or("");
    request.HasTo = options.Get("--to").has_value();
    const std::optional<std::string> pageNumberText = options.Get("--page-number");
    if (pageNumberText && !(request.PageNumber = TryStrToInt(*pageNumberText))) {
        std::cerr << "ticketwatch-cli blocks: --page-number '" << *pageNumberText << "' is not a number\n" << kUsage;
        return 2;
    }
    if ((!request.Pages.empty() && !request.Urls.empty()) || (request.FromProfile() && !request.HasTo) ||
        (request.PageNumber && !request.FromProfile())) {
        std::cerr << "ticketwatch-cli blocks: give --page, --url, or --to (with --from) to fetch the profile's "
                     "address; --page-number goes with the last\n"
                  << kUsage;
        return 2;
    }
    if (request.ProfilePath.empty())
        request.ProfilePath = DefaultProfilePath();
    return request;
}

// Lists the blocks of the request's pages; throws what would end a search, after the summary.
void ListBlocks(const BlocksRequest& request, CliHost& host) {
    const CodePage codePage = CodePage::FromLocale();
    const Collation collation = Collation::FromLocale(codePage);
    const SiteProfile profile = LoadProfileFile(request.ProfilePath, codePage);
    if (!request.KeywordsPath.empty())
        host.keywords = ReadKeywordFile(request.KeywordsPath, codePage);
    // Page files are list pages: the listings' own pages are fetched all the same.
    std::unique_ptr<PageFetcher> fetcher =
        request.Pages.empty() || profile.Options.Detail
            ? MakeLiveFetcher(host, profile.Options, codePage, PathFromText(request.ProfilePath).parent_path())
            : nullptr;
    RecordEvaluator evaluator(profile, host, codePage, collation, fetcher.get());
    BlockListing listing(evaluator);
    PageWalk walk(profile, request.Inputs, host, listing, listing, codePage);
    // A page file's links are read against the address a search would fetch for its destination,
    // the --to destinations taken in the order of the files.
    const StringList destinations = SplitByDelimiter(request.Inputs.DestinationText, '|');
    const PageAddress pageAddress(profile, codePage);
    const auto fileBase = [&](std::size_t file) {
        if (!request.HasTo || file >= destinations.size())
            return std::string();
        const bool paged = profile.Options.Pages > 0;
        return pageAddress.Build(host.departure, destinations[file],
                                 paged ? std::optional<long long>(PageNumber(profile.Options, 0)) : std::nullopt);
    };
    Summary& summary = listing.summary;
    try {
        for (std::size_t p = 0; p < request.Pages.size(); ++p) {
            listing.NextPage();
            std::string text = ReadFileBytes(PathFromText(request.Pages[p]));
            const std::string base = fileBase(p);
            walk.ReadPage(text, "", PageStart{{}, std::nullopt, request.Pages[p], {}, base});
        }
        for (const auto& url : request.Urls) {
            listing.NextPage();
            walk.ReadAddress(*fetcher, PageStart{{}, std::nullopt, url, url, {}});
        }
        // As a search fetches them: with 'pages' page after page, until one holds no block.
        if (request.FromProfile())
            walk.WalkDestinations(*fetcher, request.PageNumber);
    } catch (...) {
        summary.Print();
        throw;
    }
    summary.Print();
}

} // namespace

int BlocksCommand(const Args& args) {
    const std::variant<BlocksRequest, int> read = ReadBlocksRequest(args);
    if (const int* status = std::get_if<int>(&read))
        return *status;
    const BlocksRequest& request = std::get<BlocksRequest>(read);
    CliHost host;
    host.departure = request.Departure;
    try {
        ListBlocks(request, host);
        return 0;
    } catch (...) {
        std::cout.flush();
        std::cerr << CurrentErrorMessage() << "\n";
        return 1;
    }
}

} // namespace tw::cli
