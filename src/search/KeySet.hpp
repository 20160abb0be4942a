#pragma once
// A set of byte keys (collation keys of web addresses and telephone numbers) for one search run.
// Open addressing over a flat table of hashes, the keys themselves in one arena: a run with
// hundreds of thousands of listings stays a few cache misses per lookup, with no allocation per key.
// Tested by KeySetTest.cpp.
#include <cstddef>
#include <cstdint>
#include <string>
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
        std::uint64_t hash = 0; // 0: empty
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
    };
    static std::uint64_t Hash(std::string_view key);
    // The slot holding 'key', or the empty slot where it belongs.
    std::size_t Find(std::string_view key, std::uint64_t hash) const;
    void Grow();

    std::vector<Slot> slots_;
    std::string arena_;
    std::size_t size_ = 0;
};

} // namespace tw
