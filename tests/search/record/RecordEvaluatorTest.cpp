#include "search/record/RecordEvaluator.hpp"

#include "search/FakeHost.hpp"
#include "search/profile/ProfileFixture.hpp"
#include "text/Collation.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tw {
namespace {

using testing::FakeFetcher;
using testing::FakeHost;
using testing::Rules;

// The example profile's layout: title, link and telephone from block lines 1 to 3; hyphens
// removed from the telephone; titles with "wanted" dropped.
SiteProfile ExampleProfile(const CodePage& cp = CodePage::Utf8()) {
    SiteProfile p = testing::LineColumnsProfile("title", "link", "tel");
    p.StartKey = u"BEGIN";
    p.EndKey = u"END";
    p.DataUrl = u"/[DESCITY]";
    p.ValueReplaceRules = Rules({"2|-|"});
    p.ExcludeRuleFormat = u"^(\\d+)\\|(.*)$";
    p.ExcludeRules = Rules({cp.FromUtf16(u"0|wanted")});
    return p;
}

StringList Block(const std::string& title, const std::string& link, const std::string& tel) {
    return {"BEGIN", "title: " + title, "link: " + link, "tel: " + tel, "END"};
}

class RecordEvaluatorTest : public ::testing::Test {
protected:
    CodePage cp = CodePage::Utf8();
    Collation collation{"zh_CN", cp};
    SiteProfile profile = ExampleProfile();
    FakeHost host;
    std::unique_ptr<RecordEvaluator> evaluator;

    void SetUp() override { host.departure = " 北京 "; }
    RecordEvaluator& Evaluator() {
        if (!evaluator)
            evaluator = std::make_unique<RecordEvaluator>(profile, host, cp, collation);
        return *evaluator;
    }
    bool Eval(const StringList& block, const StringList& dests = {"上海"}, const StringList& dates = {"2-5"}) {
        return Evaluator().EvaluateBlock(block, dests, dates);
    }
    std::string ErrorOf(const StringList& block, const StringList& dests = {"上海"},
                        const StringList& dates = {"2-5"}) {
        try {
            Eval(block, dests, dates);
        } catch (const Error& e) {
            return e.what();
        }
        return "(no error)";
    }
};

TEST_F(RecordEvaluatorTest, BuildsColumnsAndWritesAHit) {
    EXPECT_EQ(Evaluator().BuildColumns(Block("北京-上海 2-5 G1", "http://a/1", "138-0000-1234")),
              (StringList{"北京-上海 2-5 G1", "http://a/1", "13800001234"}));
    EXPECT_TRUE(Eval(Block("北京-上海 2-5 G1", "http://a/1", "138-0000-1234")));
    EXPECT_EQ(host.results, (StringList{"北京-上海 2-5 G1\r\nhttp://a/1\r\n13800001234", std::string(kSeparatorLine)}));
}

TEST_F(RecordEvaluatorTest, ColumnTemplates) {
    struct Row {
        const char* rule;
        const char* column;
    } rows[] = {
        {"1|[$0]|G\\d+", "[G1]"}, // $0 is the matched part, not the whole line
        {"1|[$&][${&}]|G\\d", "[G1][G1]"},
        {"1|\\$1=$1|(G)", "$1=G"},    // a backslash makes "$1" literal
        {"1|$2$15x|(G)", "x"},        // missing groups and groups past 14 are empty
        {"1|fixed|nomatch", "fixed"}, // no match: the template's literal text
        {"1|only $1|", "only "},      // no line pattern: as if nothing matched
        {"1|a\\nb|x", "anb"},
    };
    profile.ValueReplaceRules.reset();
    for (const auto& row : rows) {
        profile.ColumnRules = Rules({row.rule});
        evaluator.reset();
        EXPECT_EQ(Evaluator().BuildColumns(Block("北京-上海 G1", "", "")), StringList{row.column}) << row.rule;
    }
}

TEST_F(RecordEvaluatorTest, ColumnRuleErrorsInTheirOrder) {
    struct Row {
        const char* name;
        std::u16string ruleFormat;
        std::string rule;
        std::string error;
    } rows[] = {
        {"bad rule format", u"(", "1|$1|x", "TRegExpr(comp): ParseReg Unmatched () (pos 1)"},
        {"empty rule format", u"", "1|$1|x", "TRegExpr(exec): Not Assigned Expression Property"},
        {"rule format finds nothing", u"^(\\d+)\\|([^|]*)\\|(.*)$", "no bars", "'' is not a valid integer value"},
        {"empty rule line", u"^(\\d+)\\|([^|]*)\\|(.*)$", "", "'' is not a valid integer value"},
        {"index not a number", u"^(\\w+)\\|([^|]*)\\|(.*)$", "one|$1|x", "'one' is not a valid integer value"},
        {"index past the block, before the bad line pattern", u"^(\\d+)\\|([^|]*)\\|(.*)$", "5|$1|(",
         "List index out of bounds (5)"},
        {"negative index", u"^(-?\\d+)\\|([^|]*)\\|(.*)$", "-1|$1|x", "List index out of bounds (-1)"},
        {"bad line pattern", u"^(\\d+)\\|([^|]*)\\|(.*)$", "1|$1|(", "TRegExpr(comp): ParseReg Unmatched () (pos 1)"},
    };
    for (const auto& row : rows) {
        profile.RuleFormat = row.ruleFormat;
        profile.ColumnRules = Rules({row.rule});
        evaluator.reset();
        EXPECT_EQ(ErrorOf(Block("t", "u", "p")), row.error) << row.name;
        EXPECT_TRUE(host.results.empty()) << row.name;
    }
}

TEST_F(RecordEvaluatorTest, ValueReplaceRules) {
    struct Row {
        const char* name;
        std::vector<std::string> rules;
        std::string phoneColumnOrError;
    } rows[] = {
        {"rules apply in turn", {"2|-|", "2|(\\d{3})(\\d+)|$1 $2"}, "138 00001234"},
        {"empty match inserts before every character and at the end",
         {"2|x*|.", "0|x*|."},
         ".1.3.8.-.0.0.0.0.-.1.2.3.4."},
        {"column index past the list", {"3|-|"}, "List index out of bounds (3)"},
        {"empty pattern", {"2||x"}, "TRegExpr(exec): Not Assigned Expression Property"},
        {"bad pattern", {"2|[|x"}, "TRegExpr(comp): Unmatched [] (pos 1)"},
    };
    for (const auto& row : rows) {
        profile.ValueReplaceRules = Rules(row.rules);
        evaluator.reset();
        try {
            const StringList columns = Evaluator().BuildColumns(Block("t", "u", "138-0000-1234"));
            EXPECT_EQ(columns.at(2), row.phoneColumnOrError) << row.name;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), row.phoneColumnOrError) << row.name;
        }
    }
    // An empty-matching pattern on an empty column gives the replacement alone.
    profile.ValueReplaceRules = Rules({"1|x*|R"});
    evaluator.reset();
    EXPECT_EQ(Evaluator().BuildColumns(Block("t", "", "")).at(1), "R");
}

