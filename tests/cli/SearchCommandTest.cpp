/*
 * Drives the search, blocks and check commands from outside through RunCli and compares exit
 * status, standard output and standard error, often whole, with literals or with files saved under
 * tests/cli/data. ExampleSearch and SearchWith build the argument lists, and some tests then
 * change single entries by position. The result list goes to standard output, while the hit count,
 * notes and errors of a search go to standard error. Status 0 covers a search without hits, 1 a
 * run that failed or a check with findings, and 2 wrong usage. Pages come from saved files except
 * in the live test, which serves the example site with nginx.
 */
#include "CliRunner.hpp"
#include "text/CodePage.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

namespace tw {
namespace {

using testing::ReadAll;
using testing::RunCli;

// Both directories end in a slash because file names are appended to them directly. TW_SOURCE_DIR
// has to be defined by the build as a string literal.
const std::string kExamples = std::string(TW_SOURCE_DIR) + "/examples/";
const std::string kData = std::string(TW_SOURCE_DIR) + "/tests/cli/data/";

// Tests address entries of this list by index, so its order matters: 2 is the profile path, 6 the
// destinations, 10 the keyword file, and 11 to 14 the two --page pairs. The pages stand in the
// order of the destinations, one for each.
std::vector<std::string> ExampleSearch() {
    return {"search",
            "--profile",
            kExamples + "function.ini",
            "--from",
            "北京",
            "--to",
            "上海|广州",
            "--date",
            "2-5|2-6",
            "--keywords",
            kExamples + "keywords.txt",
            "--page",
            kExamples + "site/piao/上海.html",
            "--page",
            kExamples + "site/piao/广州.html"};
}

TEST(SearchCommand, ExampleSiteGivesTheExpectedResultList) {
    const auto r = RunCli(ExampleSearch());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ReadAll(kData + "example_search.out"));
    EXPECT_EQ(r.err, "有4张票\n");
}

// Hits of the destinations read before the error are still written: standard output must equal the
// saved list of the error-free example.
TEST(SearchCommand, AnErrorKeepsTheHitsAndExitsWithOne) {
    // A third destination whose page holds a listing too short for the column rules.
    auto args = ExampleSearch();
    // Index 6 is the value of --to. The page appended below becomes the third, so it is read for
    // the third destination, as "the page for 深圳" in the expected error confirms.
    args[6] = "上海|广州|深圳";
    args.push_back("--page");
    args.push_back(kData + "short_listing_page.html");
    const auto r = RunCli(args);
    EXPECT_EQ(r.status, 1);
    // The hit count comes first, then the error, then the rule, block and page where it arose.
    EXPECT_EQ(r.err, "有4张票\nList index out of bounds (4)\nin [columsrules] rule 3, block 1 of the page for 深圳\n");
    EXPECT_EQ(r.out, ReadAll(kData + "example_search.out"));
}

// The profile x and the page p need not exist. A profile that cannot be opened gives status 1, so
// status 2 shows that the arguments themselves were refused. The third row gives two pages for one
// destination; the blocks rows give both --page and --url, or neither; check takes no page.
TEST(SearchCommand, UsageErrors) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"search"},
             {"search", "--profile", "x"},
             {"search", "--profile", "x", "--from", "a", "--to", "b", "--date", "c", "--page", "p1", "--page", "p2"},
             {"search", "--bogus", "1"},
             {"nonsense"},
             {"blocks", "--profile", "x", "--page", "p", "--url", "http://127.0.0.1/"},
             {"blocks", "--profile", "x"},
             {"blocks", "--profile", "x", "--page", "p", "--bogus", "1"},
             {"check"},
             {"check", "--profile", "x", "--page", "p"},
         }) {
        const auto r = RunCli(args);
        // The leading :: is needed: inside namespace tw, plain testing finds tw::testing, the
        // helpers' namespace, and not GoogleTest's.
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
        EXPECT_NE(r.err.find("Usage: ticketwatch-cli"), std::string::npos) << ::testing::PrintToString(args);
    }
    EXPECT_EQ(RunCli({"search", "--help"}).status, 0);
}

