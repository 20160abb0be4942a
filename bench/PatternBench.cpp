// The pattern engine against PCRE2 (interpreter: DOTALL | DOLLAR_ENDONLY, no JIT, byte mode) and
// std::regex (ECMAScript), on the workloads of a search run, side by side in one run. Each benchmark
// iteration runs the whole workload (all 100,000 lines, or the whole 10 MB page). Before timing,
// the three engines' answers are compared; a difference aborts the run. At the end a table gives
// the ratios ours/PCRE2 and ours/std::regex per workload and the geometric mean of ours/PCRE2.
//   W1 ^(\d+)\|([^|]*)\|(.*)$        first match with groups, 100,000 rule lines
//   W2 北京-上海.*2-5                 test, 100,000 UTF-8 titles of 20 to 60 bytes, one in ten a match
//   W3 title: (.*)                   first match with groups, 100,000 block lines
//   W4 -  ->  ""                     replace-all, 100,000 telephone texts
//   W5 \d{3}-\d{4}-\d{4}             test, a 10 MB page without a match
//   W6 (?i)http://[a-z0-9./]+        first match, a 10 MB page with the match at its end
// Then the patterns that make a plain backtracker take exponential or high polynomial time, each on
// 100,000 bytes that do not match (a run of the repeated letter, ending in a byte that spoils the
// match), timed against a plain scan of the same text (the ratio ours/scan; target: each under
// 100 ms). TW_BLOWUP_BYTES=n sets another text length (to time an engine without the memo on
// small texts).
//   B1 (a+)+b      B2 a*a*a*a*a*c      B3 (x+x+)+y      B4 (\w+\s?)+$
#define PCRE2_CODE_UNIT_WIDTH 8
#include "pattern/Pattern.hpp"

#include <benchmark/benchmark.h>
#include <pcre2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using tw::pattern::Matcher;

// ---- data -------------------------------------------------------------------------------------

constexpr std::size_t kLines = 100000;
// Equals 10,485,760 bytes. Page() stops at the first listing that reaches it, so a page ends up a
// little longer, never shorter.
constexpr std::size_t kPageBytes = 10u << 20;

// The one generator behind all texts. Its seed is fixed and the data helpers share its state, so
// the texts depend on the order of the draws: an extra draw in one workload changes the texts of
// those built after it.
std::mt19937& Rng() {
    static std::mt19937 rng(20240205);
    return rng;
}
// Gives a number from 0 to n - 1. n has to be above zero, because it is the divisor.
int R(int n) {
    return static_cast<int>(Rng()() % static_cast<unsigned>(n));
}
// Returns a reference into v, which must not be empty and must outlive the use of the result. The
// callers copy the element while v is still in scope.
template <class T> const T& Pick(const std::vector<T>& v) {
    return v[static_cast<std::size_t>(R(static_cast<int>(v.size())))];
}

// Leading zeros are kept, so the result is n bytes long whatever is drawn.
std::string Digits(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += static_cast<char>('0' + R(10));
    return s;
}

// Each name is two characters of three bytes in UTF-8, so a route such as 北京-上海 takes 13 bytes.
const std::vector<std::string> kCities = {"北京", "上海", "广州", "深圳", "杭州",
                                          "南京", "武汉", "成都", "西安", "天津"};

// Each line is number|template|pattern. The template may be empty and the pattern may itself hold
// a bar: in "7||a|b" the second group is empty at position 2, and the third takes the whole rest,
// "a|b".
std::vector<std::string> RuleLines() { // W1
    const std::vector<std::string> templates = {"$1", "$1 $2", "http://www.example.com/$1", "", "电话: $1", "$2-$1"};
    const std::vector<std::string> patterns = {"tel: (.*)",   "title: (.*)", "href=\"(.*?)\"",      "(\\d+)-(\\d+)",
                                               "^\\s*(\\S+)", "a|b",         "<span>([^<]*)</span>"};
    std::vector<std::string> v;
    for (std::size_t i = 0; i < kLines; ++i)
        v.push_back(std::to_string(R(12)) + "|" + Pick(templates) + "|" + Pick(patterns));
    return v;
}