TEST_F(RecordEvaluatorTest, AnyLineTakesTheFirstLineThePatternMatches) {
    profile.RuleFormat = u"^(\\d+|\\*)\\|([^|]*)\\|(.*)$";
    profile.ValueReplaceRules.reset();
    const StringList block{"BEGIN", "photo", "tel: 1", "title: a", "title: b", "END"};
    struct Row {
        const char* rule;
        int anyLine;
        std::string columnOrError;
    } rows[] = {
        {"*|$1|title: (.*)", 1, "a"},
        {"*|[$1]|^BEGIN()", 1, "[]"},          // line 0 counts
        {"*|none $1|price: (.*)", 1, "none "}, // no line matches: the literal text
        {"*|fixed|", 1, "fixed"},
        {"3|$1|title: (.*)", 1, "a"}, // line numbers still work
        {"*|$1|title: (.*)", 0, "'*' is not a valid integer value"},
        {"*|$1|(", 1, "TRegExpr(comp): ParseReg Unmatched () (pos 1)"},
    };
    for (const auto& row : rows) {
        profile.ColumnRules = Rules({row.rule});
        profile.Options.AnyLine = row.anyLine;
        evaluator.reset();
        try {
            EXPECT_EQ(Evaluator().BuildColumns(block), StringList{row.columnOrError}) << row.rule;
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), row.columnOrError) << row.rule;
        }
    }
}

TEST_F(RecordEvaluatorTest, LenientRejectsABlockTooShortButNotAProfileFault) {
    const StringList shortBlock{"BEGIN", "title: 北京-上海 2-5", "END"};
    profile.Options.Lenient = 1;
    EvaluationTrace trace;
    EXPECT_FALSE(Evaluator().EvaluateBlock(shortBlock, {"上海"}, {"2-5"}, trace));
    EXPECT_EQ(trace.Verdict, "rejected: error in this block: List index out of bounds (3)");
    EXPECT_EQ(trace.Rule, "[columsrules] rule 2");
    EXPECT_EQ(trace.Columns, (StringList{"北京-上海 2-5", ""}));
    EXPECT_TRUE(Eval(Block("北京-上海 2-5", "u", "1"))); // the next block is judged as ever

    // Faults of the profile end the evaluation as they would without the switch.
    for (const std::string rule : {"x|$1|(.*)", "1|$1|("}) {
        profile.ColumnRules = Rules({rule});
        evaluator.reset();
        EXPECT_NE(ErrorOf(Block("t", "u", "p")), "(no error)") << rule;
    }
    // A negative line index fails in every block.
    profile.RuleFormat = u"^(-?\\d+)\\|([^|]*)\\|(.*)$";
    profile.ColumnRules = Rules({"1|$1|title: (.*)", "-1|$1|(.*)"});
    evaluator.reset();
    EXPECT_EQ(ErrorOf(Block("北京-上海 2-5", "u", "p")), "List index out of bounds (-1)");
    profile = ExampleProfile();
    profile.Options.Lenient = 1;
    profile.ValueReplaceRules = Rules({"7|-|"});
    evaluator.reset();
    EXPECT_EQ(ErrorOf(Block("t", "u", "p")), "List index out of bounds (7)");
    profile.Options.Lenient = 0;
    profile.ValueReplaceRules.reset();
    evaluator.reset();
    EXPECT_EQ(ErrorOf(shortBlock), "List index out of bounds (3)");
}

