#pragma once
// A set of byte keys (collation keys of web addresses and telephone numbers) for one search run.
// Open addressing over a flat table of 4-byte slots, each holding the key's number and those bits of
// its hash that the slot's place does not give; the keys themselves, each behind its length, in
// blocks that never move, found through a list by their number. A run with hundreds of thousands
// of listings stays about one cache miss per lookup, in a table small enough to stay largely in
// the cache, with no allocation per key and no copying of keys when the set grows. A watcher runs
// one search after another: the storage of sets that end is kept on their thread for the next
// sets, so a large search's memory is made ready (its pages cleared by the system) once rather
// than in every run. What is kept is at most what the sets of one search used. Tested by
// KeySetTest.cpp.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

namespace tw {

class KeySet {
public:
    KeySet() = default;
    ~KeySet();
    KeySet(const KeySet&) = delete;
    KeySet& operator=(const KeySet&) = delete;

    // Adds 'key'; false when it was there already. Throws std::bad_alloc when the keys would pass
    // the set's capacity (2,048 blocks of 2 MiB: at least 4 GiB of keys).
    bool Insert(std::string_view key);
    bool Contains(std::string_view key) const;
    std::size_t Size() const { return size_; }
    // Makes the table, when first needed, large enough for 'keys' keys: a set expected to become
    // large is then not grown step by step, each step moving every key to another place in memory.
    // Only a hint: the set still grows past it, and a set that stays small costs the clearing of
    // the larger table once.
    void ExpectKeys(std::size_t keys) { expectedKeys_ = keys; }

    // The two steps of Insert apart, for a caller with lookups in two sets: it asks for both slots'
    // memory (Prefetch) before it waits on either, since in a large set each is a cache miss.
    static std::uint32_t Hash(std::string_view key);
    void Prefetch(std::uint32_t hash) const;
    // As Insert; 'hash' is Hash(key).
    bool Insert(std::string_view key, std::uint32_t hash);

    // Where keys are stored. A shared block is aligned to its size, that of a huge page, so that the
    // system can back it with one: a large set's keys then miss the address cache far less.
    struct BlockDelete {
        std::size_t Alignment = 0;
        void operator()(char* block) const { ::operator delete (block, std::align_val_t{Alignment}); }
    };
    using Block = std::unique_ptr<char[], BlockDelete>;

    // 0: empty; otherwise the hash's bits above the table's index bits, and below them the key's
    // number + 1 (a table of 2^k slots holds fewer than 2^k keys).
    using Slot = std::uint32_t;

private:
    // The key stored at 'ref' (block << kOffsetBits | offset).
    std::string_view KeyAt(std::uint32_t ref) const;
    // The slot holding 'key', or the empty slot where it belongs.
    std::size_t Find(std::string_view key, std::uint32_t hash) const;
    // A larger table (at most three quarters full), the keys placed anew by their hashes.
    void Grow();
    // Stores 'key' behind its length where it stays for the life of the set; returns its ref.
    std::uint32_t Store(std::string_view key);

    static constexpr unsigned kOffsetBits = 21;
    static constexpr std::size_t kBlockBytes = std::size_t{1} << kOffsetBits;
    static constexpr std::size_t kMaxBlocks = std::size_t{1} << (32 - kOffsetBits);
    static Block NewBlock(std::size_t bytes, std::size_t alignment);
    // A shared block holds many keys (kBlockBytes); it is the one kind aligned to its size.
    static bool IsShared(const Block& block) { return block.get_deleter().Alignment == kBlockBytes; }
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> refs_;     // where each key is stored, by its number
    std::vector<Block> blocks_;           // a key longer than a quarter block has one of its own
    std::size_t blockUsed_ = kBlockBytes; // bytes taken in the last shared block
    std::size_t sharedBlock_ = 0;         // index of the last shared block
    std::size_t size_ = 0;
    std::size_t expectedKeys_ = 0;
};

} // namespace tw
