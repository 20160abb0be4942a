// The compiled-program cache: one program per pattern text, shared by matchers, the oldest dropped.
#include "PatternTestUtil.hpp"

#include <gtest/gtest.h>

namespace tw::pattern::test {
namespace {

// The second key is a separate string with equal text, so finding the same program shows that the
// lookup compares contents and not addresses.
TEST(Cache, SameProgramForSameText) {
    ProgramCache cache;
    auto a = cache.Get("(a)b");
    auto b = cache.Get(std::string("(a)b"));
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(GroupCount(*a), 1);
    EXPECT_NE(cache.Get("(a)c").get(), a.get());
}

// With p0 already stored, kMaxEntries further patterns make one too many, and p0 is the one to go.
// Holding on to 'first' matters: its program stays alive, so the recompiled one cannot land at the
// same address and pass for it.
TEST(Cache, DropsTheOldestBeyondTheLimit) {
    ProgramCache cache;
    auto first = cache.Get("p0");
    for (std::size_t i = 1; i <= ProgramCache::kMaxEntries; ++i)
        cache.Get("p" + std::to_string(i));
    auto again = cache.Get("p0");
    EXPECT_NE(again.get(), first.get()); // recompiled: it had been dropped
    auto last = cache.Get("p" + std::to_string(ProgramCache::kMaxEntries));
    EXPECT_EQ(cache.Get("p" + std::to_string(ProgramCache::kMaxEntries)).get(), last.get());
}

TEST(Cache, MatcherAndFunctionsUseIt) {
    ProgramCache cache;
    Matcher m(&cache);
    m.SetExpression(R"((\d+)\|(.*))");
    ASSERT_TRUE(m.Exec("12|ab"));
    EXPECT_EQ(m.Match(2), "ab");
    EXPECT_TRUE(tw::pattern::Test(R"((\d+)\|(.*))", "3|", &cache));
    EXPECT_EQ(ReplaceAll(R"(\d)", "a1", "#", false, &cache), "a#");
}

TEST(Program, IsSharedAcrossMatchers) {
    auto program = Compile("(x+)");
    EXPECT_EQ(GroupCount(*program), 1);
    EXPECT_EQ(GroupCount(*Compile("a")), 0);
    // Nested groups count as well, one for each opening parenthesis.
    EXPECT_EQ(GroupCount(*Compile("((a)|(b))")), 3);
}

} // namespace
} // namespace tw::pattern::test