// Lengths here are bytes, not characters. Extras are appended whole, so a multi-byte character is
// never cut, and a text already longer than max comes back unchanged.
std::string Pad(std::string s, std::size_t min, std::size_t max) {
    const std::vector<std::string> extras = {" 二等座", " 硬卧", " 有票", " G", " D", " K", " 转让", " 急"};
    // The + 1 makes max itself a possible target.
    std::size_t target = min + static_cast<std::size_t>(R(static_cast<int>(max - min + 1)));
    while (s.size() < target) {
        std::string e = Pick(extras) + (R(2) ? Digits(1 + R(3)) : "");
        if (s.size() + e.size() > max)
            break;
        s += e;
    }
    // Needed only for narrow ranges. With 20 and 60 the loop above breaks off only past 47 bytes,
    // since an extra takes at most 13, and otherwise ends at the target or beyond.
    while (s.size() < min)
        s += ' ';
    return s;
}

std::vector<std::string> Titles() { // W2: one in ten a match
    std::vector<std::string> v;
    for (std::size_t i = 0; i < kLines; ++i) {
        std::string route, date;
        if (i % 10 == 0) {
            route = "北京-上海";
            date = " 2-5";
        } else if (i % 10 == 1) {
            // Near misses: the route is there, so an engine has to search the rest of the title
            // for the date. The day runs from 6 to 25 and so never begins with a 5, which keeps
            // "2-5" out even for 12-25.
            route = "北京-上海";
            date = " " + std::to_string(1 + R(12)) + "-" + std::to_string(6 + R(20));
        } else {
            std::string a = Pick(kCities), b = Pick(kCities);
            // A random date may well be 2-5, so the matching route is ruled out here. That keeps
            // the matches at exactly one title in ten.
            if (a == "北京" && b == "上海")
                b = "广州";
            route = a + "-" + b;
            date = " " + std::to_string(1 + R(12)) + "-" + std::to_string(1 + R(28));
        }
        v.push_back(Pad(route + date, 20, 60));
    }
    return v;
}

// Five kinds of line in turn. Only the first holds "title: ", so one line in five matches W3 and
// the others measure how fast an engine rejects a line.
std::vector<std::string> BlockLines() { // W3
    std::vector<std::string> v;
    for (std::size_t i = 0; i < kLines; ++i) {
        switch (i % 5) {
        case 0:
            v.push_back("title: " + Pick(kCities) + "-" + Pick(kCities) + " 2-" + std::to_string(1 + R(28)) + " G" +
                        Digits(3));
            break;
        case 1:
            v.push_back("tel: 1" + Digits(2) + "-" + Digits(4) + "-" + Digits(4));
            break;
        case 2:
            v.push_back("url: https://www.example.com/ticket/" + Digits(6) + ".html");
            break;
        case 3:
            v.push_back("price: " + Digits(3) + " yuan");
            break;
        default:
            v.push_back("posted by user" + Digits(5) + " 3 hours ago");
            break;
        }
    }
    return v;
}

// Each text has 13 bytes with two hyphens, so removing them must leave 11 bytes.
std::vector<std::string> Phones() { // W4
    std::vector<std::string> v;
    for (std::size_t i = 0; i < kLines; ++i)
        v.push_back("1" + Digits(2) + "-" + Digits(4) + "-" + Digits(4));
    return v;
}

// Builds one listing that must match neither page pattern, or W5 would find a match and W6 would
// stop early. New fields have to keep to that.
std::string ListingItem(bool https) {
    std::string s = "<li class=\"item\"><a href=\"";
    // Only https addresses appear: "http" is followed by "s", so W6 gets a false start here but no
    // match.
    s += https ? "https://www.example.com/t/" : "/t/";
    // The telephone number is masked with asterisks, and a date such as 2024-03-15 offers "024-"
    // but then only two digits before the next hyphen. Both come near W5 without matching it.
    s += Digits(6) + ".html\" title=\"" + Pick(kCities) + "-" + Pick(kCities) + "\">" + Pick(kCities) + "-" +
         Pick(kCities) + " " + std::to_string(1 + R(12)) + "-" + std::to_string(1 + R(28)) + " G" + Digits(3) +
         "</a>\n  <span class=\"tel\">1" + Digits(2) + "****" + Digits(4) + "</span><span class=\"date\">2024-0" +
         std::to_string(1 + R(9)) + "-" + Digits(2) + " " + Digits(2) + ":" + Digits(2) +
         "</span>\n  <span class=\"price\">&yen;" + Digits(3) + "</span><img src=\"https://img.example.com/" +
         Digits(4) + ".png\" width=\"32\" height=\"32\"></li>\n";
    return s;
}

