/*
 * Checks KeySet against std::set on generated keys, then with keys that differ only after a NUL
 * byte.
 */
#include "search/KeySet.hpp"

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
        // Zero to three 'k's before a number from 0 to 4999 give at most 20000 distinct keys, so
        // draws can repeat.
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

TEST(KeySet, KeysWithNulBytesAreWhole) {
    KeySet keys;
    // The explicit length 3 keeps the NUL and the byte after it; the bare literal would convert to
    // just "a".
    EXPECT_TRUE(keys.Insert(std::string("a\0b", 3)));
    EXPECT_TRUE(keys.Insert(std::string("a\0c", 3)));
    EXPECT_TRUE(keys.Insert("a"));
    EXPECT_FALSE(keys.Insert(std::string("a\0b", 3)));
}

} // namespace
} // namespace tw
