// The Public Suffix List as the build made it into a table, read by the list's own algorithm:
// plain rules, wildcards and their exceptions, names beyond ASCII, and the private section.
#include "net/PublicSuffix.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace tw::net {
namespace {

TEST(PublicSuffix, TheListsRules) {
    struct Row {
        const char* domain;
        bool publicSuffix;
    };
    const Row rows[] = {
        {"com", true},
        {"com.cn", true},
        {"COM.CN", true},
        {"shop.com.cn", false},
        {"example.com", false},
        {"co.uk", true},
        {"bbc.co.uk", false},
        {"localhost", true},         // a single label: the implicit rule "*"
        {"foo.ck", true},            // *.ck
        {"www.ck", false},           // !www.ck
        {"shop.www.ck", false},      // below the exception
        {"foo.kawasaki.jp", true},   // *.kawasaki.jp
        {"city.kawasaki.jp", false}, // !city.kawasaki.jp
        {"xn--55qx5d.cn", true},     // 公司.cn, written in punycode as hosts are
        {"shop.xn--55qx5d.cn", false},
        {"xn--fiqs8s", true}, // 中国
        {"github.io", true},  // the list's private section
        {"someone.github.io", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(IsPublicSuffix(row.domain), row.publicSuffix) << row.domain;
}

TEST(PublicSuffix, TheTableIsSortedAndNamesItsList) {
    EXPECT_GT(kPublicSuffixRules.size(), 5000u);
    EXPECT_TRUE(std::is_sorted(kPublicSuffixRules.begin(), kPublicSuffixRules.end()));
    EXPECT_TRUE(kPublicSuffixListVersion.starts_with("publicsuffix ")) << kPublicSuffixListVersion;
}

} // namespace
} // namespace tw::net