// The page is one subject, so a search runs through the full 10 MB in a single call.
std::string Page(bool withHttpAtEnd) { // W5, W6
    std::string s = "<html><head><meta charset=\"utf-8\"><title>车票转让</title></head><body><ul>\n";
    while (s.size() < kPageBytes)
        s += ListingItem(R(2) == 0);
    s += "</ul>";
    // The capitals in this address make the match depend on ignoring case, both in the literal
    // "http" and in the letter class. The match ends at the closing quote, 37 bytes long.
    if (withHttpAtEnd)
        s += "<a href=\"HTTP://www.Example.com/old/index.html\">old</a>";
    s += "</body></html>\n";
    return s;
}

// ---- engines ----------------------------------------------------------------------------------

struct Pcre {
    // The compiled pattern and the match data belong to this object and are freed with it. Each
    // match overwrites the match data, so positions have to be read before the next call.
    pcre2_code* code = nullptr;
    pcre2_match_data* md = nullptr;
    explicit Pcre(const std::string& pattern) {
        int err;
        PCRE2_SIZE off;
        // PCRE2_DOLLAR_ENDONLY stops $ from also matching before a final newline. Since PCRE2_UTF
        // is not set, a dot takes one byte and not one character.
        code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                             PCRE2_DOTALL | PCRE2_DOLLAR_ENDONLY, &err, &off, nullptr);
        if (!code) {
            std::fprintf(stderr, "pcre2_compile failed for %s\n", pattern.c_str());
            std::exit(1);
        }
        // Sized from the pattern, so there is room for a position pair for each group as well as
        // for the whole match.
        md = pcre2_match_data_create_from_pattern(code, nullptr);
    }
    ~Pcre() {
        pcre2_match_data_free(md);
        pcre2_code_free(code);
    }
    // Returns the number of groups + 1 on a match, 0 on none.
    int Match(const std::string& s, std::size_t from = 0) {
        // The search starts at an offset into the full text rather than in a cut-off copy, so ^
        // still means the start of the text and positions count from there.
        int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), from, 0, md, nullptr);
        // PCRE2 returns 0 only when the position table is too small, which its size rules out.
        // Negative codes, with which it reports no match, become 0.
        return rc > 0 ? rc : 0;
    }
    PCRE2_SIZE* Ovector() { return pcre2_get_ovector_pointer(md); }
    // The replacement is inserted literally, without group references. For "138-1234-5678" with
    // "-" and an empty replacement, the matches at 3 and 8 add "138" and "1234", pos ends at 9,
    // and the tail "5678" completes the 11 bytes.
    std::string ReplaceAll(const std::string& s, const std::string& repl) {
        std::string out;
        std::size_t pos = 0;
        // pos may equal the length, so that an empty match at the very end is still found.
        while (pos <= s.size() && Match(s, pos)) {
            PCRE2_SIZE* ov = Ovector();
            out.append(s, pos, ov[0] - pos);
            out += repl;
            // An empty match does not move the position by itself. One byte is copied and stepped
            // over, or the same match would be found forever.
            if (ov[1] == ov[0]) {
                if (ov[0] < s.size())
                    out += s[ov[0]];
                pos = ov[0] + 1;
            } else {
                pos = ov[1];
            }
        }
        // After an empty match at the end, pos is one past the length, and append would throw for
        // such a start.
        if (pos < s.size())
            out.append(s, pos, std::string::npos);
        return out;
    }
};

// One task in three spellings, one for each engine. The kind selects the call the engines are
// timed on: a match with its groups, a plain test or a replacement.
struct Workload {
    // First half of the benchmark name, as in "W1/ours". The tables at the end look the times up
    // by it.
    const char* name;
    std::string ours;   // pattern in our dialect
    std::string pcre;   // the same for PCRE2
    // Differs from the others where the dialect does: an ECMAScript dot does not match a newline,
    // so [^] takes its place.
    std::string stdre;  // the same for std::regex (ECMAScript)
    bool icase = false; // std::regex: icase flag instead of (?i)
    enum Kind { FirstMatch, TestOnly, ReplaceAll } kind;
    std::vector<std::string> subjects;
};

// Static, because the registered benchmarks hold pointers to the elements until they run. The
// vector has to be complete before the first pointer is taken, since growing it would move them.
std::vector<Workload>& Workloads() {
    static std::vector<Workload> w;
    return w;
}

