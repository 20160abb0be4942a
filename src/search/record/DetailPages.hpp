#pragma once
// A listing's own page ([options] detail with [detailrules]): for a listing that passed the title
// and keyword tests, the page its web-address column leads to (made absolute against the list
// page's address) is fetched and read as a list page is read (its character set, breaktags,
// entities; trimmed lines, blank lines left out, counted from 0), and each rule N of [detailrules]
// makes a column that replaces the listing's column N. At most [options] detailmax pages are
// fetched in one run, each address once (a second listing with the address gets the columns of
// the first fetch). With [alerts] newonly a listing the host says was announced before is not
// fetched. A page that cannot be fetched or read, or that lacks a line a rule reads, leaves the
// listing as the list page gave it, and the host is told (SearchHost::DetailPageSkipped); so is
// the limit, once per run. Tested by RecordEvaluatorTest.cpp and tests/cli/ListingPagesTest.cpp.
#include "search/SearchHost.hpp"
#include "search/profile/SiteProfile.hpp"
#include "search/record/BlockColumns.hpp"
#include "search/record/CompiledRules.hpp"
#include "text/CodePage.hpp"
#include "text/PageCharset.hpp"
#include "text/Text.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw {

// What the listing's own page did for one listing, for profile authors (ticketwatch-cli blocks).
struct DetailTrace {
    std::string Address; // the page's address; empty when none was asked for
    std::string Outcome; // "read", "read before", or why the listing kept its list columns
    StringList Lines;    // the page's lines as the rules count them, when it was read in this call
};

class DetailPages {
public:
    // 'profile', 'host' and 'codePage' must outlive the object, and so must 'fetcher', which fetches
    // the pages; without one (or without [options] detail, or without rules) no page is fetched.
    // Throws the page character set's Error.
    DetailPages(const SiteProfile& profile, SearchHost& host, const CodePage& codePage, PageFetcher* fetcher);

    bool On() const { return fetcher_ != nullptr; }

    // The list page whose listings follow: its name and the address its links are read against.
    void ReadingPage(std::string_view name, std::string_view base);

    // The listing whose columns are 'columns' (complete), its web address 'url' and telephone
    // 'phone' as the announcement knows them: the columns of its page put in. False when they were
    // not (the listing keeps its list columns). Throws the rules' RuleError, whatever the page, and
    // RunStopped.
    bool Fill(BlockColumns& columns, const std::string& url, const std::string& phone, DetailTrace* trace);

private:
    using Filled = std::vector<std::pair<int, std::string>>; // column, text
    // The rules' errors that do not depend on the page: the rule itself, its column.
    void RaiseRuleErrors(const BlockColumns& columns) const;
    // The page at 'address' read into lines_ and its columns made; nullopt with 'why' otherwise.
    std::optional<Filled> Read(const std::string& address, std::string& why);
    // The column 'rule' takes from the page's lines, into 'text'; false, with 'why', when the page
    // lacks the rule's line. Throws the pattern's Error.
    bool Take(ColumnRule& rule, std::string& text, std::string& why);
    // The lines of a fetched, decoded page as a block holds them.
    void CutLines(std::string_view text);
    void Skipped(std::string_view address, std::string_view why);

    const SiteProfile& profile_;
    SearchHost& host_;
    CodePage codePage_;
    PageFetcher* fetcher_ = nullptr;
    std::vector<DetailRule> rules_;
    std::optional<PageDecoder> decoder_;
    std::string pageName_, pageBase_;
    std::map<std::string, std::optional<Filled>> read_; // by address: what its page gave
    std::set<std::string> refused_;                     // addresses that are no web pages, told once
    bool limitTold_ = false;
    std::string body_; // the page fetched
    std::string decoded_;
    StringList lines_;
};

} // namespace tw
