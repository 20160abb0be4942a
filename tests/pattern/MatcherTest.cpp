// The matcher's operations: first match and its groups, substitution, replace-all and test.
#include "PatternTestUtil.hpp"

#include <gtest/gtest.h>

namespace tw::pattern::test {
namespace {

// The result of Exec is ignored on purpose: after a failed search the template is expanded with
// empty groups, which GroupsOfAFailedSearchAreEmpty relies on.
std::string Subst(std::string_view pattern, std::string_view subject, std::string_view tmpl) {
    Matcher m;
    m.SetExpression(pattern);
    m.Exec(subject);
    return m.Substitute(tmpl);
}

struct SubstCase {
    const char* tmpl;
    const char* expected;
};

// Two kinds of odd template are kept apart. Text that does not form a reference stays as written
// ("$x", "${1", a lone trailing backslash), while a well-formed reference to a group without a
// value expands to nothing ("$3"). In "$$1" the first dollar is plain text and "$1" follows, which
// gives "$12".
TEST(Substitute, Templates) {
    // pattern (\d+)-(\d+) on "tel 12-34": $1 = 12, $2 = 34, $& = 12-34
    const SubstCase cases[] = {
        {"$1", "12"},
        {"$2$1", "3412"},
        {"${1}0", "120"},
        {"$10", ""}, // group 10: digits read as far as they go
        {"$&", "12-34"},
        {"${&}", "12-34"},
        {"$0", "12-34"},
        {"${0}", "12-34"},
        {"$01", "12"},
        {"$", "$"},
        {"a$", "a$"},
        {"$x", "$x"},
        {"${x}", "${x}"},
        {"${1", "${1"},
        {"${}", "${}"},
        {"${&", "${&"},
        {"$$1", "$12"},
        {"\\$1", "$1"},
        {"\\\\", "\\"},
        {"\\n", "n"},
        {"a\\", "a\\"},
        {"\\", "\\"},
        {"$15", ""},
        {"${15}", ""},
        {"$3", ""}, // a group the pattern lacks
        {"$99999999999999999999999", ""},
        {"<$1|$2>", "<12|34>"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Subst(R"((\d+)-(\d+))", "tel 12-34", c.tmpl), c.expected) << "template " << c.tmpl;
}

// Twelve groups are needed to tell "$12" as group 12 from group 1 followed by a 2. Braces end the
// number early, so "${1}2" gives "a" and then the literal "2".
TEST(Substitute, DollarTwelveIsGroupTwelve) {
    const char* p = "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)";
    EXPECT_EQ(Subst(p, "abcdefghijkl", "$12"), "l");
    EXPECT_EQ(Subst(p, "abcdefghijkl", "${1}2"), "a2");
    EXPECT_EQ(Subst(p, "abcdefghijkl", "$1$2"), "ab");
}

TEST(Substitute, GroupsOfAFailedSearchAreEmpty) {
    EXPECT_EQ(Subst("(a)(b)", "xyz", "[$1|$&]"), "[|]");
    EXPECT_EQ(Subst("(a)|(b)", "b", "[$1|$2]"), "[|b]"); // a group that did not take part
}

// The search skips "ab" and takes "12" at offset 2, leaving the optional second group unused.
// Match returns "" for such a group, so only a position of -1 tells it from a group that matched
// empty text. Indexes outside the groups, 15 and -1 here, answer in the same way.
TEST(Matcher, GroupsAndPositions) {
    Matcher m;
    m.SetExpression("(\\d+)(x)?");
    ASSERT_TRUE(m.Exec("ab12c"));
    EXPECT_EQ(m.Match(0), "12");
    EXPECT_EQ(m.MatchPos(0), 2);
    EXPECT_EQ(m.MatchLen(0), 2);
    EXPECT_EQ(m.Match(1), "12");
    EXPECT_EQ(m.Match(2), "");
    EXPECT_EQ(m.MatchPos(2), -1);
    EXPECT_EQ(m.MatchLen(2), 0);
    EXPECT_EQ(m.Match(15), "");
    EXPECT_EQ(m.MatchPos(15), -1);
    EXPECT_EQ(m.Match(-1), "");
    EXPECT_EQ(m.MatchPos(-1), -1);
    EXPECT_EQ(m.SubExprCount(), 2);
}

// The results belong to the last search, not to the current pattern. After SetExpression, Match
// and Substitute still answer from the old search, and only the next Exec replaces its groups,
// even when it finds nothing.
TEST(Matcher, SettingAPatternKeepsTheGroupsTheNextSearchClearsThem) {
    Matcher m;
    m.SetExpression("(b)");
    ASSERT_TRUE(m.Exec("abc"));
    m.SetExpression("(z)");
    EXPECT_EQ(m.Expression(), "(z)");
    EXPECT_EQ(m.Match(1), "b");
    EXPECT_EQ(m.Substitute("$1"), "b");
    EXPECT_FALSE(m.Exec("abc"));
    EXPECT_EQ(m.Match(0), "");
    EXPECT_EQ(m.MatchPos(1), -1);
    EXPECT_EQ(m.Substitute("[$1]"), "[]");
}

// The bad pattern is noticed only in Exec, which must drop the old groups before it throws;
// otherwise a caller that catches the error would read the match of the previous pattern.
TEST(Matcher, AFailingCompileClearsTheGroups) {
    Matcher m;
    m.SetExpression("(b)");
    ASSERT_TRUE(m.Exec("abc"));
    m.SetExpression("(");
    EXPECT_THROW(m.Exec("abc"), Error);
    EXPECT_EQ(m.MatchPos(1), -1);
}

// The matched text changes on every round and grows from "T9" to "T10", so a position or length
// left over from the round before would show.
TEST(Matcher, ReusedForManySubjects) {
    Matcher m;
    m.SetExpression("title: (.*)");
    for (int i = 0; i < 100; ++i) {
        std::string s = "title: T" + std::to_string(i);
        ASSERT_TRUE(m.Exec(s));
        EXPECT_EQ(m.Match(1), "T" + std::to_string(i));
    }
}

// With subst false the replacement is inserted byte for byte, so "$&" stays "$&"; with subst true
// it is expanded as a template for each match.
struct ReplaceCase {
    const char* name;
    std::string pattern, subject, replacement;
    bool subst;
    std::string expected;
};

// The empty-match rows fix how the scan moves on. For "a*" on "baaac" there is an empty match
// before b, then "aaa", then an empty match right after it before c, and one at the end: "-b--c-".
// After an empty match the scan copies one byte, not one character, which is why "北" comes out
// split into its three bytes.
TEST(Replace, Cases) {
    const ReplaceCase cases[] = {
        {"literal_dash_removed", "-", "138-0000-1234", "", false, "13800001234"},
        {"no_match_unchanged", "x", "abc", "-", false, "abc"},
        {"empty_match_every_char_and_end", "x*", "abc", "-", false, "-a-b-c-"},
        {"empty_match_on_empty_text", "x*", "", "-", false, "-"},
        {"empty_after_nonempty", "a*", "baaac", "-", false, "-b--c-"},
        {"caret_only_once", "^", "abc", "-", false, "-abc"},
        {"dollar_only_at_end", "$", "abc", "-", false, "abc-"},
        {"word_boundaries", R"(\b)", "ab cd", "|", false, "|ab| |cd|"},
        {"left_to_right_no_overlap", "aa", "aaaaa", "b", false, "bba"},
        {"substitution_per_match", R"((\w+)@(\w+))", "a@b, c@d", "$2 at $1", true, "b at a, d at c"},
        {"substitution_whole", R"(\d+)", "a1b22", "<$&>", true, "a<1>b<22>"},
        {"literal_keeps_dollar", R"(\[FROMCITY\])", "q=[FROMCITY]&r=[FROMCITY]", "$1\\x", false, "q=$1\\x&r=$1\\x"},
        {"literal_keeps_dollar_amp", "b", "abc", "$&", false, "a$&c"},
        {"substitution_escape", "b", "abc", "\\$&", true, "a$&c"},
        {"empty_replacement_deletes", R"(\s+)", " a  b ", "", false, "ab"},
        {"utf8_text", "北京", "北京-北京", "BJ", false, "BJ-BJ"},
        {"empty_match_on_multibyte", "x*", "北", "-", false, "-\xE5-\x8C-\x97-"},
        {"lazy_empty", "a*?", "aa", "-", false, "-a-a-"},
        {"group_missing_in_template", "(a)|b", "ab", "[$1]", true, "[a][]"},
    };
    for (const auto& c : cases) {
        // Each row runs through the free function and through a matcher, which must give the same
        // text.
        EXPECT_EQ(ReplaceAll(c.pattern, c.subject, c.replacement, c.subst), c.expected) << c.name;
        Matcher m;
        m.SetExpression(c.pattern);
        EXPECT_EQ(m.Replace(c.subject, c.replacement, c.subst), c.expected) << c.name;
    }
}

// Replace goes on searching after its last hit, yet that final failed search must not wipe the
// groups: they still describe the "2" at offset 3 of the subject. Only a call without a single
// match leaves them cleared.
TEST(Replace, LeavesTheGroupsOfTheLastMatch) {
    Matcher m;
    m.SetExpression(R"((\d))");
    const std::string subject = "a1b2c";
    EXPECT_EQ(m.Replace(subject, "#", false), "a#b#c");
    EXPECT_EQ(m.Match(1), "2");
    EXPECT_EQ(m.MatchPos(1), 3);
    EXPECT_EQ(m.Replace("none", "#", false), "none");
    EXPECT_EQ(m.MatchPos(0), -1);
}

TEST(TestOperation, MatchesAnywhere) {
    EXPECT_TRUE(tw::pattern::Test("北京-上海.*2-5", "北京-上海 G101 2-5"));
    EXPECT_FALSE(tw::pattern::Test("北京-上海.*2-5", "北京-上海 G101 2-6"));
    EXPECT_TRUE(tw::pattern::Test("http://", "see http://x"));
    EXPECT_FALSE(tw::pattern::Test("http://", "see HTTP://x"));
    // The empty second alternative matches at any place, so the text needs no "a".
    EXPECT_TRUE(tw::pattern::Test("a|", "zzz"));
}

} // namespace
} // namespace tw::pattern::test