TEST_F(RecordEvaluatorTest, ErrorsNameTheirRuleOrKey) {
    struct Row {
        const char* name;
        std::function<void(SiteProfile&)> fault;
        std::string rule;
    } rows[] = {
        {"column rule",
         [](SiteProfile& p) {
             p.ColumnRules = Rules({"1|$1|(.*)", "9|$1|x"});
         },
         "[columsrules] rule 1"},
        {"rule format", [](SiteProfile& p) { p.RuleFormat = u"("; }, "[columsrules] ruleformat"},
        {"value-replace rule",
         [](SiteProfile& p) {
             p.ValueReplaceRules = Rules({"2|-|", "2|(|"});
         },
         "[colsvaluereplace] rule 1"},
        {"title column", [](SiteProfile& p) { p.TitleColumn = 5; }, "[datevalidcol] validtitlecol"},
        {"telephone column", [](SiteProfile& p) { p.PhoneColumn = -1; }, "[datevalidcol] excludetelephonecol"},
        {"data-exclude rule",
         [](SiteProfile& p) {
             p.ExcludeRules = Rules({"0|x", "z|y"});
         },
         "[dataexclude] rule 1"},
        {"data-exclude format", [](SiteProfile& p) { p.ExcludeRuleFormat = u""; }, "[dataexclude] ruleformat"},
    };
    for (const auto& row : rows) {
        profile = ExampleProfile();
        row.fault(profile);
        evaluator.reset();
        try {
            Eval(Block("北京-上海 2-5", "u", "1"));
            ADD_FAILURE() << row.name << ": no error";
        } catch (const RuleError& e) {
            EXPECT_EQ(e.Rule(), row.rule) << row.name;
        }
    }
    profile = ExampleProfile();
    evaluator.reset();
    try {
        Eval(Block("t", "u", "p"), {"上(海"});
        ADD_FAILURE() << "no error";
    } catch (const RuleError& e) {
        EXPECT_EQ(e.Rule(), "the title pattern 北京-上(海.*2-5");
    }
}

TEST_F(RecordEvaluatorTest, NoColumnRulesFailAtTheTitle) {
    profile.ColumnRules.reset();
    profile.ValueReplaceRules.reset();
    EXPECT_EQ(ErrorOf(Block("t", "u", "p")), "List index out of bounds (0)");
}

TEST_F(RecordEvaluatorTest, JourneyAndDateTitleTest) {
    struct Row {
        const char* title;
        StringList dests;
        StringList dates;
        bool hit;
    } rows[] = {
        {"北京-上海 2-5", {"上海"}, {"2-5"}, true},
        {"北京-上海 2-6", {"上海"}, {"2-5"}, false},
        {"北京-上海 2-6", {"广州", "上海"}, {"2-5", "2-6"}, true},
        {"上海-北京 2-5", {"上海"}, {"2-5"}, false},
        {"北京-上海", {"上海"}, {""}, true},          // an empty date matches any tail
        {"北京-上海 2-5", {"上.海"}, {"2-5"}, false}, // "." stands for one byte ...
        {"北京-上x海 2-5", {"上.海"}, {"2-5"}, true}, // ... any byte
        {"北京-上\xE6\xB5海 2-5", {"上..海"}, {"2-5"}, true},
        {"北京- 上海 2-5", {"上海"}, {"2-5"}, false},         // the destination is not trimmed ...
        {"北京- 上海 2-5", {" 上海"}, {"2-5"}, true},         // ... and taken as it stands
        {"北京-SH 2-5", {"sh"}, {"2-5"}, false},              // letter case counts
        {"北京-广州 北京-上海 2-5", {"上海"}, {"2-5"}, true}, // the journey at the second place of "北京-"
        {"北京-北京-上海 2-5", {"上海"}, {"2-5"}, true},
        {"北京-上海 2-5", {"深圳", "广州", "上海"}, {"3-1", "2-5"}, true}, // the last pair
        {"北京-上海 2-2", {"上海"}, {"(2)-\\1"}, true},                    // a back-reference
        {"北京-上海 2-3", {"上海"}, {"(2)-\\1"}, false},
        {"北京-上海2-5", {"上海"}, {"2-5"}, true},       // the date right behind the journey
        {"北京-上海", {"上海"}, {"海"}, false},          // the date inside the journey is not behind it ...
        {"北京-上海海", {"上海"}, {"海"}, true},         // ... one behind it is
        {"北京-上海 北京-上海", {"上海"}, {"海"}, true}, // behind the journey's first place
        {"2-5 北京-上海 2-5", {"上海"}, {"2-5"}, true},
        {"北京-上海\r\n2-5", {"上海"}, {"2-5"}, true}, // "." takes a line break too
        {"北京-上海 2x5", {"上海"}, {"2.5"}, true},    // a date with a pattern's own byte
        {"北京-上海 2-5", {"上海"}, {"2-5$"}, true},
        {"北京-上海 2-5 G1", {"上海"}, {"2-5$"}, false},
    };
    for (const auto& row : rows) {
        evaluator.reset();
        EXPECT_EQ(Eval(Block(row.title, std::string("u") + row.title, "1"), row.dests, row.dates), row.hit)
            << row.title;
    }
    EXPECT_EQ(ErrorOf(Block("t", "u", "p"), {"上(海"}), "TRegExpr(comp): ParseReg Unmatched () (pos 19)");
    // A pattern with an error after the one that matched still ends the run.
    EXPECT_EQ(ErrorOf(Block("北京-上海 2-5", "u", "p"), {"上海", "上(海"}),
              "TRegExpr(comp): ParseReg Unmatched () (pos 19)");
    EXPECT_EQ(ErrorOf(Block("北京-上海 2-5", "u", "p"), {"上海"}, {"2-5", "2-(6"}),
              "TRegExpr(comp): ParseReg Unmatched () (pos 19)");
}

