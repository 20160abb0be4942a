// The memo of failed states: the same answers as plain backtracking (first match, every group)
// for the cases where a careless memo would go wrong, work bounded by the text for the classic
// blow-ups, and the step budget of patterns with back-references.
#include "PatternTestUtil.hpp"
#include "pattern/Program.hpp"

#include <gtest/gtest.h>

namespace tw::pattern::test {
namespace {

// Runs 'f' with the memo in 'mode' on this thread.
template <class F> auto WithMemo(MemoMode mode, F f) {
    SetMemoModeForThisThread(mode);
    struct Reset {
        ~Reset() { SetMemoModeForThisThread(MemoMode::Auto); }
    } reset;
    return f();
}

std::string Repeat(std::string_view unit, int times) {
    std::string s;
    for (int i = 0; i < times; ++i)
        s += unit;
    return s;
}

// Each row: the groups with the memo on from the first step must equal those of plain backtracking,
// and (where given) the expected answer.
TEST(Memo, SameAnswersAsPlainBacktracking) {
    struct Row {
        std::string pattern, text, want;
    };
    const std::string a14 = std::string(14, 'a'); // plain backtracking takes 2^14 steps on it
    const std::vector<Row> rows = {
        // counted loops: a state inside one is only the same state with the same counter
        {"(a|ab){2,3}b", "ababab", "0,4 2,1"},
        {"(a|ab){2,4}c", "abababac", "0,8 6,1"},
        {"((a|b){2}c){2,}d", "abcbacabcd", "0,10 6,3 7,1"},
        {"(ab|a){1,3}?b", "aabab", "0,5 3,1"},
        {"(x+x+){2,5}y", std::string(12, 'x') + "z", "none"},
        {"(x+x+){2,5}y", std::string(12, 'x') + "y", ""},
        {"(a{2,3}){2,}a", "aaaaaaaaa", ""},
        {"((a|b)c{1,2}){3}d", "acbccacd", "0,8 5,2 5,1"},
        {"(a(b|c){0,2}){2,3}?c", "abcabcac", ""},
        // lazy quantifiers
        {"(a+?)+?b", a14 + "b", ""},
        {"(a|aa)*?c", "aaaac", "0,5 3,1"},
        {"a*?a*?a*?c", "aaaaacaac", "0,6"},
        {"(.*?x)*y", "axbxxcy", ""},
        {R"((\w+?\s?)+$)", "ab cd ef", ""},
        {"(a+?)+b", a14 + "c", "none"},
        // anchors and word boundaries
        {"^(a+)+$", "aaaa", "0,4 0,4"},
        {"(a+)+$", "aaab aaa", "5,3 5,3"},
        {"(?m)^(a|ab)+$", "ab\naba\nabab", "0,2 0,2"},
        {"(?m)^(ab|a)+$", "abx\naba\nab", "4,3 6,1"},
        {R"((\w+\b\s?)+x)", "ab cd ef", "none"},
        {R"(\b(\w+\s?)+\b!)", "ab cd!", "0,6 3,2"},
        {R"((a\B|b\b)+)", "aab ab", "0,3 2,1"},
        {R"((a+\b|b)+c)", "aabac aa-bc", "9,2 9,1"},
        // groups inside loops, and Reps that hold a group
        {"((a)|(b))+c", "abbac", "0,5 3,1 3,1 2,1"},
        {"((a)|b)+", "ab", "0,2 1,1 0,1"},
        {"(a)*b", "aaab", "0,4 2,1"},
        {"([ab])+?c", "abac", "0,4 2,1"},
        {"(a|b|ab)*bc", "abababc", ""},
        {"((a+)(b+))+c", "aabbabbb aabc", "9,4 9,3 9,2 11,1"},
        // the memo holds across starts: a failing region, then a match
        {"(a+)+b", a14 + "c" + "aab", ""},
        {"a*a*a*a*c", "aaaaaaab aaac", ""},
        {"(x+x+)+y", "xxxxxxxxxxxxz xxy", ""},
        {R"((\w+\s?)+$)", "aaaa aaaa!aa a", ""},
        {"[ab]*[ab]*?x", "abababab abx", ""},
        {"(a|b)*?(b|c)*?d", "abcbcbcabd", ""},
    };
    for (const auto& r : rows) {
        const std::string plain = WithMemo(MemoMode::Never, [&] { return Groups(r.pattern, r.text); });
        const std::string memo = WithMemo(MemoMode::Always, [&] { return Groups(r.pattern, r.text); });
        EXPECT_EQ(memo, plain) << r.pattern << " on '" << r.text << "'";
        if (!r.want.empty()) {
            EXPECT_EQ(plain, r.want) << r.pattern << " on '" << r.text << "'";
        }
    }
}

// Replace-all runs one search per match; the memo of one search must not leak into the next.
TEST(Memo, ReplaceAllStartsEachSearchAfresh) {
    const std::string text = Repeat("aab aaab ab b", 50);
    for (const char* pattern : {"(a+)+b", "(a|aa)*b", "a*?a*b", "(a{1,2}){1,3}b"}) {
        const std::string plain = WithMemo(MemoMode::Never, [&] { return ReplaceAll(pattern, text, "<$&>", true); });
        const std::string memo = WithMemo(MemoMode::Always, [&] { return ReplaceAll(pattern, text, "<$&>", true); });
        EXPECT_EQ(memo, plain) << pattern;
    }
}

// The classic blow-ups on 100,000 bytes that do not match need work in proportion to the text:
// a step limit of some steps per byte is never reached (plain backtracking would need 2^100000
// or 100000^5 steps).
TEST(Memo, BlowUpsTakeStepsInProportionToTheText) {
    const std::size_t n = 100000;
    struct Row {
        const char* pattern;
        char letter, spoiler;
    };
    for (const Row& r : {Row{"(a+)+b", 'a', 'c'}, Row{"a*a*a*a*a*c", 'a', 'b'}, Row{"(x+x+)+y", 'x', 'z'},
                         Row{R"((\w+\s?)+$)", 'a', '!'}, Row{"(a|aa)+b", 'a', 'c'}, Row{"(a+?)+?b", 'a', 'c'},
                         Row{"(x+x+){2,}y", 'x', 'z'}}) {
        std::string text(n - 1, r.letter);
        text += r.spoiler;
        SetStepLimitForThisThread(20 * n);
        bool found = true;
        EXPECT_NO_THROW(found = tw::pattern::Test(r.pattern, text)) << r.pattern;
        SetStepLimitForThisThread(~std::uint64_t{0});
        EXPECT_FALSE(found) << r.pattern;
    }
}

// With back-references there is no memo: a blow-up runs into the step budget and fails with the
// dialect's error, and the matcher stays usable.
TEST(Memo, BackReferencesHaveAStepBudget) {
    Matcher m;
    m.SetExpression(R"((a+)+b\1)");
    try {
        m.Exec(std::string(40, 'a'));
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "TRegExpr(exec): Backtracking Step Limit Exceeded");
    }
    EXPECT_TRUE(m.Exec("aaba"));
    EXPECT_EQ(m.Match(1), "a");
    // the same pattern without the back-reference has no budget to run into
    EXPECT_FALSE(tw::pattern::Test("(a+)+b", std::string(100000, 'a')));
}

// Counted repeats nested so deep that the memo cannot number their states (at all, or for a text
// this long) have the same budget, counted in steps and bytes scanned: every search on 100,000
// bytes ends with its answer or with the budget's error, and a caller is told it may fail.
TEST(Memo, PatternsWithoutAMemoHaveAStepBudget) {
    const std::string many(100000, 'a');
    const struct {
        const char* pattern;
        std::string text;
        const char* want; // "error", or the groups
    } rows[] = {
        {"(((a+){1,99999999}){1,99999999}){1,99999999}b", many, "error"},
        {"(((a+){1,99999999}){1,99999999}){1,99999999}b", many + "b", "0,100001 0,100000 0,100000 0,100000"},
        {"((a+){1,99999999}){1,99999999}b", many, "error"},              // numbered up to some 10^3 bytes
        {"((a+){1,99999999}){1,99999999}b", many.substr(0, 50), "none"}, // short enough for the memo
    };
    for (const auto& row : rows) {
        std::string got;
        try {
            got = Groups(row.pattern, row.text);
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), kStepLimitMessage) << row.pattern;
            got = "error";
        }
        EXPECT_EQ(got, row.want) << row.pattern << " on " << row.text.size() << " bytes";
        Matcher m;
        m.SetExpression(row.pattern);
        EXPECT_LT(m.ErrorFreeBelow(), 100000u) << row.pattern;
    }
}

} // namespace
} // namespace tw::pattern::test
