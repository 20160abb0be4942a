// The pages kept for conditional requests stay within their budget, the page kept longest ago
// going first.
#include "net/PageCache.hpp"

#include <gtest/gtest.h>

namespace tw::net {
namespace {

TEST(PageCache, OnePagePerAddressWithinTheBudget) {
    // Each page below counts its address (1 byte), its validator (2) and its body.
    PageCache cache(100);
    cache.Keep("a", "e1", "", "", std::string(40, 'a'));
    cache.Keep("b", "e2", "", "", std::string(40, 'b'));
    EXPECT_EQ(cache.Bytes(), 86u);
    cache.Keep("a", "e3", "", "text/html", "new a"); // replaces, and becomes the newest
    ASSERT_NE(cache.Find("a"), nullptr);
    EXPECT_EQ(cache.Find("a")->Body, "new a");
    EXPECT_EQ(cache.Find("a")->ETag, "e3");
    EXPECT_EQ(cache.Count(), 2u);
    cache.Keep("c", "e4", "", "", std::string(50, 'c')); // "b" was kept longest ago
    EXPECT_EQ(cache.Find("b"), nullptr);
    EXPECT_NE(cache.Find("a"), nullptr);
    EXPECT_LE(cache.Bytes(), 100u);
    cache.Confirm("a", nullptr, nullptr); // "a" is now the newest: "c" goes first
    cache.Keep("d", "e5", "", "", std::string(50, 'd'));
    EXPECT_EQ(cache.Find("c"), nullptr);
    EXPECT_NE(cache.Find("a"), nullptr);
    // A page larger than the budget is not kept, and the address's old page is gone.
    cache.Keep("a", "e6", "", "", std::string(200, 'x'));
    EXPECT_EQ(cache.Find("a"), nullptr);
    EXPECT_NE(cache.Find("d"), nullptr);
    cache.Drop("d");
    EXPECT_EQ(cache.Count(), 0u);
    EXPECT_EQ(cache.Bytes(), 0u);
}

TEST(PageCache, ConfirmTakesNewValidators) {
    PageCache cache;
    cache.Keep("p", "\"v1\"", "Mon, 01 Jan 2024 00:00:00 GMT", "", "body");
    const std::string etag = "\"v2\"";
    cache.Confirm("p", &etag, nullptr);
    EXPECT_EQ(cache.Find("p")->ETag, "\"v2\"");
    EXPECT_EQ(cache.Find("p")->LastModified, "Mon, 01 Jan 2024 00:00:00 GMT");
    EXPECT_EQ(cache.Find("p")->Body, "body");
    EXPECT_EQ(cache.Bytes(), 1u + 4 + 29 + 4);
}

} // namespace
} // namespace tw::net