// A checksum of the answers, the same for every engine: matches, group positions, output sizes.
std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
    // The multiplication makes the result depend on the order of the values, so the three Run
    // functions must start from the same number and mix the same values in the same order.
    // Overflow simply wraps, as the type is unsigned.
    return (h ^ v) * 1099511628211ull;
}

// A subject without a match adds nothing. For W2 the checksum therefore comes down to the number
// of matches, which should be 10,000.
std::uint64_t RunOurs(const Workload& w, Matcher& m) {
    std::uint64_t h = 1469598103934665603ull;
    for (const auto& s : w.subjects) {
        if (w.kind == Workload::ReplaceAll) {
            // Only the length of the result enters the checksum, which keeps its cost small beside
            // the replacement being timed.
            h = Mix(h, m.Replace(s, "", false).size());
        } else if (m.Exec(s)) {
            h = Mix(h, 1);
            if (w.kind == Workload::FirstMatch) {
                // Group 0 is the whole match, hence the loop up to and including the count. For
                // the engines to agree, an unset group would have to give position -1 and length
                // 0, the values the other two functions mix in.
                int groups = m.SubExprCount();
                for (int g = 0; g <= groups; ++g)
                    h = Mix(Mix(h, static_cast<std::uint64_t>(m.MatchPos(g))),
                            static_cast<std::uint64_t>(m.MatchLen(g)));
            }
        }
    }
    return h;
}

std::uint64_t RunPcre(const Workload& w, Pcre& p) {
    std::uint64_t h = 1469598103934665603ull;
    for (const auto& s : w.subjects) {
        if (w.kind == Workload::ReplaceAll) {
            h = Mix(h, p.ReplaceAll(s, "").size());
        } else if (int rc = p.Match(s)) {
            h = Mix(h, 1);
            if (w.kind == Workload::FirstMatch) {
                uint32_t count;
                // The group count comes from the pattern and not from the match result, so the
                // same number of values is mixed in for each match as with the other engines.
                pcre2_pattern_info(p.code, PCRE2_INFO_CAPTURECOUNT, &count);
                PCRE2_SIZE* ov = p.Ovector();
                for (uint32_t g = 0; g <= count; ++g) {
                    // The result only reaches up to the highest group that took part, and a lower
                    // one may still be unset. For "7||a|b" in W1 all are set, and the pairs of
                    // position and length are (0,6), (0,1), (2,0) and (3,3).
                    bool set = static_cast<int>(g) < rc && ov[2 * g] != PCRE2_UNSET;
                    h = Mix(Mix(h, set ? ov[2 * g] : static_cast<std::uint64_t>(-1)),
                            set ? ov[2 * g + 1] - ov[2 * g] : 0);
                }
            }
        }
    }
    return h;
}

std::uint64_t RunStd(const Workload& w, const std::regex& re) {
    std::uint64_t h = 1469598103934665603ull;
    std::smatch m;
    for (const auto& s : w.subjects) {
        if (w.kind == Workload::ReplaceAll) {
            // With the default flags std::regex_replace replaces all matches and copies the text
            // between them, like the other two.
            h = Mix(h, std::regex_replace(s, re, "").size());
        } else if (w.kind == Workload::TestOnly ? std::regex_search(s, re) : std::regex_search(s, m, re)) {
            h = Mix(h, 1);
            if (w.kind == Workload::FirstMatch) {
                // After a successful search m holds the whole match and all groups of the pattern,
                // unset ones included, so its size gives the same count as in the other functions.
                for (std::size_t g = 0; g < m.size(); ++g) {
                    bool set = m[g].matched;
                    h = Mix(Mix(h, set ? static_cast<std::uint64_t>(m.position(g)) : static_cast<std::uint64_t>(-1)),
                            set ? static_cast<std::uint64_t>(m.length(g)) : 0);
                }
            }
        }
    }
    return h;
}

std::regex StdRegex(const Workload& w) {
    auto flags = std::regex::ECMAScript;
    if (w.icase)
        flags |= std::regex::icase;
    return std::regex(w.stdre, flags);
}

// The pattern is set before the timed loop, so only matching is measured. The checksum is part of
// the time, but it is the same work for each engine.
void BM_Ours(benchmark::State& state, const Workload* w) {
    Matcher m;
    m.SetExpression(w->ours);
    for (auto _ : state)
        benchmark::DoNotOptimize(RunOurs(*w, m));
}

void BM_Pcre(benchmark::State& state, const Workload* w) {
    Pcre p(w->pcre);
    for (auto _ : state)
        benchmark::DoNotOptimize(RunPcre(*w, p));
}