// The verdict the run's notes count: the stage that rejected the block; for the title whether the
// journey or the date was missing, the journey tested first.
TEST_F(RecordEvaluatorTest, TheVerdictNamesTheStageAndWhatTheTitleLacks) {
    const struct Row {
        bool freeTitle;
        const char* title;
        const char* tel;
        BlockVerdict verdict;
    } rows[] = {
        {false, "北京-上海 2-5", "1", BlockVerdict::Hit},
        {false, "北京-上海 2-6", "1", BlockVerdict::NoWantedDate},
        {false, "北京-广州 2-5", "1", BlockVerdict::AnotherJourney},
        {false, "上海 2-6", "1", BlockVerdict::AnotherJourney},    // neither: another journey
        {false, "2-5 北京-上海", "1", BlockVerdict::NoWantedDate}, // the date not where the pattern wants it
        {true, "北京→上海 卧铺", "1", BlockVerdict::NoWantedDate},
        {true, "上海→北京 2月5日", "1", BlockVerdict::AnotherJourney},
        {true, "北京→上海 2月5日", "1", BlockVerdict::Hit},
        {false, "北京-上海 2-5", "", BlockVerdict::NoPhone},
        {false, "北京-上海 2-5 wanted", "1", BlockVerdict::Excluded},
    };
    for (const auto& row : rows) {
        profile.Options.FreeTitle = row.freeTitle;
        evaluator.reset();
        Eval(Block(row.title, std::string("u") + row.title, row.tel));
        EXPECT_EQ(Evaluator().LastVerdict(), row.verdict) << row.title;
        EXPECT_EQ(Evaluator().LastTitle(), row.title) << row.title;
    }
    profile.Options.FreeTitle = 0;
    evaluator.reset();
    Eval(Block("北京-上海 2-5", "u", "1"));
    Eval(Block("北京-上海 2-5", "u", "2"));
    EXPECT_EQ(Evaluator().LastVerdict(), BlockVerdict::UrlRepeat);
    Eval(Block("北京-上海 2-5", "v", "1"));
    EXPECT_EQ(Evaluator().LastVerdict(), BlockVerdict::PhoneRepeat);
}

TEST_F(RecordEvaluatorTest, KeywordsInAddressOrTelephone) {
    struct Row {
        StringList keywords;
        bool hit;
        std::string tel = "138-0000-1234";
    } rows[] = {
        {{}, true},
        {{"", "  ", "\t"}, true},              // blank lines reject nothing
        {{" "}, true},                         // ... not even where the address holds a blank
        {{"\t", " "}, true, "138 0000\t1234"}, // ... or the telephone does
        {{"spam"}, false},                     // in the address
        {{"0000"}, false},                     // in the telephone (after the hyphens went)
        {{"0000-"}, true},
        {{"spam "}, false},                 // a trailing blank counts: "spam " occurs in the address
        {{"site "}, true},                  // ... and does not occur here
        {{"SPAM"}, true},                   // letter case counts
        {{"北京"}, true},                   // the title is not searched
        {{"x", "zz", "site/1"}, false},     // a later keyword, at the end of the address
        {{"x", "34", "138"}, false},        // ... or of the telephone
        {{"http://spam site/12"}, true},    // longer than what is left of the address
        {{"s", "sp", "spa", "spb"}, false}, // keywords sharing their first bytes
        {{"spb", "spam"}, false},
        {{"spam site/9", "spam sitx", "spam site/1"}, false}, // ... past their eighth byte
        {{"spam site/2", "spam sitx", "spam site/10"}, true},
        {{"http://spam site/1"}, false}, // the whole address
    };
    // The same whether the host's list is read for every block (revision 0) or at its revision.
    for (const std::uint64_t revision : {0, 7}) {
        for (const auto& row : rows) {
            evaluator.reset();
            host.keywords = row.keywords;
            host.keywordRevision = revision;
            EXPECT_EQ(Eval(Block("北京-上海 2-5", "http://spam site/1", row.tel)), row.hit)
                << ::testing::PrintToString(row.keywords) << " revision " << revision;
        }
    }
}

TEST_F(RecordEvaluatorTest, RepeatsAndTelephone) {
    EXPECT_TRUE(Eval(Block("北京-上海 2-5 a", "http://A/1", "1")));
    EXPECT_FALSE(Eval(Block("北京-上海 2-5 b", "http://a/1", "2")));      // same address, letter case aside
    EXPECT_FALSE(Eval(Block("北京-上海 2-5 c", "http://a/3", " \t")));    // blank telephone: never a hit ...
    EXPECT_FALSE(Eval(Block("北京-上海 2-5 d", "http://a/3", "4")));      // ... but its address stays recorded
    EXPECT_FALSE(Eval(Block("北京-上海 2-5 e", "http://a/5", "1")));      // telephone repeat
    EXPECT_FALSE(Eval(Block("北京-上海 2-5 wanted", "http://a/6", "6"))); // data-exclude ...
    EXPECT_FALSE(Eval(Block("北京-上海 2-5 f", "http://a/7", "6")));      // ... recorded its telephone
    EXPECT_FALSE(Eval(Block("北京-广州 2-5", "http://a/8", "8")));        // title rejected: records nothing
    EXPECT_TRUE(Eval(Block("北京-上海 2-5 g", "http://a/8", "8")));
    EXPECT_EQ(host.results.size(), 4u);
}

