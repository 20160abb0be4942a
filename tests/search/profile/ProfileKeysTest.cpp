#include "search/profile/ProfileKeys.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace tw {
namespace {

// A second row of a key would never be found by the checker, and the reader would fill its field
// twice.
TEST(ProfileKeys, EachKeyHasOneRowAndIsFoundByIt) {
    std::set<std::pair<std::string_view, std::string_view>> seen;
    for (const ProfileKey& key : ProfileKeys()) {
        EXPECT_TRUE(seen.emplace(key.Section, key.Name).second) << key.Section << " " << key.Name;
        EXPECT_EQ(FindProfileKey(key.Section, key.Name), &key) << key.Section << " " << key.Name;
    }
    EXPECT_EQ(FindProfileKey("Options", "PageCharset"), FindProfileKey("options", "pagecharset"));
    EXPECT_EQ(FindProfileKey("options", "rulsnum"), nullptr);
    EXPECT_EQ(FindProfileKey("blockset", "https"), nullptr);
    // the numbered keys of a rule list belong to its row
    EXPECT_EQ(FindProfileKey("columsrules", "12"), FindProfileKey("columsrules", "rulsnum"));
    EXPECT_EQ(FindProfileKey("columsrules", "012"), nullptr);
}

} // namespace
} // namespace tw
