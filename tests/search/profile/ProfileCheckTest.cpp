#include "search/profile/ProfileCheck.hpp"

#include "search/page/ChildProcess.hpp"
#include "search/profile/ProfileKeys.hpp"

#include "TestPlatform.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tw {
namespace {

// A sound profile; each row of the table below spoils one thing in it.
const std::string kSound = "[datevalidcol]\nvalidtitlecol=0\nexcludeurlcol=1\nexcludetelephonecol=2\n"
                           "[blockset]\nstartkey=<li>\nendkey=</li>\n"
                           "[columsrules]\nruleformat=^(\\d+|\\*)\\|([^|]*)\\|(.*)$\nrulsnum=3\n"
                           "0=1|$1|<b>(.*)</b>\n1=2|$1|href=\"([^\"]*)\"\n2=*|$1|tel: (\\d+)\n"
                           "[colsvaluereplace]\nrulsnum=1\n0=2|-|\n"
                           "[dataexclude]\nruleformat=^(\\d+)\\|(.*)$\nrulsnum=1\n0=0|求购\n"
                           "[options]\nanyline=1\nbreaktags=1\nlenient=0\npagecharset=gbk\n";

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

std::vector<ProfileFinding> Check(const std::string& text) {
    const tw::testing::TempDir dir("tw-check-");
    const auto path = dir / "function.ini";
    std::ofstream(path, std::ios::binary) << text;
    SiteProfile profile;
    EXPECT_TRUE(LoadSiteProfile(path, CodePage::Utf8(), profile));
    return CheckSiteProfile(profile, IniFile::Load(path), CodePage::Utf8());
}

TEST(ProfileCheck, ASoundProfileHasNoFindings) {
    EXPECT_TRUE(Check(kSound).empty());
    EXPECT_TRUE(Check(Replace(kSound, "validtitlecol=0", "validtitlecol=0\nvaliddatecol=2")).empty());
    EXPECT_TRUE(Check(Replace(Replace(kSound, "breaktags=1", "json=\njsonstart=x =\nentities=1\nendatstart=1"),
                              "startkey=<li>", "startkey={"))
                    .empty());
    // a JSON profile needs no block keys
    EXPECT_TRUE(
        Check(Replace(Replace(kSound, "breaktags=1", "json=list"), "startkey=<li>\nendkey=</li>\n", "")).empty());
    // with several pages, a free title test, encoded addresses and a JSON push
    const std::string paged =
        Replace(Replace(kSound, "endkey=</li>\n", "endkey=</li>\ndataurl=http://x/?to=[DESCITY]&start=[PAGE]\n"),
                "lenient=0\n", "lenient=0\npages=3\npagefirst=0\npagestep=20\nfreetitle=1\nurlcharset=gbk\n");
    auto findings = Check(paged + "[alerts]\nnewonly=1\nnotifyurl=HTTPS://p.example/send?t=[TITLE]\n"
                                  "notifybody={\"n\":[COUNT],\"a\":[\"[TEXT]\"]}\nnotifytype=application/json\n");
    EXPECT_TRUE(findings.empty()) << findings[0].Place << ": " << findings[0].Text;
    // telephones by their digits, absolute links, the listings' own pages
    findings = Check(kSound + "phonedigits=1\nabsolutelinks=1\ndetail=1\ndetailmax=5\n"
                              "[detailrules]\n2=*|$1|class=\"phone\">([^<]*)<\n0=3|$1|<h1>(.*)</h1>\n");
    EXPECT_TRUE(findings.empty()) << findings[0].Place << ": " << findings[0].Text;
    findings = Check(Replace(paged, "pagestep=20", "pagestep=0"));
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].Place + ": " + findings[0].Text,
              "[options] pagestep: 0: every page has the number of the first");
}

