#pragma once
// The site profile (function.ini): where the listing page is, where a listing begins and ends, and
// the rules that read a listing into columns and drop unwanted ones. The fields' initial values are
// the keys' defaults; which key fills which field is the table of search/profile/ProfileKeys.cpp.
#include "text/CodePage.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tw {

// A numbered rule list of the profile. It holds 'Count()' rules; rules past the last numbered key
// the file holds are empty texts and are not stored one by one, so a huge rulsnum costs nothing.
class RuleList {
public:
    RuleList(long long count, std::map<long long, std::string> stored) : count_(count), stored_(std::move(stored)) {}
    long long Count() const { return count_; }
    // Rule i (0 <= i < Count()); an empty text where the file has no key i.
    const std::string& At(long long i) const;
    // The rules whose keys the file holds, by index.
    const std::map<long long, std::string>& Stored() const { return stored_; }

private:
    long long count_;
    std::map<long long, std::string> stored_; // the rules whose keys the file holds
};

// What the groups of a rule format hold when it splits a rule line, by group number.
struct ColumnRuleGroups {                 // [columsrules]: rule i makes column i
    static constexpr int Line = 1;        // the block line's index, or "*" under anyline
    static constexpr int Output = 2;      // the output template
    static constexpr int LinePattern = 3; // the pattern matched in that line; empty: the template's text
};
struct ReplaceRuleGroups {                // [colsvaluereplace], split by [columsrules] ruleformat
    static constexpr int Column = 1;      // the column's index
    static constexpr int Pattern = 2;     // the pattern replaced in the column
    static constexpr int Replacement = 3; // the replacement template
};
struct ExcludeRuleGroups {           // [dataexclude]
    static constexpr int Column = 1; // the column's index
    static constexpr int Text = 2;   // the plain text that drops the block
};

// The profile's optional [options] section: site-level switches past the program's first design,
// and the request headers of its optional [headers] section.
// Without the section every switch has its default and the program behaves as it always did.
// Numbers follow the profile's integer rules; a missing or unreadable number keeps its default here.
struct SiteOptions {
    int Https = 0;                     // non-zero: https:// addresses are fetched over TLS
    std::string PageCharset = "utf-8"; // character set of the listing pages, or "auto"
    std::string UserAgent;             // User-Agent header; empty: the client's own
    int BreakTags = 0;                 // non-zero: every "<" starts a page line
    int AnyLine = 0;                   // non-zero: a column rule may name line "*"
    int Lenient = 0;                   // non-zero: an error inside one block rejects only that block
    int Jitter = 0;                    // automatic runs start at the interval +- this many percent
    int Backoff = 0;                   // non-zero: failed automatic runs lengthen the interval
    int Compress = 0;                  // non-zero: pages are asked for gzip or deflate coded
    int Conditional = 0;               // non-zero: pages are asked for only when they changed
    std::optional<std::string> Json;   // present: the page is JSON, cut into one block per element
                                       // of the array at this dotted path (empty: the top value)
    std::string JsonStart;             // with Json: the JSON begins right after this text
    int EndAtStart = 0;                // non-zero: a start line also ends the open block
    int Entities = 0;                  // non-zero: HTML character references are decoded
    int Pages = 0;                     // above 0: each destination's address is fetched for this many pages
    int PageFirst = 1;                 // the first page's number put in for "[PAGE]"
    int PageStep = 1;                  // what the number grows by from page to page
    std::u16string PageNext;           // non-empty: where a page names the next one: with Json a dotted
                                       // path, else a pattern whose group 1 is the next page's token
    std::u16string NextUrl;            // with PageNext: every later page's address, "[NEXT]" the token
    std::u16string DateFormat;         // how a date piece goes into "[DATE]"; empty: as typed
    int FreeTitle = 0;                 // non-zero: the title test reads the journey and date as titles write them
    std::string UrlCharset;            // non-empty: the address's texts are percent-encoded in this set
    int Browser = 0;                   // non-zero: the page is the document the system's browser draws
    std::string BrowserPath;           // the browser's program file; empty: the first one installed
    int BrowserWait = 30;              // with Browser: the longest a page may take, in seconds
    std::string Proxy;                 // non-empty: the HTTP proxy of every request, or "system"
    int PhoneDigits = 0;               // non-zero: the telephone is tested by its digits alone
    int AbsoluteLinks = 0;             // non-zero: a relative web address is read against the page's address
    int Detail = 0;                    // non-zero: a listing's own page fills the columns of [detailrules]
    int DetailMax = 40;                // with Detail: the most listing pages fetched in one run
    std::string WarmUp;                // non-empty: a page fetched first, and again when a page is refused
    std::string PostBody;              // non-empty: the page request is a POST of this body
    std::string PostType = "application/x-www-form-urlencoded"; // the POST body's Content-Type
    std::vector<std::pair<std::string, std::string>> Headers;   // [headers]: name as written, value
};

// The profile's optional [alerts] section: how hits are announced. Without it every hit of every
// run is announced with the balloon only.
struct AlertOptions {
    int NewOnly = 0;        // non-zero: announce only hits not announced before (seen.dat)
    std::string NotifyUrl;  // the push service's address; empty: no push
    std::string NotifyBody; // the body of a POST; empty: the push is a GET
    std::string NotifyType; // the Content-Type of the POST; empty: a form
    int Heartbeat = 0;      // minutes between pushes that say the watch goes on; 0: none
};

struct SiteProfile {
    int TitleColumn = 0;
    int UrlColumn = 0;
    int PhoneColumn = 0;
    std::optional<int> DateColumn; // [datevalidcol] validdatecol: a column that may hold the wanted date
    std::u16string StartKey;
    std::u16string EndKey;
    std::u16string DataUrl;
    std::u16string RuleFormat;
    std::u16string ExcludeRuleFormat;
    std::optional<RuleList> ColumnRules;       // absent when rulsnum <= 0
    std::optional<RuleList> ValueReplaceRules; // split by RuleFormat
    std::optional<RuleList> ExcludeRules;      // split by ExcludeRuleFormat
    // [detailrules]: key N is a column rule (split by RuleFormat) that reads column N from the
    // listing's own page; in the file's order.
    std::vector<std::pair<std::string, std::string>> DetailRules;
    SiteOptions Options;
    AlertOptions Alerts;
};

// Reads 'path' into 'profile'. Returns false, leaving 'profile' untouched, when no file exists at
// the path. A file that cannot be read, missing keys and unreadable numbers give the defaults; the
// load raises no error of its own.
bool LoadSiteProfile(const std::filesystem::path& path, const CodePage& codePage, SiteProfile& profile);

// The profile held by the bytes of a profile file (see DecodeLocalText for the text forms read).
SiteProfile ReadSiteProfile(std::string bytes, const CodePage& codePage);

} // namespace tw