// A profile that cannot be opened is a failed run, status 1, and not a usage error, and the
// message has to name the path.
TEST(SearchCommand, MissingProfileFails) {
    const auto r = RunCli({"search", "--profile", "/nonexistent/function.ini", "--from", "a", "--to", "b", "--date",
                           "c", "--page", kExamples + "site/piao/上海.html"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("/nonexistent/function.ini"), std::string::npos);
}

// One listing page formatted, minified, and with optional elements left out of some listings; a
// listing cut short. The profile with the switches reads every variant as the formatted one.
TEST(SearchCommand, PageVariantsWithAndWithoutTheSwitches) {
    const std::string dir = kData + "variants/";
    // Journey and dates stay fixed, so a difference between two results can come from the profile
    // or the page alone.
    auto search = [&](const std::string& profile, const std::string& page) {
        return RunCli({"search", "--profile", dir + profile, "--from", "北京", "--to", "上海", "--date", "2-5|2-6",
                       "--page", dir + page});
    };
    const auto formatted = search("function.ini", "formatted.html");
    // An assertion that stops the test, because the output of this run is the yardstick for the
    // rows below.
    ASSERT_EQ(formatted.status, 0) << formatted.err;
    EXPECT_EQ(formatted.err, "有4张票\n");
    // The err field is the whole of standard error and also selects the checks on standard output
    // in the loop. The malformed page shows what strict and lenient reading do: function.ini ends
    // at block 3 with 2 hits and status 1, while function-lenient.ini reads on to 4 hits and
    // status 0.
    struct Row {
        const char* profile;
        const char* page;
        int status;
        std::string err;
    } rows[] = {
        {"function-switches.ini", "formatted.html", 0, "有4张票\n"},
        {"function.ini", "minified.html", 1,
         "List index out of bounds (2)\nin [columsrules] rule 0, block 1 of the page for 上海\n"},
        {"function-switches.ini", "minified.html", 0, "有4张票\n"},
        {"function.ini", "optional.html", 1,
         "有2张票\nList index out of bounds (5)\nin [columsrules] rule 3, block 6 of the page for 上海\n"},
        {"function-lenient.ini", "optional.html", 0, "有2张票\n"},
        {"function-switches.ini", "optional.html", 0, "有4张票\n"},
        {"function.ini", "malformed.html", 1,
         "有2张票\nList index out of bounds (3)\nin [columsrules] rule 1, block 3 of the page for 上海\n"},
        {"function-lenient.ini", "malformed.html", 0, "有4张票\n"},
        // The same listings as JSON in a script tag, and as a JSON API.
        {"function-json.ini", "json-script.html", 0, "有4张票\n"},
        {"function-json-api.ini", "json-api.json", 0, "有4张票\n"},
        {"function.ini", "json-api.json", 0,
         "note: the page for 上海 (http://127.0.0.1:8080/piao/上海.html?from=北京) holds no line with the start key "
         "'<div class=\"ticket\">'\n"},
        // A JSON API that answers an empty array: no listing today, and the note says so.
        {"function-json-api.ini", "json-empty.json", 0,
         "note: the page for 上海 (http://127.0.0.1:8080/api/list?from=北京&to=上海) holds no listing: its JSON array "
         "at 'data.items' is empty\n"},
        {"function-json-api.ini", "json-invalid.json", 1,
         "Invalid JSON at byte offset 415 of the page: expected a string as the key of an object member\nin the page "
         "for 上海 (http://127.0.0.1:8080/api/list?from=北京&to=上海)\n"},
        {"function-json.ini", "formatted.html", 0,
         "note: the page for 上海 (http://127.0.0.1:8080/piao/上海.html?from=北京) holds no text "
         "'window.__DATA__ =' where its JSON begins\n"},
        // The second listing lacks its end key.
        {"function.ini", "no-end-key.html", 0, "有3张票\n"},
        {"function-endatstart.ini", "no-end-key.html", 0, "有4张票\n"},
        // Character references: in titles, and a no-break space as the telephone.
        {"function.ini", "entities.html", 0, "有3张票\n"},
        {"function-entities.ini", "entities.html", 0, "有4张票\n"},
        // Notes quoting the start and the end key as text.
        {"function-entities.ini", "quoted-key.html", 0, "有2张票\n"},
        // A GBK page read as UTF-8: its titles, garbled, name no journey.
        {"function.ini", "gbk.html", 0,
         "note: the page for 上海 declares charset=gbk; the profile reads it as utf-8: set [options] "
         "pagecharset=auto or gbk\nnote: the page for 上海 gave 6 blocks and no hit: 6 another journey (first: "
         "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD-\xEF\xBF\xBD\xCF\xBA\xEF\xBF\xBD 2-5 G1 "
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD "
         "\xD7\xAA\xEF\xBF\xBD\xEF\xBF\xBD\")\n"},
        {"function-auto.ini", "gbk.html", 0, "有4张票\n"},
    };
    for (const auto& row : rows) {
        const auto r = search(row.profile, row.page);
        EXPECT_EQ(r.status, row.status) << row.profile << " " << row.page;
        EXPECT_EQ(r.err, row.err) << row.profile << " " << row.page;
        // With start position 0, rfind can match at the very beginning only, so this asks whether
        // the text starts with "note:". The rows with a note in front are those without a hit.
        if (row.err.rfind("note:", 0) == 0) { // a note leaves standard output as it was
            // The dashes alone are the result list of a search without hits.
            EXPECT_EQ(r.out, "--------------------------------\n") << row.profile << " " << row.page;
        }
        // The optional page leaves some notes out; the other pages write the same result list.
        if (row.err == "有4张票\n" && std::string(row.page) != "optional.html") {
            // The yardstick came from function.ini and the formatted page, so equality here means
            // that other profiles, page layouts, JSON and GBK lead to the same listings in the
            // same order, byte for byte.
            EXPECT_EQ(r.out, formatted.out) << row.profile << " " << row.page;
        }
    }
}

// Findings are written to standard output and give status 1. A profile that cannot be opened gives
// status 1 too, so the status alone does not tell the two apart; the comparison with the saved
// findings does.
TEST(CheckCommand, NamesEachRuleThatCannotWork) {
    const auto broken = RunCli({"check", "--profile", kData + "broken-function.ini"});
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.out, ReadAll(kData + "broken-function.check"));
    const auto sound = RunCli({"check", "--profile", kExamples + "function.ini"});
    EXPECT_EQ(sound.status, 0) << sound.out;
    EXPECT_EQ(sound.out, "no findings\n");
    EXPECT_EQ(RunCli({"check", "--profile", "/nonexistent/function.ini"}).status, 1);
}