TEST(ProfileCheck, OneFindingPerKindNamingItsRule) {
    struct Row {
        const char* name;
        std::string from, to; // the change to the sound profile
        std::string place, text;
    } rows[] = {
        {"rule line the format does not split", "1=2|$1|", "1=2;$1;", "[columsrules] rule 1",
         "the rule format does not split this line"},
        {"index not a number", "0=1|", "0=99999999999|", "[columsrules] rule 0",
         "the line index '99999999999' is not a number"},
        {"'*' without anyline", "anyline=1", "anyline=0", "[columsrules] rule 2",
         "the line index '*' needs anyline=1 in [options]"},
        {"line pattern that does not compile", "<b>(.*)</b>", "<b>(.*</b>", "[columsrules] rule 0",
         "the line pattern does not compile: TRegExpr(comp): ParseReg Unmatched () (pos 10)"},
        {"'|' in a line pattern", "tel: (\\d+)", "(tel|phone): (\\d+)", "[columsrules] rule 2",
         "the line pattern '(tel|phone): (\\d+)' holds '|', where the rule format splits: choose a separator the "
         "patterns do not need"},
        {"rulsnum larger than the rules present", "rulsnum=3", "rulsnum=5", "[columsrules] rulsnum",
         "5, but the section holds no rules 3, 4: a missing rule is an empty line, which ends the search"},
        {"rule format that does not compile", "ruleformat=^(\\d+|", "ruleformat=^((\\d+|", "[columsrules] ruleformat",
         "the rule format does not compile: TRegExpr(comp): ParseReg Unmatched () (pos 26); every rule fails"},
        {"missing rule format", "ruleformat=^(\\d+|\\*)", "rf=^(\\d+|\\*)", "[columsrules] ruleformat",
         "the rule format is empty: every rule fails, and the search ends with \"TRegExpr(exec): Not Assigned "
         "Expression Property\""},
        {"value-replace column outside the columns", "0=2|-|", "0=3|-|", "[colsvaluereplace] rule 0",
         "the column index 3 is outside the 3 columns the column rules make"},
        {"empty value-replace pattern", "0=2|-|", "0=2||", "[colsvaluereplace] rule 0",
         "the pattern is empty: the search ends with \"TRegExpr(exec): Not Assigned Expression Property\""},
        {"'|' in a value-replace pattern", "0=2|-|", "0=2|(-|/)|", "[colsvaluereplace] rule 0",
         "the pattern holds '|', where the rule format splits: it is read as '(-' with the replacement '/)|'; choose "
         "a separator the patterns do not need"},
        {"data-exclude rule the format does not split", "0=0|求购", "0=x|求购", "[dataexclude] rule 0",
         "the rule format does not split this line"},
        {"title column outside the columns", "validtitlecol=0", "validtitlecol=4", "[datevalidcol] validtitlecol",
         "the column 4 is outside the 3 columns the column rules make"},
        {"date column outside the columns", "validtitlecol=0", "validtitlecol=0\nvaliddatecol=3",
         "[datevalidcol] validdatecol", "the column 3 is outside the 3 columns the column rules make"},
        {"empty end key", "endkey=</li>", "endkey=", "[blockset] endkey", "empty: no block ever ends"},
        {"unknown [options] key", "lenient=0", "lenent=1", "[options] lenent", "unknown key"},
        {"[options] value not a number", "breaktags=1", "breaktags=yes", "[options] breaktags",
         "'yes' is not a number; the switch stays off"},
        {"unknown character set", "pagecharset=gbk", "pagecharset=klingon", "[options] pagecharset",
         "unknown character set 'klingon'"},
        {"JSON path with an empty part", "breaktags=1", "json=data..items", "[options] json",
         "the path 'data..items' has an empty part: name each key, as in data.items"},
        {"JSON start text without json", "lenient=0", "jsonstart=window.__DATA__ =", "[options] jsonstart",
         "has no effect without json"},
        {"break tags with json", "lenient=0", "lenient=0\njson=list", "[options] breaktags",
         "has no effect with json: a JSON page is cut into its listings instead"},
        {"endatstart not a number", "lenient=0", "endatstart=on", "[options] endatstart",
         "'on' is not a number; the switch stays off"},
        // several pages, free titles, encoded addresses
        {"pages without [PAGE] in the address", "lenient=0", "lenient=0\npages=3", "[options] pages",
         "3, but [blockset] dataurl holds no [PAGE]: every page has the same address, so only the first is read"},
        {"one page without [PAGE] in the address", "lenient=0", "lenient=0\npages=1", "[options] pages",
         "1, but [blockset] dataurl holds no [PAGE]: every page has the same address, so only the first is read"},
        {"[PAGE] in the address without pages", "endkey=</li>\n", "endkey=</li>\ndataurl=http://x/?p=[PAGE]\n",
         "[blockset] dataurl", "holds [PAGE], but [options] pages is not set: the address keeps [PAGE] as written"},
        {"page number not a number", "lenient=0", "pagefirst=one", "[options] pagefirst",
         "'one' is not a number; 1 is taken"},
        {"freetitle not a number", "lenient=0", "freetitle=on", "[options] freetitle",
         "'on' is not a number; the switch stays off"},
        {"unknown address character set", "pagecharset=gbk", "urlcharset=klingon", "[options] urlcharset",
         "unknown character set 'klingon'"},
        // pages that name the next page
        {"a next-page pattern without a group", "lenient=0", "lenient=0\npages=5\npagenext=next-link",
         "[options] pagenext", "the pattern has no group ( ): group 1 is the next page's token"},
        {"a next-page pattern that does not compile", "lenient=0", "lenient=0\npages=5\npagenext=href=\"(.*\"",
         "[options] pagenext", "the pattern does not compile: TRegExpr(comp): ParseReg Unmatched () (pos 10)"},
        {"a next page without pages", "lenient=0", "lenient=0\npagenext=href=\"([^\"]*)\"", "[options] pagenext",
         "set, but [options] pages is 0: the most pages read per destination, so no next page is read"},
        {"a JSON token path with an empty part", "breaktags=1", "json=items\npages=5\npagenext=data..next",
         "[options] pagenext", "the path 'data..next' has an empty part: name each key, as in data.next_cursor"},
        {"a JSON token with jsonstart", "breaktags=1", "json=items\njsonstart=var d =\npages=5\npagenext=next",
         "[options] pagenext",
         "with json reads the whole page as JSON and does not go with jsonstart: the search ends with an error"},
        {"a next address without [NEXT]", "lenient=0", "lenient=0\npages=5\npagenext=c=(\\w+)\nnexturl=http://x/?c=1",
         "[options] nexturl", "holds no [NEXT]: every later page has the same address, so only the first two are read"},
        {"a next address without pagenext", "lenient=0", "lenient=0\nnexturl=http://x/?c=[NEXT]", "[options] nexturl",
         "set, but [options] pagenext is not: it does nothing"},
        {"a date format without [DATE]", "lenient=0", "lenient=0\ndateformat=yyyy-mm-dd", "[options] dateformat",
         "set, but no page address holds [DATE]: it does nothing"},
        // the listings' own pages
        {"detail without rules", "lenient=0", "detail=1", "[options] detail",
         "set, but [detailrules] holds no rule: no listing page is fetched"},
        {"rules without detail", "pagecharset=gbk\n", "pagecharset=gbk\n[detailrules]\n2=*|$1|tel: (\\d+)\n",
         "[detailrules]", "holds rules, but [options] detail is not set: no listing page is fetched"},
        {"a detail rule's column outside the columns", "pagecharset=gbk\n",
         "pagecharset=gbk\ndetail=1\n[detailrules]\n3=*|$1|tel: (\\d+)\n", "[detailrules] rule 3",
         "the column 3 is outside the 3 columns the column rules make"},
        {"a detail rule's key that is no number", "pagecharset=gbk\n",
         "pagecharset=gbk\ndetail=1\n[detailrules]\ntel=*|$1|tel: (\\d+)\n", "[detailrules] rule tel",
         "the key 'tel' is not a column number"},
        {"a detail rule the format does not split", "pagecharset=gbk\n",
         "pagecharset=gbk\ndetail=1\n[detailrules]\n2=x|$1|\n", "[detailrules] rule 2",
         "the rule format does not split this line"},
        {"a detail rule's pattern that does not compile", "pagecharset=gbk\n",
         "pagecharset=gbk\ndetail=1\n[detailrules]\n2=4|$1|(x\n", "[detailrules] rule 2",
         "the line pattern does not compile: TRegExpr(comp): ParseReg Unmatched () (pos 2)"},
        {"no detail page allowed", "pagecharset=gbk\n",
         "pagecharset=gbk\ndetail=1\ndetailmax=0\n[detailrules]\n2=4|$1|x\n", "[options] detailmax",
         "0: no listing page is fetched"},
        // [alerts]
        {"unknown placeholder", "pagecharset=gbk\n", "pagecharset=gbk\n[alerts]\nnotifyurl=http://p/?t=[TITEL]\n",
         "[alerts] notifyurl",
         "unknown placeholder '[TITEL]' (the placeholders are [TITLE], [COUNT] and [TEXT]): it is sent as written"},
        {"unknown [alerts] key", "pagecharset=gbk\n", "pagecharset=gbk\n[alerts]\nnewonyl=1\n", "[alerts] newonyl",
         "unknown key"},
        {"[alerts] value not a number", "pagecharset=gbk\n", "pagecharset=gbk\n[alerts]\nnewonly=yes\n",
         "[alerts] newonly", "'yes' is not a number; the switch stays off"},
        {"push address without a scheme", "pagecharset=gbk\n", "pagecharset=gbk\n[alerts]\nnotifyurl=p.example/x\n",
         "[alerts] notifyurl", "'p.example/x' is no http:// or https:// address: no push is sent"},
        {"push body without an address", "pagecharset=gbk\n", "pagecharset=gbk\n[alerts]\nnotifybody=t=[TEXT]\n",
         "[alerts] notifybody", "set, but notifyurl is empty: no push is sent"},
        {"heartbeat without an address", "pagecharset=gbk\n", "pagecharset=gbk\n[alerts]\nheartbeat=1440\n",
         "[alerts] heartbeat", "set, but notifyurl is empty: the heartbeat is a push, none is sent"},
        {"heartbeat not a number", "pagecharset=gbk\n",
         "pagecharset=gbk\n[alerts]\nnotifyurl=http://p/\nheartbeat=daily\n", "[alerts] heartbeat",
         "'daily' is not a number; the switch stays off"},
    };
    for (const auto& row : rows) {
        const auto findings = Check(Replace(kSound, row.from, row.to));
        ASSERT_EQ(findings.size(), 1u) << row.name << ": " << (findings.empty() ? "" : findings[0].Text);
        EXPECT_EQ(findings[0].Place, row.place) << row.name;
        EXPECT_EQ(findings[0].Text, row.text) << row.name;
    }
}