void BM_Std(benchmark::State& state, const Workload* w) {
    std::regex re = StdRegex(*w);
    for (auto _ : state)
        benchmark::DoNotOptimize(RunStd(*w, re));
}

struct Blowup {
    const char* name;
    std::string pattern;
    std::string text;
};

// Static and filled before registration for the same reason as Workloads().
std::vector<Blowup>& Blowups() {
    static std::vector<Blowup> b;
    return b;
}

// The spoiler is part of the length: by default 99,999 letters and one spoiler. A setting of 0, or
// one that is not a number, gives the spoiler alone.
std::string SpoiledRun(char letter, char spoiler) {
    std::size_t bytes = 100000;
    if (const char* env = std::getenv("TW_BLOWUP_BYTES"))
        bytes = std::strtoul(env, nullptr, 10);
    std::string s(bytes > 0 ? bytes - 1 : 0, letter);
    s += spoiler;
    return s;
}

void BM_Blowup(benchmark::State& state, const Blowup* b) {
    Matcher m;
    m.SetExpression(b->pattern);
    for (auto _ : state)
        benchmark::DoNotOptimize(m.Exec(b->text));
}

// The floor: one pass that reads every byte of the text.
void BM_Scan(benchmark::State& state, const Blowup* b) {
    // The text has no newline, so the count is 0. What matters is that finding this out takes a
    // look at each byte.
    for (auto _ : state)
        benchmark::DoNotOptimize(std::count(b->text.begin(), b->text.end(), '\n'));
}