TEST_F(RecordEvaluatorTest, EmptyAddressIsAValue) {
    EXPECT_TRUE(Eval(Block("北京-上海 2-5", "", "1")));
    EXPECT_FALSE(Eval(Block("北京-上海 2-5", "", "2")));
}

TEST_F(RecordEvaluatorTest, DataExcludeRules) {
    struct Row {
        const char* name;
        std::u16string format;
        std::vector<std::string> rules;
        std::string verdict; // "hit", "rejected" or the error
    } rows[] = {
        {"empty text never rejects", u"^(\\d+)\\|(.*)$", {"0|"}, "hit"},
        {"text is plain, not a pattern", u"^(\\d+)\\|(.*)$", {"0|G.*"}, "hit"},
        {"matching text rejects", u"^(\\d+)\\|(.*)$", {"1|x", "0|G1"}, "rejected"},
        {"empty rule line", u"^(\\d+)\\|(.*)$", {""}, "'' is not a valid integer value"},
        {"empty rule line, empty format", u"", {""}, "'' is not a valid integer value"},
        {"empty rule line, format without groups", u"x", {""}, "'' is not a valid integer value"},
        {"empty rule line after a rule", u"^(\\d+)\\|(.*)$", {"1|x", ""}, "'' is not a valid integer value"},
        {"index not a number", u"^(\\w*)\\|(.*)$", {"a|G"}, "'a' is not a valid integer value"},
        {"index past the columns", u"^(\\d+)\\|(.*)$", {"7|G"}, "List index out of bounds (7)"},
        {"bad format", u"(?z)", {"0|G"}, "TRegExpr(comp): Urecognized Modifier (pos 2)"},
        {"empty format with a rule line", u"", {"0|G"}, "TRegExpr(exec): Not Assigned Expression Property"},
    };
    for (const auto& row : rows) {
        profile.ExcludeRuleFormat = row.format;
        profile.ExcludeRules = Rules(row.rules);
        evaluator.reset();
        host.results.clear();
        std::string verdict;
        try {
            verdict = Eval(Block("北京-上海 2-5 G1", "u", "1")) ? "hit" : "rejected";
        } catch (const Error& e) {
            verdict = e.what();
        }
        EXPECT_EQ(verdict, row.verdict) << row.name;
    }
    profile.ExcludeRules.reset(); // rulsnum 0: no rules at all
    evaluator.reset();
    EXPECT_TRUE(Eval(Block("北京-上海 2-5 G1", "u", "1")));
}

TEST_F(RecordEvaluatorTest, OutputDropsOuterEmptyColumnsOnly) {
    profile.ColumnRules = Rules({"1|$1|^(x)", "1|$1|(.*)", "1|$1|^(x)", "2|$1|(.*)", "3|$1|(.*)", "1|$1|^(x)"});
    profile.TitleColumn = 1;
    profile.UrlColumn = 3;
    profile.PhoneColumn = 4;
    profile.ValueReplaceRules.reset();
    profile.ExcludeRules.reset();
    EXPECT_TRUE(Eval({"BEGIN", "北京-上海 2-5", "u", "1", "END"}));
    EXPECT_EQ(host.results.front(), "北京-上海 2-5\r\n\r\nu\r\n1");
}

TEST_F(RecordEvaluatorTest, ColumnsAreReadOnlyWhenNeeded) {
    profile.UrlColumn = 99;
    profile.PhoneColumn = 98;
    EXPECT_FALSE(Eval(Block("北京-广州", "u", "1"))); // title rejects: no other column read
    host.keywords = {"x"};
    EXPECT_EQ(ErrorOf(Block("北京-上海 2-5", "u", "1")), "List index out of bounds (99)");
    profile.UrlColumn = 1;
    EXPECT_EQ(ErrorOf(Block("北京-上海 2-5", "u", "1")), "List index out of bounds (98)");
}

TEST_F(RecordEvaluatorTest, ColumnsBeyondTheTitleAreBuiltWhenNeededInRuleOrder) {
    // The columns after the title are built only for a block whose title passes; built then,
    // their value-replace rules still run in their order, also when one of them (a back-reference,
    // whose search may fail) has to run at once.
    profile.ColumnRules = Rules({"1|$1|title: (.*)", "2|$1|link: (.*)", "3|$1|tel: (.*)", "3|$1|tel: (\\d)\\1"});
    profile.ValueReplaceRules = Rules({"2|-|", "2|(3)\\1|X", "3|1|2"});
    EXPECT_FALSE(Eval(Block("北京-广州 2-5", "u1", "13-3")));
    EXPECT_TRUE(Eval(Block("北京-上海 2-5", "u2", "13-3")));
    EXPECT_EQ(host.results.front(), "北京-上海 2-5\r\nu2\r\n1X");
    EXPECT_TRUE(Eval(Block("北京-上海 2-5", "u3", "11-4")));
    EXPECT_EQ(host.results.at(2), "北京-上海 2-5\r\nu3\r\n114\r\n2");
    // What a trace shows of a rejected block is every column.
    EvaluationTrace trace;
    EXPECT_FALSE(Evaluator().EvaluateBlock(Block("北京-广州 2-5", "u4", "13-3"), {"上海"}, {"2-5"}, trace));
    EXPECT_EQ(trace.Columns, (StringList{"北京-广州 2-5", "u4", "1X", ""}));
    // The errors of later rules come for blocks whose title fails as they came before.
    profile.ValueReplaceRules = Rules({"2|-|", "4|-|"});
    evaluator.reset();
    EXPECT_EQ(ErrorOf(Block("北京-广州 2-5", "u5", "5")), "List index out of bounds (4)");
    profile.ValueReplaceRules.reset();
    evaluator.reset();
    EXPECT_EQ(ErrorOf({"BEGIN", "title: 北京-广州 2-5", "END"}), "List index out of bounds (3)");
}

