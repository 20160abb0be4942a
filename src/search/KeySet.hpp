#pragma once
// A set of byte keys (collation keys of web addresses and telephone numbers) for one search run.
// Open addressing over a flat table of 16-byte slots, the keys themselves in blocks that never
// move: a run with hundreds of thousands of listings stays a few cache misses per lookup, with no
// allocation per key and no copying of keys when the set grows. Tested by KeySetTest.cpp.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace tw {

class KeySet {
public:
    // Adds 'key'; false when it was there already.
    bool Insert(std::string_view key);
    bool Contains(std::string_view key) const;
    std::size_t Size() const { return size_; }

private:
    struct Slot {
        const char* key = nullptr; // nullptr: empty
        std::uint32_t length = 0;
        std::uint32_t hash = 0; // also gives the slot's place: the table has at most 2^32 slots
    };
    static std::uint32_t Hash(std::string_view key);
    // The slot holding 'key', or the empty slot where it belongs.
    std::size_t Find(std::string_view key, std::uint32_t hash) const;
    void Grow();
    // A copy of 'key' that stays where it is for the life of the set.
    const char* Store(std::string_view key);

    static constexpr std::size_t kBlockBytes = 256 * 1024;
    std::vector<Slot> slots_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::vector<std::unique_ptr<char[]>> longKeys_;
    std::size_t blockUsed_ = kBlockBytes; // bytes taken in blocks_.back()
    std::size_t size_ = 0;
};

} // namespace tw
