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

// A watcher asks for the same addresses in every run, one after the other, as the client does:
// each request asks for the kept page, and an answer without one is kept. Here five pages of 30
// bytes cycle through a budget of 100 bytes.
TEST(PageCache, PagesAskedForLatelyStayWhenTheBudgetIsFull) {
    PageCache cache(100);
    const auto round = [&](const std::vector<std::string>& addresses) {
        std::string found;
        for (const auto& address : addresses) {
            if (cache.Ask(address))
                found += address;
            else
                cache.Keep(address, "e", "", "", std::string(28, 'x'));
        }
        return found;
    };
    const std::vector<std::string> first = {"a", "b", "c", "d", "e"};
    EXPECT_EQ(round(first), "");
    EXPECT_EQ(round(first), "abc"); // the pages already kept stay; "d" and "e" do not fit
    EXPECT_EQ(round(first), "abc");
    // Other addresses: the old pages give way once a whole round went without them. The first
    // pass of the new addresses still counts to the old round (no address came twice yet).
    const std::vector<std::string> second = {"f", "g", "h"};
    EXPECT_EQ(round(second), "");
    EXPECT_EQ(round(second), "");
    EXPECT_EQ(round(second), "");
    EXPECT_EQ(round(second), "fgh");
    EXPECT_LE(cache.Bytes(), 100u);
}

// A validator goes out as a header line: one with a control byte, or a very long one, is never
// kept; a 304's such validator leaves the kept one.
TEST(PageCache, ValidatorsThatMayNotBeSentAreNotKept) {
    struct Row {
        const char* name;
        std::string etag;
        std::string lastModified;
        bool kept;
    };
    const std::vector<Row> rows = {
        {"plain", "\"v1\"", "Mon, 01 Jan 2024 00:00:00 GMT", true},
        {"a tab", "\"v\t1\"", "", true},
        {"the longest", std::string(kMaxValidatorBytes, 'e'), "", true},
        {"one byte too long", std::string(kMaxValidatorBytes + 1, 'e'), "", false},
        {"a bare CR", "\"v\r1\"", "", false},
        {"a NUL",
         std::string("\"v\0"
                     "1\"",
                     5),
         "", false},
        {"a DEL", "\"v\x7f\"", "", false},
        {"a line feed in the date", "\"o\"", "Mon, 01 Jan\n2024", false},
    };
    for (const auto& row : rows) {
        PageCache cache;
        cache.Keep("old", "\"o\"", "", "", "old page");
        cache.Keep("p", "\"o\"", "", "", "old page");
        cache.Keep("p", row.etag, row.lastModified, "", "body");
        EXPECT_EQ(cache.Find("p") != nullptr, row.kept) << row.name;
        cache.Confirm("old", &row.etag, &row.lastModified);
        ASSERT_NE(cache.Find("old"), nullptr) << row.name;
        EXPECT_EQ(cache.Find("old")->ETag, row.kept ? row.etag : "\"o\"") << row.name;
    }
}

} // namespace
} // namespace tw::net