// A value-replace rule whose column an earlier rule has grown is run at once, so its error comes
// as it comes when every column is built (ticketwatch-cli blocks), also for a block whose title
// fails.
TEST_F(RecordEvaluatorTest, ARuleOnAColumnGrownByAnEarlierRuleKeepsItsError) {
    profile.RuleFormat = u"^(\\d+)\\|(.*)\\|([^|]*)$";      // a replace pattern may hold "|"
    const std::string grow = "2|a|" + std::string(32, 'a'); // 20 bytes become 640 KiB
    profile.ValueReplaceRules = Rules({grow, grow, grow, "2|((((((((((((((a|b))))))))))))))*x|"});
    EXPECT_EQ(ErrorOf(Block("北京-广州 2-5", "u", std::string(20, 'a'))),
              "TRegExpr(exec): Backtracking Stack Limit Exceeded");
}

TEST_F(RecordEvaluatorTest, DepartureAndKeywordsAreReadForEveryBlock) {
    EXPECT_TRUE(Eval(Block("北京-上海 2-5", "u1", "1")));
    host.departure = "天津";
    EXPECT_FALSE(Eval(Block("北京-上海 2-5", "u2", "2")));
    EXPECT_TRUE(Eval(Block("天津-上海 2-5", "u3", "3")));
    host.keywords = {"u4"};
    EXPECT_FALSE(Eval(Block("天津-上海 2-5", "u4", "4")));
    host.keywords = {"u6"};
    EXPECT_TRUE(Eval(Block("天津-上海 2-5", "u5", "5")));
    EXPECT_FALSE(Eval(Block("天津-上海 2-5", "u6", "6")));
    EXPECT_EQ(host.keywordReads, 5); // every block with a wanted journey: the revision is unknown
}

// A host with a keyword revision is asked for the list again only when the revision moved; only
// blocks whose title names a wanted journey ask.
TEST_F(RecordEvaluatorTest, KeywordsAreReadAgainWhenTheirRevisionMoves) {
    host.keywordRevision = 1;
    host.keywords = {"u1"};
    EXPECT_FALSE(Eval(Block("北京-上海 2-5", "u1", "1")));
    EXPECT_FALSE(Eval(Block("北京-广州 2-5", "u2", "2"))); // no journey: the list is not needed
    EXPECT_EQ(host.keywordReads, 1);
    host.keywords = {"u3"}; // changed behind a revision that stays: the list read before holds
    EXPECT_TRUE(Eval(Block("北京-上海 2-5", "u3", "3")));
    EXPECT_EQ(host.keywordReads, 1);
    host.keywordRevision = 2;
    EXPECT_FALSE(Eval(Block("北京-上海 2-5", "u3", "4")));
    EXPECT_TRUE(Eval(Block("北京-上海 2-5", "u5", "5")));
    EXPECT_EQ(host.keywordReads, 2);
    host.keywordRevision = 3; // moved, the lines the same
    host.keywords = {"u3"};
    EXPECT_TRUE(Eval(Block("北京-上海 2-5", "u6", "6")));
    host.keywords.clear();
    host.keywordRevision = 4;
    EXPECT_TRUE(Eval(Block("北京-上海 2-5", "u3x", "7")));
    EXPECT_EQ(host.keywordReads, 4);
}

TEST(RecordEvaluatorGbk, ChineseRulesAndTitlesInGbk) {
    const CodePage gbk = CodePage::Gbk();
    const Collation collation("zh_CN", gbk);
    SiteProfile profile = ExampleProfile(gbk);
    profile.ColumnRules = Rules({gbk.FromUtf16(u"1|$1|标题：(.*)"), "2|$1|link: (.*)", "3|$1|tel: (.*)"});
    profile.ExcludeRules = Rules({gbk.FromUtf16(u"0|求购")});
    FakeHost host;
    host.departure = gbk.FromUtf16(u"北京");
    RecordEvaluator evaluator(profile, host, gbk, collation);
    const auto block = [&](std::u16string title, std::string link) {
        return StringList{"BEGIN", gbk.FromUtf16(u"标题：" + title), "link: " + link, "tel: 1-2", "END"};
    };
    const StringList dests{gbk.FromUtf16(u"上海")}, dates{"2-5"};
    EXPECT_TRUE(evaluator.EvaluateBlock(block(u"北京-上海 2-5", "a"), dests, dates));
    EXPECT_FALSE(evaluator.EvaluateBlock(block(u"求购 北京-上海 2-5", "b"), dests, dates));
    EXPECT_EQ(host.results.front(), gbk.FromUtf16(u"北京-上海 2-5\r\na\r\n12"));
}