// With the browser the program fetches nothing itself: the switches of its own fetch do nothing,
// and the browser writes UTF-8. Run as root the browser has no sandbox, which check says.
TEST(ProfileCheck, BrowserSwitchesThatDoNotApplyAndTheSandbox) {
    struct Row {
        const char* name;
        std::string to; // replaces "pagecharset=gbk"
        std::vector<std::string> findings;
    } rows[] = {
        {"a sound browser profile", "browser=1\nbrowserwait=60\npagecharset=auto", {}},
        {"the fetch's own switches",
         "browser=1\ncompress=1\nconditional=1",
         {"[options] compress: does not apply with [options] browser: the browser fetches the page itself",
          "[options] conditional: does not apply with [options] browser: the browser fetches the page itself"}},
        {"a page character set",
         "browser=1\npagecharset=gbk",
         {"[options] pagecharset: 'gbk' with [options] browser: the browser writes its document in UTF-8, so keep "
          "utf-8 or auto"}},
        {"no time", "browser=1\nbrowserwait=0", {"[options] browserwait: 0: a page gets at least 1 second"}},
        {"a proxy's credentials",
         "browser=1\nproxy=http://u:secret@127.0.0.1:3128",
         {"[options] proxy: holds credentials, which the browser is not given: a proxy that asks for them refuses "
          "the browser's requests"}},
        {"browser keys without the browser",
         "browserpath=/usr/bin/chromium",
         {"[options] browserpath: set, but [options] browser is not: it does nothing"}},
    };
    for (auto& row : rows) {
        if (row.to.find("browser=1") != std::string::npos && RunsAsAdministrator())
            row.findings.push_back("[options] browser: this program runs as the administrator (root), so the browser "
                                   "runs without its sandbox (it refuses to start with it there)");
        std::vector<std::string> found;
        for (const auto& finding : Check(Replace(kSound, "pagecharset=gbk", row.to)))
            found.push_back(finding.Place + ": " + finding.Text);
        EXPECT_EQ(found, row.findings) << row.name;
    }
}