// Prints the usual console report and also keeps the times, from which main builds its own tables
// after the run.
class Collector : public benchmark::ConsoleReporter {
public:
    // Colours are used only when standard output is a terminal, so that redirected output stays
    // free of control codes.
    Collector() : ConsoleReporter(isatty(1) ? OO_Defaults : OO_Tabular) {}
    std::map<std::string, double> ns; // run name -> ns per iteration
    void ReportRuns(const std::vector<Run>& runs) override {
        // Aggregates such as means are skipped. If a benchmark is repeated, the last repetition
        // overwrites the earlier ones.
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                ns[r.run_name.function_name] =
                    r.GetAdjustedRealTime() * (r.time_unit == benchmark::kMillisecond   ? 1e6
                                               : r.time_unit == benchmark::kMicrosecond ? 1e3
                                                                                        : 1.0);
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

// The order matters: build all the data, check the answers, register, run, and only then print the
// tables from the collected times. The checks run even when a filter selects just a few
// benchmarks.
int main(int argc, char** argv) {
    auto& all = Workloads();
    all.push_back({"W1", R"(^(\d+)\|([^|]*)\|(.*)$)", R"(^(\d+)\|([^|]*)\|(.*)$)", R"(^(\d+)\|([^|]*)\|(.*)$)", false,
                   Workload::FirstMatch, RuleLines()});
    all.push_back({"W2", "北京-上海.*2-5", "北京-上海.*2-5", "北京-上海[^]*2-5", false, Workload::TestOnly, Titles()});
    all.push_back({"W3", "title: (.*)", "title: (.*)", "title: ([^]*)", false, Workload::FirstMatch, BlockLines()});
    all.push_back({"W4", "-", "-", "-", false, Workload::ReplaceAll, Phones()});
    all.push_back({"W5",
                   R"(\d{3}-\d{4}-\d{4})",
                   R"(\d{3}-\d{4}-\d{4})",
                   R"(\d{3}-\d{4}-\d{4})",
                   false,
                   Workload::TestOnly,
                   {Page(false)}});
    all.push_back({"W6",
                   "(?i)http://[a-z0-9./]+",
                   "(?i)http://[a-z0-9./]+",
                   "http://[a-z0-9./]+",
                   true,
                   Workload::FirstMatch,
                   {Page(true)}});

    // The engines must agree before they are timed.
    for (const auto& w : all) {
        // These engines serve the check alone. The benchmarks build their own later.
        Matcher m;
        m.SetExpression(w.ours);
        Pcre p(w.pcre);
        std::uint64_t a = RunOurs(w, m), b = RunPcre(w, p);
        std::uint64_t c = RunStd(w, StdRegex(w));
        if (a != b || a != c) {
            std::fprintf(stderr, "%s: the engines disagree (ours %llx, pcre2 %llx, std::regex %llx)\n", w.name,
                         static_cast<unsigned long long>(a), static_cast<unsigned long long>(b),
                         static_cast<unsigned long long>(c));
            return 1;
        }
    }
    for (const auto& w : all) {
        // A single subject marks the page workloads, W5 and W6.
        const bool page = w.subjects.size() == 1;
        auto unit = benchmark::kMillisecond;
        benchmark::RegisterBenchmark((std::string(w.name) + "/ours").c_str(), BM_Ours, &w)->Unit(unit);
        benchmark::RegisterBenchmark((std::string(w.name) + "/pcre2").c_str(), BM_Pcre, &w)->Unit(unit);
        auto* s = benchmark::RegisterBenchmark((std::string(w.name) + "/std_regex").c_str(), BM_Std, &w)->Unit(unit);
        if (page)
            s->Iterations(2); // std::regex needs seconds per 10 MB page
    }
    auto& blowups = Blowups();
    blowups.push_back({"B1", "(a+)+b", SpoiledRun('a', 'c')});
    blowups.push_back({"B2", "a*a*a*a*a*c", SpoiledRun('a', 'b')});
    blowups.push_back({"B3", "(x+x+)+y", SpoiledRun('x', 'z')});
    blowups.push_back({"B4", R"((\w+\s?)+$)", SpoiledRun('a', '!')});
    for (const auto& b : blowups) {
        // A match would end the search early and make the time meaningless, so each text is first
        // shown not to match.
        Matcher m;
        m.SetExpression(b.pattern);
        if (m.Exec(b.text)) {
            std::fprintf(stderr, "%s: matched a text it must not match\n", b.name);
            return 1;
        }
        // Microseconds suit the scan, which is far shorter than a workload. The collector converts
        // both units to nanoseconds.
        auto unit = benchmark::kMicrosecond;
        benchmark::RegisterBenchmark((std::string(b.name) + "/ours").c_str(), BM_Blowup, &b)->Unit(unit);
        benchmark::RegisterBenchmark((std::string(b.name) + "/scan").c_str(), BM_Scan, &b)->Unit(unit);
    }
    benchmark::Initialize(&argc, argv);
    Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-4s %12s %12s %14s %11s %13s\n", "", "ours ms", "pcre2 ms", "std::regex ms", "ours/pcre2",
                "ours/std");
    // The geometric mean is the exponential of the mean logarithm, so opposite ratios cancel out:
    // 0.5 and 2 give 1.00, where the arithmetic mean would give 1.25.
    double logSum = 0;
    int count = 0;
    double worst = 0;
    for (const auto& w : all) {
        std::string n = w.name;
        // Gives milliseconds, or NAN for a benchmark that did not run, for instance because a
        // filter left it out.
        auto get = [&](const char* e) {
            auto it = reporter.ns.find(n + "/" + e);
            return it == reporter.ns.end() ? NAN : it->second / 1e6;
        };
        double o = get("ours"), p = get("pcre2"), s = get("std_regex");
        // The mean needs only these two. A missing std::regex time prints as nan and leaves the
        // row in place.
        if (std::isnan(o) || std::isnan(p))
            continue;
        std::printf("%-4s %12.3f %12.3f %14.3f %11.2f %13.3f\n", w.name, o, p, s, o / p, o / s);
        logSum += std::log(o / p);
        worst = std::max(worst, o / p);
        ++count;
    }
    // Without a complete row there is nothing to divide by, so the line is left out.
    if (count)
        std::printf("geometric mean ours/pcre2: %.2f (target <= 0.7), worst: %.2f\n", std::exp(logSum / count), worst);

    std::printf("\n%-4s %-14s %10s %12s %10s %11s\n", "", "pattern", "bytes", "ours ms", "scan ms", "ours/scan");
    for (const auto& b : blowups) {
        std::string n = b.name;
        auto get = [&](const char* e) {
            auto it = reporter.ns.find(n + "/" + e);
            return it == reporter.ns.end() ? NAN : it->second / 1e6;
        };
        double o = get("ours"), s = get("scan");
        // Only our own time is required here. Without the scan the row still appears, with nan for
        // the scan and the ratio.
        if (std::isnan(o))
            continue;
        std::printf("%-4s %-14s %10zu %12.3f %10.4f %11.0f%s\n", b.name, b.pattern.c_str(), b.text.size(), o, s, o / s,
                    o < 100 ? "" : "  (over 100 ms)");
    }
    benchmark::Shutdown();
    return 0;
}