// A listing's own page: what each rule takes from it, and what keeps the listing as the list page
// gave it (with a report) or ends the run (a rule that cannot work, whatever the page).
TEST_F(RecordEvaluatorTest, ColumnsFromTheListingsOwnPage) {
    const std::string page = "<html>\n\n   <h1>G1</h1>  \n<p class=\"phone\">138 0000 9999</p>\n</html>\n";
    struct Row {
        const char* name;
        std::vector<std::pair<std::string, std::string>> rules;
        std::string link;
        std::string announced; // a web address announced before, with newonly
        std::string phone;     // the hit's telephone; empty: no hit
        std::string report;    // what the host was told
        std::string error;     // the run's error
    } rows[] = {
        {"a line by its index", {{"2", "2|$1|>([^<]*)<"}}, "http://a/1", "", "138 0000 9999", "", ""},
        {"the first line that matches", {{"2", "*|$1|phone\">([^<]*)<"}}, "http://a/1", "", "138 0000 9999", "", ""},
        {"two columns",
         {{"0", "1|北京-上海 2-5 $1|<h1>(.*)</h1>"}, {"2", "*|$1|phone\">([^<]*)<"}},
         "http://a/1",
         "",
         "138 0000 9999",
         "",
         ""},
        {"a relative link", {{"2", "2|$1|>([^<]*)<"}}, "/1", "", "138 0000 9999", "", ""},
        {"a line past the page",
         {{"2", "4|$1|(.*)"}},
         "http://a/1",
         "",
         "13800001234",
         "上海 http://a/1: the page has 4 lines, and [detailrules] rule 2 reads line 4",
         ""},
        {"a page that fails",
         {{"2", "2|$1|(.*)"}},
         "http://a/2",
         "",
         "13800001234",
         "上海 http://a/2: HTTP/1.1 404 Not Found",
         ""},
        {"an address that is no web page",
         {{"2", "2|$1|(.*)"}},
         "file:///etc/passwd",
         "",
         "13800001234",
         "上海 file:///etc/passwd: 'file:///etc/passwd' is no http:// or https:// address",
         ""},
        {"announced before", {{"2", "2|$1|(.*)"}}, "http://a/1", "http://a/1", "13800001234", "", ""},
        {"a column outside the columns",
         {{"3", "2|$1|(.*)"}},
         "http://a/2",
         "",
         "",
         "",
         "List index out of bounds (3)"},
        {"a key that is no number",
         {{"tel", "2|$1|(.*)"}},
         "http://a/2",
         "",
         "",
         "",
         "'tel' is not a valid integer value"},
        {"a pattern that does not compile",
         {{"2", "2|$1|("}},
         "http://a/2",
         "",
         "",
         "",
         "TRegExpr(comp): ParseReg Unmatched () (pos 1)"},
    };
    profile.RuleFormat = u"^(\\d+|\\*)\\|([^|]*)\\|(.*)$";
    profile.Options.Detail = 1;
    profile.Alerts.NewOnly = 1;
    FakeFetcher fetcher;
    fetcher.pages["http://a/1"] = page;
    for (const auto& row : rows) {
        profile.DetailRules = row.rules;
        host.results.clear();
        host.detailReports.clear();
        host.announced = {row.announced};
        fetcher.fetched.clear();
        RecordEvaluator judge(profile, host, cp, collation, &fetcher);
        judge.ReadingPage("上海", "http://a/list");
        std::string error;
        try {
            judge.EvaluateBlock(Block("北京-上海 2-5 G1", row.link, "138-0000-1234"), {"上海"}, {"2-5"});
        } catch (const Error& e) {
            error = e.what();
        }
        EXPECT_EQ(error, row.error) << row.name;
        const std::string hit = host.results.empty() ? "" : host.results[0];
        EXPECT_EQ(hit.substr(hit.find_last_of('\n') + 1), row.phone) << row.name;
        EXPECT_EQ(host.detailReports, row.report.empty() ? StringList{} : StringList{row.report}) << row.name;
        EXPECT_EQ(fetcher.fetched.empty(), !row.announced.empty() || !row.error.empty() || row.link.starts_with("file"))
            << row.name;
    }

    // In one run each address is fetched once, and one that is no web page is told once.
    profile.DetailRules = {{"2", "2|$1|>([^<]*)<"}};
    host.detailReports.clear();
    host.announced.clear();
    fetcher.fetched.clear();
    RecordEvaluator judge(profile, host, cp, collation, &fetcher);
    judge.ReadingPage("上海", "http://a/list");
    for (const char* link : {"/1", "http://a/1", "javascript:void(0)", "javascript:void(0)"})
        judge.EvaluateBlock(Block("北京-上海 2-5 G1", link, "138-0000-1234"), {"上海"}, {"2-5"});
    EXPECT_EQ(fetcher.fetched, std::vector<std::string>{"http://a/1"});
    EXPECT_EQ(host.detailReports.size(), 1u);
}

