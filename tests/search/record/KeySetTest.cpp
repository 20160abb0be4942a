#include "search/record/KeySet.hpp"

#include <gtest/gtest.h>

#include <set>

namespace tw {
namespace {

TEST(KeySet, AgreesWithAnOrderedSet) {
    // Many keys, some repeated, some empty, some sharing prefixes, across several growths.
    KeySet keys;
    std::set<std::string> reference;
    unsigned x = 7;
    for (int i = 0; i < 20000; ++i) {
        x = x * 1103515245u + 12345u;
        std::string key = std::string((x >> 8) % 4, 'k') + std::to_string((x >> 12) % 5000);
        if (i % 97 == 0)
            key.clear();
        EXPECT_EQ(keys.Insert(key), reference.insert(key).second) << key;
    }
    EXPECT_EQ(keys.Size(), reference.size());
    for (const auto& key : reference)
        EXPECT_TRUE(keys.Contains(key));
    EXPECT_FALSE(keys.Contains("never inserted"));
    EXPECT_FALSE(KeySet().Contains(""));
}

TEST(KeySet, ASetTakingUpTheStorageOfEndedSetsStartsEmpty) {
    // The first sets leave key blocks and tables full of their keys; the next sets take them up,
    // some at once at the size they expect (more than they get, fewer, or all they get).
    const auto key = [](int i) { return std::string(40, 'k') + std::to_string(i); };
    const std::size_t expected[][2] = {{0, 0}, {50000, 20000}, {1, 19999}, {20000, 100000}};
    for (int round = 0; round < 4; ++round) {
        KeySet a, b;
        a.ExpectKeys(expected[round][0]);
        b.ExpectKeys(expected[round][1]);
        for (int i = 0; i < 20000; ++i) {
            EXPECT_TRUE(a.Insert(key(i + round * 10000)));
            EXPECT_TRUE(b.Insert(key(i)));
        }
        EXPECT_FALSE(a.Insert(key(round * 10000)));
        EXPECT_FALSE(a.Contains(key(round * 10000 - 1)));
        EXPECT_EQ(a.Size(), 20000u);
    }
}

TEST(KeySet, LongKeysAndKeysOverManyBlocks) {
    KeySet keys;
    std::set<std::string> reference;
    for (int i = 0; i < 3000; ++i) {
        const int j = i % 2500; // every key from 2500 on is a repeat
        std::string key(j % 250 == 0 ? 600000 + j : 3000 + j % 300, static_cast<char>('a' + j % 26));
        key += std::to_string(j);
        EXPECT_EQ(keys.Insert(key), reference.insert(key).second) << i;
        EXPECT_EQ(keys.Insert(key), false);
    }
    EXPECT_EQ(keys.Size(), reference.size());
    for (const auto& key : reference)
        ASSERT_TRUE(keys.Contains(key));
    EXPECT_FALSE(keys.Contains(*reference.begin() + "x"));
}

TEST(KeySet, KeysWithNulBytesAreWhole) {
    KeySet keys;
    EXPECT_TRUE(keys.Insert(std::string("a\0b", 3)));
    EXPECT_TRUE(keys.Insert(std::string("a\0c", 3)));
    EXPECT_TRUE(keys.Insert("a"));
    EXPECT_FALSE(keys.Insert(std::string("a\0b", 3)));
}

} // namespace
} // namespace tw