// The request details: the program's own headers and malformed ones, named as the file writes
// them; a warm-up that is no web address; a type without a body; and none of them with the browser.
TEST(ProfileCheck, RequestDetails) {
    const struct Row {
        const char* name;
        std::string options, headers;
        std::vector<std::string> findings;
    } rows[] = {
        {"a sound guarded API",
         "warmup=https://site/\npostbody={\"to\":\"[DESCITY]\"}\nposttype=application/json\n",
         "X-Requested-With=XMLHttpRequest\nReferer=https://site/\n",
         {}},
        {"the program's own headers",
         "",
         "User-Agent=me\nX-Ok=1\ncookie=sid=1\n",
         {"[headers] User-Agent: the program sets this header itself (use [options] useragent): no page is fetched "
          "until it goes",
          "[headers] cookie: the program sets this header itself (the site's own cookies are sent; [options] warmup "
          "fetches the page that sets them): no page is fetched until it goes"}},
        {"a type beside a body",
         "postbody=a=1\n",
         "Content-Type=text/plain\n",
         {"[headers] Content-Type: the program sets this header itself for the POST body (use [options] posttype): "
          "no page is fetched until it goes"}},
        {"no header name",
         "",
         "X(1)=2\n",
         {"[headers] X(1): 'X(1)' is no header name (letters, digits and !#$%&'*+-.^_`|~ only): no page is fetched "
          "until it goes"}},
        {"a warm-up that is no address",
         "warmup=site/home\n",
         "",
         {"[options] warmup: 'site/home' is no http:// or https:// address"}},
        {"headers and a cookie among the options",
         "Referer=https://site/\ncookie=sid=1\n",
         "",
         {"[options] referer: unknown key (request headers go in the section [headers], one per line, as "
          "Referer=https://SITE/)",
          "[options] cookie: unknown key (the cookies a site sets are sent by themselves: [options] warmup fetches "
          "the page that sets them)"}},
        {"a type without a body",
         "posttype=application/json\n",
         "",
         {"[options] posttype: set, but postbody is not: the page request is a GET, which has no type"}},
        {"with the browser",
         "browser=1\npagecharset=utf-8\nwarmup=https://site/\npostbody=a=1\n",
         "X-Requested-With=XMLHttpRequest\n",
         {"[options] warmup: does not apply with [options] browser: the browser fetches the page itself",
          "[options] postbody: does not apply with [options] browser: the browser fetches the page itself",
          "[headers]: does not apply with [options] browser: the browser sends its own headers"}},
    };
    for (auto row : rows) {
        if (row.options.find("browser=1") != std::string::npos && RunsAsAdministrator())
            row.findings.push_back("[options] browser: this program runs as the administrator (root), so the browser "
                                   "runs without its sandbox (it refuses to start with it there)");
        std::vector<std::string> found;
        const std::string text = Replace(kSound, "pagecharset=gbk\n", row.options) +
                                 (row.headers.empty() ? "" : "[headers]\n" + row.headers);
        for (const auto& finding : Check(text))
            found.push_back(finding.Place + ": " + finding.Text);
        EXPECT_EQ(found, row.findings) << row.name;
    }
}

TEST(ProfileCheck, PageRequestSwitchesAreKnownNumbers) {
    EXPECT_TRUE(Check(kSound + "compress=1\nconditional=1\n").empty());
    const auto findings = Check(kSound + "conditional=on\n");
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].Place, "[options] conditional");
    EXPECT_EQ(findings[0].Text, "'on' is not a number; the switch stays off");
}

// A key the reader fills is never unknown to the checker, nor a number it takes unreadable, in any
// letter case the file writes it.
TEST(ProfileCheck, EveryKeyOfTheAddedSectionsIsKnown) {
    for (const ProfileKey& key : ProfileKeys()) {
        if (key.Section != "options" && key.Section != "alerts")
            continue;
        std::string name(key.Name);
        name[0] = static_cast<char>(name[0] - 'a' + 'A');
        const std::string line = std::string(key.Name) + ": ";
        for (const auto& finding : Check(kSound + "[" + std::string(key.Section) + "]\n" + name + "=1\n")) {
            EXPECT_NE(finding.Text, "unknown key") << line << finding.Place;
            EXPECT_EQ(finding.Text.find("is not a number"), std::string::npos) << line << finding.Text;
        }
    }
}

} // namespace
} // namespace tw