TEST(RecordRun, RepeatsAcrossDestinationsButNotAcrossRuns) {
    const CodePage cp = CodePage::Utf8();
    const Collation collation("zh_CN", cp);
    const SiteProfile profile = ExampleProfile();
    FakeHost host;
    host.departure = "北京";
    FakeFetcher fetcher;
    const std::string listing = "BEGIN\ntitle: 北京-上海 2-5 / 北京-广州 2-5\nlink: http://a/1\ntel: 1\nEND\n";
    fetcher.pages["/上海"] = listing;
    fetcher.pages["/广州"] = "BEGIN\ntitle: 北京-广州 2-5\nlink: HTTP://A/1\ntel: 2\nEND\n" + listing;
    EXPECT_EQ(RunSearch(profile, RunInputs{"上海|广州", "2-5"}, host, fetcher, cp, collation), 1);
    EXPECT_EQ(RunSearch(profile, RunInputs{"上海|广州", "2-5"}, host, fetcher, cp, collation), 1);
    EXPECT_EQ(host.results.size(), 3u); // top separator, the hit, its separator
}

// The pages of a destination go through one run: a listing on two pages is one hit.
TEST(RecordRun, PagesShareTheRepeatSets) {
    const CodePage cp = CodePage::Utf8();
    const Collation collation("zh_CN", cp);
    SiteProfile profile = ExampleProfile();
    profile.DataUrl = u"/[DESCITY]/[PAGE]";
    profile.Options.Pages = 3;
    FakeHost host;
    host.departure = "北京";
    FakeFetcher fetcher;
    const auto listing = [](const std::string& n) {
        return "BEGIN\ntitle: 北京-上海 2-5\nlink: http://a/" + n + "\ntel: " + n + "\nEND\n";
    };
    fetcher.pages["/上海/1"] = listing("1") + listing("2");
    fetcher.pages["/上海/2"] = listing("2") + listing("3");
    fetcher.pages["/上海/3"] = listing("4");
    EXPECT_EQ(RunSearch(profile, RunInputs{"上海", "2-5"}, host, fetcher, cp, collation), 4);
}

// A date in a column of its own (validdatecol): the journey on the title (by the title pattern's
// first part, or with freetitle by its rules), the date in that column or in the title by the free
// date test, with freetitle or without.
TEST(RecordDateColumn, TheDateInItsOwnColumnOrInTheTitle) {
    struct Row {
        const char* title;
        const char* date; // column 3
        int freeTitle;
        bool hit;
    } rows[] = {
        {"北京-上海 硬卧", "出发日期：2027-02-05", 0, true},
        {"北京-上海 硬卧", "2027-02-05", 1, true},
        {"北京-上海 2月5日", "", 0, true}, // the free date test in the title too
        {"北京-上海 二月五日", "出发日期：待定", 1, true},
        {"北京-上海 硬卧", "2027-02-06", 0, false},
        {"北京-上海 硬卧", "余票2/5张", 0, false},
        {"北京-上海 硬卧", "2027-12-05", 1, false},
        {"北京到上海 硬卧", "2-5", 0, false}, // the journey is the pattern's "北京-上海"
        {"北京到上海 硬卧", "2-5", 1, true},
        {"北京丰台 → 上海虹桥", "2月5日", 1, true},
        {"上海-北京 往返", "2-5", 1, false},
        {"上海-北京 硬卧", "2-5", 0, false},
    };
    const CodePage cp = CodePage::Utf8();
    const Collation collation("zh_CN", cp);
    FakeHost host;
    host.departure = "北京";
    for (const auto& row : rows) {
        SiteProfile profile = testing::LineColumnsProfile("t", "u", "p");
        profile.ColumnRules = Rules({"1|$1|t: (.*)", "2|$1|u: (.*)", "3|$1|p: (.*)", "4|$1|d: (.*)"});
        profile.DateColumn = 3;
        profile.Options.FreeTitle = row.freeTitle;
        RecordEvaluator evaluator(profile, host, cp, collation);
        const StringList block{"S", std::string("t: ") + row.title, "u: 1", "p: 1", std::string("d: ") + row.date, "E"};
        EXPECT_EQ(evaluator.EvaluateBlock(block, {"上海"}, {"2-5"}), row.hit)
            << row.title << " / " << row.date << " freetitle=" << row.freeTitle;
    }
}

// A page whose listings hold the date apart from the title: found only with validdatecol; a date
// column the rules do not make is the key's error.
TEST(RecordDateColumn, APageOfListingsWithTheirDateApart) {
    const CodePage cp = CodePage::Utf8();
    const Collation collation("zh_CN", cp);
    SiteProfile profile = ExampleProfile();
    profile.ColumnRules = Rules({"1|$1|title: (.*)", "2|$1|link: (.*)", "3|$1|tel: (.*)", "4|$1|date: (.*)"});
    FakeHost host;
    host.departure = "北京";
    FakeFetcher fetcher;
    const auto listing = [](const std::string& n, const std::string& date) {
        return "BEGIN\ntitle: 北京-上海 卧铺\nlink: http://a/" + n + "\ntel: " + n + "\ndate: " + date + "\nEND\n";
    };
    fetcher.pages["/上海"] = listing("1", "出发日期：2027-02-05") + listing("2", "2月5日") +
                             listing("3", "2027-02-06") + listing("4", "2027/2/5");
    EXPECT_EQ(RunSearch(profile, RunInputs{"上海", "2-5"}, host, fetcher, cp, collation), 0);
    profile.DateColumn = 3;
    EXPECT_EQ(RunSearch(profile, RunInputs{"上海", "2-5"}, host, fetcher, cp, collation), 3);
    profile.DateColumn = 7;
    try {
        RunSearch(profile, RunInputs{"上海", "2-5"}, host, fetcher, cp, collation);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (7)");
    }
}

} // namespace
} // namespace tw