// One destination with one page and a single date. An empty keywords argument leaves the
// --keywords option out altogether instead of passing an empty path.
std::vector<std::string> SearchWith(const std::string& profile, const std::string& page,
                                    const std::string& keywords = "") {
    std::vector<std::string> args = {"search", "--profile", profile, "--from", "北京", "--to",
                                     "上海",   "--date",    "2-5",   "--page", page};
    if (!keywords.empty()) {
        args.push_back("--keywords");
        args.push_back(keywords);
    }
    return args;
}

TEST(SearchCommand, DirectoriesAndUnreadableFilesFailToOpen) {
    const std::string page = kExamples + "site/piao/上海.html";
    const std::string dir = kData;
    // The message quotes the path as it was given, with the slash at the end of kData.
    const std::string cannotOpen = "Cannot open file \"" + dir + "\". Is a directory\n";
    // The directory stands first for the profile, then for the keyword file. Both are opened
    // before the search starts, hence the empty standard output, without even the line of dashes.
    for (const auto& args : {SearchWith(dir, page), SearchWith(kExamples + "function.ini", page, dir)}) {
        const auto r = RunCli(args);
        EXPECT_EQ(r.status, 1) << ::testing::PrintToString(args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, cannotOpen) << ::testing::PrintToString(args);
    }
    // A page file is read when its page is fetched: the run ends there, with its end steps.
    const auto pageDir = RunCli(SearchWith(kExamples + "function.ini", dir));
    EXPECT_EQ(pageDir.status, 1);
    EXPECT_EQ(pageDir.out, "--------------------------------\n");
    EXPECT_EQ(pageDir.err,
              cannotOpen + "in the page request for 上海 (http://127.0.0.1:8080/piao/上海.html?from=北京)\n");
    // A keyword file that was named but is missing ends the run; the search does not go on without
    // keywords.
    const auto missing = RunCli(SearchWith(kExamples + "function.ini", page, "/nonexistent/keywords.txt"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Cannot open file \"/nonexistent/keywords.txt\". No such file or directory\n");
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a predefined macro; Clang is asked through
// __has_feature in the branch below.
#define TW_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The test is nested and not joined with && above, because a preprocessor that lacks __has_feature
// could not parse the call, even behind a false defined().
#define TW_UNDER_ASAN 1
#endif
#endif

TEST(SearchCommand, RunningOutOfMemoryIsReportedAsAnError) {
#ifdef TW_UNDER_ASAN
    // The sanitizer reserves far more address space than the limit below allows, so the tool could
    // not even start.
    GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
#else
    // A page file far larger than the address space the tool may use.
    const testing::TempDir dir("tw-huge-page-");
    const std::string page = (dir / "page.html").string();
    // The temporary stream is closed at the end of this statement, so the file exists when
    // resize_file, which does not create one, extends it.
    std::ofstream(page, std::ios::binary).put('x');
    // 4 << 30 is 4,294,967,296 bytes. The wide type is needed because the shift would overflow a
    // 32-bit int.
    std::filesystem::resize_file(page, std::uintmax_t{4} << 30); // sparse: no disk space used
    // The last argument is shell text put before the command, so the limit holds for the tool.
    // ulimit -v counts units of 1024 bytes: 1,000,000 of them are about 1.02 GB, less than a
    // quarter of the page file.
    const auto r = RunCli(SearchWith(kExamples + "function.ini", page), "", "ulimit -v 1000000; ");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Out of memory.\n");
#endif
}

TEST(SearchCommand, ProfilesAndKeywordsFromOtherEditorsAndDesktops) {
    const std::string page = kExamples + "site/piao/上海.html";
    // The yardstick for the profiles below, which have to give the same list and the same count
    // from the same page.
    const auto plain = RunCli(SearchWith(kExamples + "function.ini", page));
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(plain.err, "有1张票\n");
    // A byte-order mark before the first section, and a profile saved in GBK on a Chinese desktop.
    for (const char* profile : {"profile_bom.ini", "profile_gbk.ini"}) {
        const auto r = RunCli(SearchWith(kData + profile, page));
        EXPECT_EQ(r.status, 0) << profile << ": " << r.err;
        EXPECT_EQ(r.out, plain.out) << profile;
        EXPECT_EQ(r.err, plain.err) << profile;
    }
    // "-0=", "+0=" and "00=" are no rule 0: the titles are still read from line 1.
    const auto signedKeys = RunCli(SearchWith(kData + "profile_signed_keys.ini", page));
    EXPECT_EQ(signedKeys.out, plain.out);
    // A GBK keyword file: its keyword drops the listing whose address holds it.
    const std::string illFormed = kData + "page_ill_formed.html";
    // Without keywords the listing is in the result. This has to be shown first, or its absence
    // below would not prove that the keyword dropped it.
    EXPECT_NE(RunCli(SearchWith(kExamples + "function.ini", illFormed)).out.find("/票务/1"), std::string::npos);
    const auto keyword = RunCli(SearchWith(kExamples + "function.ini", illFormed, kData + "keywords_gbk.txt"));
    EXPECT_EQ(keyword.status, 0) << keyword.err;
    EXPECT_EQ(keyword.out.find("/票务/1"), std::string::npos) << keyword.out;
    // The same page gives 2 hits without keywords, as the next test shows, so exactly one was
    // dropped.
    EXPECT_EQ(keyword.err, "有1张票\n");
}

TEST(SearchCommand, IllFormedPageBytesBecomeReplacementCharacters) {
    const auto r = RunCli(SearchWith(kExamples + "function.ini", kData + "page_ill_formed.html"));
    EXPECT_EQ(r.status, 0) << r.err;
    // U+FFFD, the replacement character, in UTF-8.
    const std::string fffd = "\xEF\xBF\xBD";
    // C0 80 | E0 80 AF | ED A0 80 | F4 90 80 80: each byte a maximal ill-formed part.
    EXPECT_NE(r.out.find("a" + fffd + fffd + "b" + fffd + fffd + fffd + "c" + fffd + fffd + fffd + "d" + fffd + fffd +
                         fffd + fffd + "e\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("after the bad bytes"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "有2张票\n");
}

// A missing [dataexclude] is not taken as "nothing to exclude": an empty text fails the conversion
// to an integer at the first block and ends the run. A profile without exclusions says so with
// rulsnum=0, as those written in PagedSiteTest do.
TEST(SearchCommand, ProfileWithoutDataExcludeEndsTheSearch) {
    const auto r = RunCli(SearchWith(kData + "profile_no_dataexclude.ini", kExamples + "site/piao/上海.html"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "'' is not a valid integer value\nin [dataexclude] rule 0, block 1 of the page for 上海\n");
}

TEST(BlocksCommand, ShowsColumnsAndVerdicts) {
    const auto r = RunCli({"blocks", "--profile", kExamples + "function.ini", "--page",
                           kExamples + "site/piao/广州.html", "--from", "北京", "--to", "广州", "--date", "2-6"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Blocks and pages are numbered from 1, but the lines and columns within a block from 0, so
    // column 2 below is the third.
    EXPECT_NE(r.out.find("block 1 (page 1)\n  line 0: <div class=\"ticket\">\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  column 2: 18612345678\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  verdict: rejected: no wanted date in the title\n"), std::string::npos);
    EXPECT_NE(r.out.find("  verdict: hit\n"), std::string::npos);
    // The counts add up: 3 blocks are 2 hits and 1 rejected. The line about missing end keys is
    // printed even when it counts 0.
    EXPECT_NE(r.out.find("3 blocks, 2 hits\n  1 rejected: no wanted date in the title\n"
                         "0 lines with the start key and no end key after them\n"),
              std::string::npos)
        << r.out;
}

// Pages are counted across --page files; an error a search would end at is the last block's
// verdict, and the summary still comes, with the start lines whose block was dropped.
TEST(BlocksCommand, AnErrorEndsTheListingAfterItsVerdictAndTheSummary) {
    const auto r =
        RunCli({"blocks", "--profile", kExamples + "function.ini", "--page", kData + "variants/no-end-key.html",
                "--page", kData + "short_listing_page.html", "--from", "北京", "--to", "深圳", "--date", "2-5"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "List index out of bounds (4)\n");
    // Page 1 gives 5 blocks, and numbering runs on across pages, so the first block of page 2 is
    // block 6.
    EXPECT_NE(r.out.find("block 6 (page 2)\n"), std::string::npos) << r.out;
    // The block with the error counts among the blocks but is neither a hit nor rejected: 6 = 0
    // hits + 5 rejected + 1 error. The rule is named here, in the verdict, while standard error
    // holds the bare message.
    const std::string end = "  column 2: \n"
                            "  verdict: error, the search would end here: List index out of bounds (4)\n"
                            "  in [columsrules] rule 3\n"
                            "6 blocks, 0 hits\n"
                            "  5 rejected: the title names no wanted journey\n"
                            "1 lines with the start key and no end key after them: page 1 line 13\n";
    // Compares the tail of the output. The min keeps the unsigned subtraction from wrapping: an
    // output shorter than the expected tail is compared whole and fails plainly, where substr
    // would throw.
    EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), end.size())), end) << r.out;
}

// Under the lenient profile a block's error is one more reason for rejection, and the run ends
// with status 0. The short listing page, which ended the run in the test above, is simply counted
// here.
TEST(BlocksCommand, LenientErrorsAreVerdictsAndTheSummaryCountsThem) {
    const std::string dir = kData + "variants/";
    const auto r =
        RunCli({"blocks", "--profile", dir + "function-lenient.ini", "--page", dir + "optional.html", "--page",
                kData + "short_listing_page.html", "--from", "北京", "--to", "上海", "--date", "2-5|2-6"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("  verdict: rejected: error in this block: List index out of bounds (5)\n"
                         "  in [columsrules] rule 3\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("7 blocks, 2 hits\n"), std::string::npos) << r.out;
    // Errors are tallied by their full message, so index 5 from the first page and index 4 from
    // the second get a line each.
    EXPECT_NE(r.out.find("  1 rejected: error in this block: List index out of bounds (5)\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  1 rejected: error in this block: List index out of bounds (4)\n"), std::string::npos)
        << r.out;
}

} // namespace
} // namespace tw

#include "net/NginxFixture.hpp"

#include <regex>

namespace tw {
namespace {

// The whole search against a real web server serving the example site: the same result list as
// from the saved pages, and `blocks --url` fetching a live page.
TEST(SearchCommand, LiveSearchAgainstAWebServer) {
    if (!testing::NginxServer::Available())
        GTEST_SKIP() << "nginx is not installed";
    testing::NginxServer server({{"piao/上海.html", ReadAll(kExamples + "site/piao/上海.html")},
                                 {"piao/广州.html", ReadAll(kExamples + "site/piao/广州.html")}});
    const testing::TempDir dir("tw-live-");
    const std::string profilePath = (dir / "function.ini").string();
    // The example profile names port 8080, so a copy is pointed at the port this server got. The
    // temporary stream closes with the statement, and the file is complete before the tool reads
    // it.
    std::ofstream(profilePath, std::ios::binary)
        << std::regex_replace(ReadAll(kExamples + "function.ini"), std::regex("127\\.0\\.0\\.1:8080"),
                              "127.0.0.1:" + std::to_string(server.Port()));
    auto args = ExampleSearch();
    args[2] = profilePath;
    // Keeps entries 0 to 10, up to the keyword file, and drops both --page pairs. The search then
    // fetches the profile's addresses.
    args.resize(11); // no --page: fetch
    const auto r = RunCli(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ReadAll(kData + "example_search.out"));
    EXPECT_EQ(r.err, "有4张票\n");

    const auto blocks = RunCli({"blocks", "--profile", profilePath, "--url",
                                "http://127.0.0.1:" + std::to_string(server.Port()) + "/piao/广州.html", "--from",
                                "北京", "--to", "广州", "--date", "2-6"});
    EXPECT_EQ(blocks.status, 0) << blocks.err;
    EXPECT_NE(blocks.out.find("3 blocks, 2 hits\n"), std::string::npos) << blocks.out;

    // blocks also runs without a journey or date. For a page the server lacks, the status line of
    // the answer is the whole error.
    const auto missing = RunCli({"blocks", "--profile", profilePath, "--url",
                                 "http://127.0.0.1:" + std::to_string(server.Port()) + "/piao/none.html"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "HTTP/1.1 404 Not Found\n");
}

} // namespace
} // namespace tw

namespace tw {
namespace {

// The profile's page character set for --page files: GBK files that declare their set in a meta
// tag give the hits of the UTF-8 example; an unknown set ends the search before any page is read.
TEST(SearchCommand, PageCharsetOfTheProfileAppliesToPageFiles) {
    const testing::TempDir temp("tw-cli-charset-");
    const std::string dir = temp.Path().string() + "/";
    // Returns the full path, so that a call can stand directly where an argument is set.
    const auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(dir + name, std::ios::binary) << bytes;
        return dir + name;
    };
    const std::string profile = ReadAll(kExamples + "function.ini");
    auto args = ExampleSearch();
    for (const char* city : {"上海", "广州"}) {
        std::string page = ReadAll(kExamples + "site/piao/" + city + ".html");
        // 15 is the length of charset="utf-8": 8 characters up to the equals sign and 7 for the
        // quoted name. The page must hold this text, since replace throws when find returns npos.
        page.replace(page.find("charset=\"utf-8\""), 15, "charset=\"gb2312\"");
        // The declaration has to change along with the bytes, because pagecharset=auto goes by
        // what the page declares. GBK extends GB2312, so a page declared gb2312 can be read as
        // GBK.
        const std::string file = write(std::string(city) + ".html", CodePage::Gbk().FromUtf16(Utf8ToUtf16(page)));
        *std::find(args.begin(), args.end(), kExamples + "site/piao/" + city + ".html") = file;
    }
    args[2] = write("auto.ini", profile + "\n[options]\npagecharset=auto\n");
    auto r = RunCli(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ReadAll(kData + "example_search.out"));

    // Built from the untouched profile again, so the earlier pagecharset=auto is not in it.
    args[2] = write("unknown.ini", profile + "\n[options]\npagecharset=klingon-8\n");
    r = RunCli(args);
    EXPECT_EQ(r.status, 1);
    // Not even the line of dashes is written, unlike in the run whose page file was a directory:
    // that one had already begun its search.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Unknown page character set: 'klingon-8'\n");
}

} // namespace
} // namespace tw
