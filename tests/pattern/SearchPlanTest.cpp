// The search plan: which starts are tried. Each plan must keep the leftmost-first answer.
#include "PatternTestUtil.hpp"
#include "pattern/Program.hpp"

#include <gtest/gtest.h>

namespace tw::pattern::test {
namespace {

TEST(Plan, Anchored) {
    EXPECT_TRUE(Compile("^ab")->anchored);
    EXPECT_TRUE(Compile(R"(\Aab)")->anchored);
    EXPECT_TRUE(Compile(R"(^(\d+)\|)")->anchored);
    EXPECT_FALSE(Compile("(?m)^ab")->anchored);
    // The "b" branch can match at a later start, as in "xb" at 1, so one anchored branch isn't
    // enough.
    EXPECT_FALSE(Compile("^a|b")->anchored);
    // Only the "a" at 0 goes: "^" means the start of the text, not the place where the next search
    // resumes.
    EXPECT_EQ(ReplaceAll("^a", "aaa", "-", false), "-aa");
}

TEST(Plan, LiteralPrefixAndPureLiteral) {
    auto p = Compile("title: (.*)");
    EXPECT_EQ(p->prefix, "title: ");
    EXPECT_FALSE(p->pureLiteral);
    EXPECT_TRUE(Compile("-")->pureLiteral);
    EXPECT_TRUE(Compile(R"(\[FROMCITY\])")->pureLiteral);
    EXPECT_FALSE(Compile("(?i)abc")->pureLiteral);
    EXPECT_FALSE(Compile("(abc)")->pureLiteral);
    // The "title " at 2 shares six bytes with the prefix but lacks the colon, so the match starts
    // at 8.
    EXPECT_EQ(Groups("title: (.*)", "x title title: T"), "8,8 15,1");
}

TEST(Plan, FirstBytes) {
    auto p = Compile("(?i)http://[a-z]+");
    EXPECT_FALSE(p->firstAll);
    EXPECT_EQ(p->firstCount, 2);
    EXPECT_EQ(Compile(R"(\d{3}-\d{4})")->firstCount, 10);
    EXPECT_TRUE(Compile("a*")->firstAll);     // may match empty
    EXPECT_TRUE(Compile(R"(\1a)")->firstAll); // unknown
    // The "a" may be absent, so "b" can begin a match too.
    EXPECT_EQ(Compile("a?b")->firstCount, 2);
    EXPECT_EQ(Groups("(?i)http://[a-z]+", "hhh Http://x"), "4,8");
    EXPECT_EQ(Groups("a?b", "ccab"), "2,2");
}

TEST(Plan, LeadingRepSkipsStartsThatCannotMatch) {
    EXPECT_EQ(Compile(".*x")->leadRep, 0);
    EXPECT_EQ(Compile("(.*)x")->leadRep, 1);
    EXPECT_EQ(Compile(R"((.*)\1)")->leadRep, -1); // back-references see where a group began
    EXPECT_EQ(Compile(".*?x")->leadRep, -1);
    // The digits from 0 stop at the "y" at 3, as they would from 1 or 2, so those starts can be
    // skipped.
    EXPECT_EQ(Groups(R"(\d+x)", "123y45x"), "4,3");
    EXPECT_EQ(Groups(R"([ab]*c)", "abxbc"), "3,2");
    // An empty group repeated empty already matches at 0, which beats the longer "abab" at 1.
    EXPECT_EQ(Groups(R"((.*)\1)", "xabab"), "0,0 0,0");
    EXPECT_EQ(Groups(R"(a(.*)\1b)", "xaababb"), "1,6 2,2");
    EXPECT_EQ(Groups("(.*a)+b", "xaab"), "0,4 0,3");
}

} // namespace
} // namespace tw::pattern::test
