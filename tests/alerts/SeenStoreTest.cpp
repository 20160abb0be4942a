#include "alerts/SeenStore.hpp"

#include <gtest/gtest.h>

namespace tw {
namespace {

constexpr std::int64_t kNow = 1'800'000'000;

class SeenStoreTest : public ::testing::Test {
protected:
    Collation collation_{"zh_CN", CodePage::Utf8()};
};

TEST_F(SeenStoreTest, KeysMatchAsTheRepeatTestDoesAndSurviveARoundTrip) {
    SeenStore store(collation_);
    EXPECT_TRUE(store.Add("http://site/A?id=1", kNow));
    EXPECT_FALSE(store.Add("HTTP://SITE/a?ID=1", kNow)); // letter case ignored
    EXPECT_TRUE(store.Add("line 1\r\nline 2 with 100%", kNow));
    EXPECT_TRUE(store.Add("13800138000", kNow));

    const SeenStore read = SeenStore::Parse(store.Format(), collation_, kNow + 60);
    EXPECT_EQ(read.Size(), 3u);
    EXPECT_TRUE(read.Contains("http://site/a?id=1"));
    EXPECT_TRUE(read.Contains("line 1\r\nline 2 with 100%"));
    EXPECT_FALSE(read.Contains("１３８００１３８０００")); // full-width digits are another text
    EXPECT_EQ(read.Format(), store.Format());
}

TEST_F(SeenStoreTest, OldKeysAreForgottenAndTheOldestDroppedPastTheLimit) {
    SeenStore store(collation_);
    store.Add("old", kNow - SeenStore::kMaxAgeSeconds - 1);
    store.Add("week", kNow - SeenStore::kMaxAgeSeconds);
    for (std::size_t i = 0; i < SeenStore::kMaxKeys; ++i)
        store.Add("k" + std::to_string(i), kNow);
    EXPECT_EQ(store.Size(), SeenStore::kMaxKeys);
    EXPECT_FALSE(store.Contains("old")); // dropped as the oldest
    EXPECT_TRUE(store.Add("old", kNow)); // and so it is new again

    SeenStore aged(collation_);
    aged.Add("old", kNow - SeenStore::kMaxAgeSeconds - 1);
    aged.Add("week", kNow - SeenStore::kMaxAgeSeconds);
    const SeenStore read = SeenStore::Parse(aged.Format(), collation_, kNow);
    EXPECT_FALSE(read.Contains("old"));
    EXPECT_TRUE(read.Contains("week"));
}

TEST_F(SeenStoreTest, DamagedFilesStartAfreshOrLoseOnlyTheirBadLines) {
    const std::string header = std::string(SeenStore::kHeader) + "\n";
    const struct {
        const char* name;
        std::string bytes;
        std::size_t size;
    } rows[] = {
        {"empty", "", 0},
        {"another file", "[blockset]\nstartkey=a\n", 0},
        {"binary", std::string("\0\xff\xfe garbage", 11), 0},
        {"bad lines skipped", header + "x a\n1 \n" + std::to_string(kNow) + " good\n-5 b\n 7\nnospace\n", 1},
        {"a time in the future", header + std::to_string(kNow + 10) + " later\n", 0},
        {"a repeated key once", header + std::to_string(kNow) + " a\n" + std::to_string(kNow) + " A\n", 1},
    };
    for (const auto& row : rows)
        EXPECT_EQ(SeenStore::Parse(row.bytes, collation_, kNow).Size(), row.size) << row.name;
}

TEST(HitKey, AddressFirstThenTelephone) {
    EXPECT_EQ(HitKey("http://a", "138"), "http://a");
    EXPECT_EQ(HitKey("", "138"), "138");
}

} // namespace
} // namespace tw
