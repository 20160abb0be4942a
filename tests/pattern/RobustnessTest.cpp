// Large texts: no recursion per character or repetition, a constant stack for repeated single-byte
// operands, the named limit of the backtracking stack, and the work limit used by the fuzzer. The
// work a search may do is pinned as a limit of backtracking steps (machine-independent), not time.
#include "PatternTestUtil.hpp"
#include "pattern/Program.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tw::pattern::test {
namespace {

// 50 MB in optimised builds; the unoptimised sanitizer build (make test-asan) uses 8 MB.
#ifdef NDEBUG
constexpr std::size_t k50MB = 50u << 20;
constexpr std::size_t k10MB = 10u << 20;
#else
constexpr std::size_t k50MB = 8u << 20;
constexpr std::size_t k10MB = 2u << 20;
#endif

std::string Cycle(std::string_view unit, std::size_t size) {
    std::string s;
    s.reserve(size + unit.size());
    while (s.size() < size)
        s += unit;
    s.resize(size);
    return s;
}

// Runs f with at most 'steps' backtracking steps: past them the search throws and the test fails.
void WithinSteps(std::uint64_t steps, const std::function<void()>& f) {
    SetStepLimitForThisThread(steps);
    EXPECT_NO_THROW(f()) << "more than " << steps << " backtracking steps";
    SetStepLimitForThisThread(~std::uint64_t{0});
}

TEST(Robustness, DotStarOver50MB) {
    std::string text(k50MB, 'a');
    Matcher m;
    m.SetExpression(".*x");
    WithinSteps(10, [&] { EXPECT_FALSE(m.Exec(text)); });
    text.back() = 'x';
    ASSERT_TRUE(m.Exec(text));
    EXPECT_EQ(m.MatchPos(0), 0);
    EXPECT_EQ(static_cast<std::size_t>(m.MatchLen(0)), k50MB);
    text[10] = 'x';
    m.SetExpression(".*?x");
    ASSERT_TRUE(m.Exec(text));
    EXPECT_EQ(m.MatchLen(0), 11);
}

TEST(Robustness, AlternationStarOver50MB) {
    std::string text = Cycle("ab", k50MB);
    Matcher m;
    m.SetExpression("(a|b)*c");
    WithinSteps(10, [&] { EXPECT_FALSE(m.Exec(text)); });
    text.back() = 'c';
    ASSERT_TRUE(m.Exec(text));
    EXPECT_EQ(m.MatchPos(0), 0);
    EXPECT_EQ(static_cast<std::size_t>(m.MatchLen(0)), k50MB);
    EXPECT_EQ(static_cast<std::size_t>(m.MatchPos(1)), k50MB - 2);
    // a break in the run: the next start after a failed one is behind the run
    text[k50MB / 2] = 'x';
    WithinSteps(10, [&] { ASSERT_TRUE(m.Exec(text)); });
    EXPECT_EQ(static_cast<std::size_t>(m.MatchPos(0)), k50MB / 2 + 1);
}

TEST(Robustness, GreedyClassBacktracksOver50MB) {
    std::string text = Cycle("0123456789", k50MB);
    text += "-x";
    EXPECT_EQ(Groups(R"(^(\d*)(\d)-x$)", text), "0," + std::to_string(k50MB + 2) + " 0," + std::to_string(k50MB - 1) +
                                                    " " + std::to_string(k50MB - 1) + ",1");
    // the text ends "...<last>-x"
    const char last = text[k50MB - 1];
    const char other = static_cast<char>('0' + (last - '0' + 5) % 10);
    EXPECT_TRUE(tw::pattern::Test(std::string(R"(\d+)") + last + "-x", text));
    // one step per occurrence of the digit before "-x" (every tenth byte), none per byte
    WithinSteps(k50MB / 10 + 10, [&] { EXPECT_FALSE(tw::pattern::Test(std::string(R"(\d+)") + other + "-x", text)); });
}

TEST(Robustness, ReplaceAllOverManyMatches) {
    std::string text = Cycle("138-0000-1234 ", k10MB);
    std::string out = ReplaceAll("-", text, "", false);
    EXPECT_EQ(out.size(), text.size() - static_cast<std::size_t>(std::count(text.begin(), text.end(), '-')));
    EXPECT_EQ(ReplaceAll("x*", std::string(k10MB / 10, 'a'), "", false).size(), k10MB / 10);
}

TEST(Robustness, GeneralLoopsUseTheStackWithinTheLimit) {
    // A repeated group of two-byte alternatives needs frames per round: 1 MB is fine...
    std::string text = Cycle("abcd", 1u << 20);
    EXPECT_TRUE(tw::pattern::Test("^(ab|cd)*$", text));
    EXPECT_TRUE(tw::pattern::Test("^(ab|cd){1,99999999}$", text));
    EXPECT_EQ(Groups("(ab|cd)+x", text + "x"),
              "0," + std::to_string(text.size() + 1) + " " + std::to_string(text.size() - 2) + ",2");
}

TEST(Robustness, StackLimitThrowsInsteadOfExhaustingMemory) {
    // ...while 16 MB of it needs more than kMaxBacktrackBytes: the search throws the named error.
    std::string text = Cycle("ab", 16u << 20);
    try {
        tw::pattern::Test("(ab|cd)*x", text);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), kStackLimitMessage);
    }
    // The matcher stays usable afterwards.
    Matcher m;
    m.SetExpression("(ab|cd)*x");
    EXPECT_LE(m.ErrorFreeBelow(), text.size()); // a caller must not put this search off
    EXPECT_THROW(m.Exec(text), Error);
    EXPECT_GT(m.ErrorFreeBelow(), 64 * 1024);
    EXPECT_TRUE(m.Exec("abx"));
    EXPECT_EQ(m.Match(1), "ab");
}

TEST(Robustness, StepLimitForTheFuzzer) {
    SetStepLimitForThisThread(10000);
    try {
        tw::pattern::Test("(a+)+b", std::string(40, 'a'));
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), kStepLimitMessage);
    }
    SetStepLimitForThisThread(~std::uint64_t{0});
    EXPECT_TRUE(tw::pattern::Test("(a+)+b", "aaab"));
    // Back-references have a step budget, so any of their searches may fail.
    Matcher m;
    m.SetExpression("(a+)\\1b");
    EXPECT_EQ(m.ErrorFreeBelow(), 0u);
    m.SetExpression("(a+)+b");
    EXPECT_GT(m.ErrorFreeBelow(), 1u);
}

TEST(Robustness, DeepAndLongPatterns) {
    std::string deep(14, '(');
    deep += "a";
    deep += std::string(14, ')');
    EXPECT_EQ(Groups(deep, "a").substr(0, 3), "0,1");
    std::string alts;
    for (int i = 0; i < 5000; ++i)
        alts += "x" + std::to_string(i) + "|";
    alts += "hit";
    EXPECT_EQ(Groups(alts, "--hit"), "2,3");
    EXPECT_EQ(Groups(std::string(100000, 'a'), std::string(100001, 'a')), "0,100000");
}

} // namespace
} // namespace tw::pattern::test
