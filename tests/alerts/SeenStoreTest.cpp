#include "alerts/SeenStore.hpp"

#include <gtest/gtest.h>

namespace tw {
namespace {

constexpr std::int64_t kNow = 1'800'000'000;

class SeenStoreTest : public ::testing::Test {
protected:
    // Handed to every store in these tests, so a key is compared by the same rules when it is
    // added, looked up and read back.
    Collation collation_{"zh_CN", CodePage::Utf8()};
};

TEST_F(SeenStoreTest, KeysMatchAsTheRepeatTestDoesAndSurviveARoundTrip) {
    SeenStore store(collation_);
    EXPECT_TRUE(store.Add("http://site/A?id=1", kNow));
    EXPECT_FALSE(store.Add("HTTP://SITE/a?ID=1", kNow)); // letter case ignored
    EXPECT_TRUE(store.Add("line 1\r\nline 2 with 100%", kNow));
    EXPECT_TRUE(store.Add("13800138000", kNow));

    // Read a minute later, so the times in the text lie in the past; Parse drops a line whose time
    // is ahead of the time it is given.
    const SeenStore read = SeenStore::Parse(store.Format(), collation_, kNow + 60);
    EXPECT_EQ(read.Size(), 3u);
    EXPECT_TRUE(read.Contains("http://site/a?id=1"));
    EXPECT_TRUE(read.Contains("line 1\r\nline 2 with 100%"));
    EXPECT_FALSE(read.Contains("１３８００１３８０００")); // full-width digits are another text
    EXPECT_EQ(read.Format(), store.Format());
}

TEST_F(SeenStoreTest, OldKeysAreForgottenAndTheOldestDroppedPastTheLimit) {
    // Two keys more than the limit go in, so the two with the oldest times must leave: "old" and
    // then "week".
    SeenStore store(collation_);
    store.Add("old", kNow - SeenStore::kMaxAgeSeconds - 1);
    store.Add("week", kNow - SeenStore::kMaxAgeSeconds);
    for (std::size_t i = 0; i < SeenStore::kMaxKeys; ++i)
        store.Add("k" + std::to_string(i), kNow);
    EXPECT_EQ(store.Size(), SeenStore::kMaxKeys);
    EXPECT_FALSE(store.Contains("old")); // dropped as the oldest
    EXPECT_TRUE(store.Add("old", kNow)); // and so it is new again

    // The age limit includes its last second: Parse keeps a key exactly kMaxAgeSeconds old and
    // drops one that is a second older.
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
        {"an owed line without its hit", header + "p" + std::to_string(kNow) + " key\n", 0},
        {"an owed line of any age", header + "p5 key hit\n", 1},
        {"the most negative time", header + "-9223372036854775808 a\n", 0},
        {"an owed line of the most negative time", header + "p-9223372036854775808 key hit\n", 0},
        {"an owed line past the year 9999", header + "p253402300800 key hit\n", 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(SeenStore::Parse(row.bytes, collation_, kNow).Size(), row.size) << row.name;
}

TEST_F(SeenStoreTest, OwedHitsAreKnownAndKeptUntilSettled) {
    SeenStore store(collation_);
    store.Add("http://x/0", kNow - 10);
    EXPECT_TRUE(store.AddOwed("http://x/1 a", "hit 1\r\nline 2", kNow));
    EXPECT_FALSE(store.AddOwed("HTTP://X/1 A", "again", kNow)); // known, though not yet pushed
    EXPECT_FALSE(store.Add("http://x/1 a", kNow));
    EXPECT_TRUE(store.AddOwed("13800138000", "hit 2 100%", kNow));

    // A restart keeps what is owed, with the texts for the push; announced keys stay as they were.
    SeenStore read = SeenStore::Parse(store.Format(), collation_, kNow + 60);
    EXPECT_EQ(read.Format(), store.Format());
    EXPECT_EQ(read.OwedCount(), 2u);
    EXPECT_EQ(read.OwedHits(), (StringList{"hit 1\r\nline 2", "hit 2 100%"}));
    EXPECT_TRUE(read.Contains("http://x/1 a"));

    // Settled by a push past a week later: announced from then on, no longer owed (an owed hit
    // older than the age limit stays owed).
    const std::int64_t pushed = kNow + SeenStore::kMaxAgeSeconds + 1;
    read.ForgetOld(pushed);
    EXPECT_EQ(read.OwedCount(), 2u); // owed hits are not forgotten by age
    EXPECT_FALSE(read.Contains("http://x/0"));
    read.SettleOwed(pushed);
    EXPECT_EQ(read.OwedCount(), 0u);
    EXPECT_TRUE(read.OwedHits().empty());
    const SeenStore again = SeenStore::Parse(read.Format(), collation_, pushed + SeenStore::kMaxAgeSeconds);
    EXPECT_EQ(again.Size(), 2u);
    EXPECT_EQ(again.OwedCount(), 0u);

    // Every owed hit keeps its text, however many; past the bound of all the texts a text is not
    // kept at all, never in part (a part could end inside a character).
    SeenStore many(collation_);
    for (int i = 0; i < 100; ++i)
        many.AddOwed("k" + std::to_string(i), std::string(100, 'x'), kNow);
    EXPECT_EQ(many.OwedHits(), StringList(100, std::string(100, 'x')));
    const std::string huge(SeenStore::kMaxOwedTextBytes / 2, 'y');
    many.AddOwed("huge 1", huge, kNow);
    many.AddOwed("huge 2", huge, kNow);
    EXPECT_EQ(many.OwedCount(), 102u);
    EXPECT_EQ(many.OwedHits().at(100), huge);
    EXPECT_EQ(many.OwedHits().at(101), "");
    EXPECT_EQ(SeenStore::Parse(many.Format(), collation_, kNow).OwedHits(), many.OwedHits());
}

// Telephone-and-title pairs are lines of their own, which a reader that knows only announced keys
// skips as damage: such a reader (today's rules for the other lines) still reads every key.
TEST_F(SeenStoreTest, TelephoneAndTitleLinesBesideTheKeys) {
    SeenStore store(collation_);
    store.Add("http://x/1", kNow);
    EXPECT_TRUE(store.AddListing("13800138000", "北京-上海 G1", kNow));
    EXPECT_FALSE(store.AddListing("13800138000", "北京-上海 g1", kNow)); // letter case ignored
    EXPECT_TRUE(store.ContainsListing("13800138000", "北京-上海 G1"));
    EXPECT_FALSE(store.ContainsListing("13800138000", "北京-上海 G7"));
    EXPECT_EQ(store.Size(), 1u);
    const std::string bytes = store.Format();
    const std::size_t line = bytes.find("\nt");
    ASSERT_NE(line, std::string::npos);
    EXPECT_EQ(bytes.substr(line + 1, bytes.find(' ', line) - line - 1), "t" + std::to_string(kNow));
    // Read back, and forgotten by age like every key.
    const SeenStore read = SeenStore::Parse(bytes, collation_, kNow + 60);
    EXPECT_EQ(read.Format(), bytes);
    EXPECT_TRUE(read.ContainsListing("13800138000", "北京-上海 G1"));
    EXPECT_FALSE(SeenStore::Parse(bytes, collation_, kNow + SeenStore::kMaxAgeSeconds + 1)
                     .ContainsListing("13800138000", "北京-上海 G1"));
    // The line as an older reader meets it: not a time, so skipped, and the key before it read.
    const std::string older =
        std::string(SeenStore::kHeader) + "\n" + std::to_string(kNow) + " http://x/1\n" + bytes.substr(line + 1);
    EXPECT_TRUE(SeenStore::Parse(older, collation_, kNow).Contains("http://x/1"));
    // A damaged pair line is skipped, the rest kept.
    EXPECT_EQ(SeenStore::Parse(std::string(SeenStore::kHeader) + "\nt" + std::to_string(kNow) + " #12\n" +
                                   std::to_string(kNow) + " http://x/2\n",
                               collation_, kNow)
                  .Size(),
              1u);
}

TEST_F(SeenStoreTest, OnlyTelephoneAndTitleLinesAsTheProgramWritesThemAreKept) {
    const std::string header = std::string(SeenStore::kHeader) + "\n";
    const std::string time = "t" + std::to_string(kNow) + " ";
    const struct {
        const char* name;
        std::string line;
        bool kept;
    } rows[] = {
        {"a digest", time + "#0123456789abcdef", true},
        {"too short", time + "#12", false},
        {"no hexadecimal digits", time + "#%234567890123456", false},
        {"capitals", time + "#0123456789ABCDEF", false},
        {"a blank among the digits", time + "#01234567 9abcdef", false},
    };
    for (const auto& row : rows) {
        const std::string file = header + row.line + "\n";
        // Read and written back: a line kept comes back as it was, a damaged one is gone.
        const std::string written = SeenStore::Parse(file, collation_, kNow).Format();
        EXPECT_EQ(written, row.kept ? file : header) << row.name;
        EXPECT_EQ(SeenStore::Parse(written, collation_, kNow).Format(), written) << row.name;
    }
}

TEST_F(SeenStoreTest, ASavedStoreAlwaysLoads) {
    // Keys past the length limit are kept as a digest that still tells them apart and meets
    // another spelling of the same key.
    const std::string longKey = "http://site/" + std::string(100000, 'a');
    SeenStore store(collation_);
    // The two keys differ in their last byte alone, so a key merely cut at the limit would make
    // the second one look known.
    EXPECT_TRUE(store.Add(longKey + "1", kNow));
    EXPECT_TRUE(store.Add(longKey + "2", kNow));
    EXPECT_FALSE(store.Add("HTTP://SITE/" + std::string(100000, 'A') + "2", kNow));
    EXPECT_LT(store.Format().size(), 100u);
    EXPECT_TRUE(SeenStore::Parse(store.Format(), collation_, kNow).Contains(longKey + "1"));

    // The largest store there can be: every key at the limit, every byte escaped.
    SeenStore full(collation_);
    for (std::size_t i = 0; i < SeenStore::kMaxKeys; ++i) {
        // Six digits replace six percent signs, so the keys differ while each stays exactly
        // kMaxKeyBytes long.
        std::string key(SeenStore::kMaxKeyBytes, '%');
        key.replace(0, 6, std::to_string(100000 + i));
        full.AddOwed(key, std::string(SeenStore::kMaxKeyBytes, '\n'), kNow);
    }
    const std::string bytes = full.Format();
    // Ties three constants together: raising kMaxKeys or kMaxKeyBytes can call for a larger
    // kMaxSeenFileBytes.
    EXPECT_LE(bytes.size(), kMaxSeenFileBytes);
    const SeenStore read = SeenStore::Parse(bytes, collation_, kNow);
    EXPECT_EQ(read.Size(), SeenStore::kMaxKeys);
    EXPECT_EQ(read.OwedCount(), SeenStore::kMaxKeys);
}

TEST_F(SeenStoreTest, AFileOfMoreKeysThanTheLimitKeepsTheNewest) {
    std::string bytes = std::string(SeenStore::kHeader) + "\r\n";
    // The lines share one time, so their order in the file decides which are oldest: of kMaxKeys +
    // 10 keys, k0 to k9 go and k10 is the first kept. The CR LF endings must not become part of
    // the keys.
    for (std::size_t i = 0; i < SeenStore::kMaxKeys + 10; ++i)
        bytes += std::to_string(kNow - 100) + " k" + std::to_string(i) + "\r\n";
    const SeenStore read = SeenStore::Parse(bytes, collation_, kNow);
    EXPECT_EQ(read.Size(), SeenStore::kMaxKeys);
    EXPECT_FALSE(read.Contains("k9"));
    EXPECT_TRUE(read.Contains("k10"));
    EXPECT_TRUE(read.Contains("k" + std::to_string(SeenStore::kMaxKeys + 9)));
}

TEST(HitKey, AddressFirstThenTelephone) {
    EXPECT_EQ(HitKey("http://a", "138"), "http://a");
    EXPECT_EQ(HitKey("", "138"), "138");
}

} // namespace
} // namespace tw
