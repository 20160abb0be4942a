/*
 * Keeps a set of byte strings in a linear-probing table whose slots hold a hash and a one-based
 * reference into key blocks, 0 marking an empty slot. Insert grows the table first, then finds the
 * slot, then stores the key. No key is ever removed, so a probe may stop at the first empty slot.
 */
#include "search/KeySet.hpp"

#include "text/HugePages.hpp"

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

namespace tw {

std::uint32_t KeySet::Hash(std::string_view key) {
    // Eight bytes a step, each step mixed by a multiply and a shift, then a final mix so that the
    // low bits used for the slot index are well spread.
    auto mix = [](std::uint64_t h, std::uint64_t word) {
        h = (h ^ word) * 0xbf58476d1ce4e5b9ULL;
        return h ^ (h >> 31);
    };
    std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ key.size();
    const char* p = key.data();
    std::size_t n = key.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        h = mix(h, word);
    }
    if (n > 0) {
        // The last one to seven bytes are padded with zeros; the size mixed into the seed sets "a"
        // apart from "a" plus a zero byte.
        std::uint64_t word = 0;
        std::memcpy(&word, p, n);
        h = mix(h, word);
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return static_cast<std::uint32_t>(h);
}

// 'ref' must not be 0: one is subtracted to get the block number and offset.
std::string_view KeySet::KeyAt(std::uint32_t ref) const {
    const std::uint32_t at = ref - 1;
    const char* p = blocks_[at >> kOffsetBits].get() + (at & (kBlockBytes - 1));
    std::uint32_t length;
    std::memcpy(&length, p, sizeof length);
    return {p + sizeof length, length};
}

// Needs a table with a free slot, or the search for an absent key would not end.
std::size_t KeySet::Find(std::string_view key, std::uint32_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.ref == 0 || (slot.hash == hash && KeyAt(slot.ref) == key))
            return i;
    }
}

bool KeySet::Contains(std::string_view key) const {
    // With no slots the mask would wrap round, so an empty table is answered first.
    return !slots_.empty() && slots_[Find(key, Hash(key))].ref != 0;
}

void KeySet::Prefetch(std::uint32_t hash) const {
    if (!slots_.empty())
        __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
}

bool KeySet::Insert(std::string_view key) {
    return Insert(key, Hash(key));
}

// 'hash' must be Hash(key), or a duplicate could go unnoticed.
bool KeySet::Insert(std::string_view key, std::uint32_t hash) {
    // Keeps the table at most half full: with 64 slots, the 33rd key (66 > 64) doubles it.
    if ((size_ + 1) * 2 > slots_.size())
        Grow();
    Slot& slot = slots_[Find(key, hash)];
    if (slot.ref != 0)
        return false;
    slot = Slot{hash, Store(key)};
    ++size_;
    return true;
}

std::uint32_t KeySet::Store(std::string_view key) {
    const std::size_t need = sizeof(std::uint32_t) + key.size();
    if (key.size() > UINT32_MAX || blocks_.size() >= kMaxBlocks)
        throw std::bad_alloc();
    std::size_t block, offset = 0;
    if (need > kBlockBytes / 4) { // a long key gets a block of its own
        block = blocks_.size();
        blocks_.emplace_back(new char[need]);
    } else {
        // A 5-byte key needs 9 bytes and takes 12.
        const std::size_t taken = (need + 3) & ~std::size_t{3}; // lengths stay 4-byte aligned
        if (kBlockBytes - blockUsed_ < taken) {
            sharedBlock_ = blocks_.size();
            blocks_.emplace_back(new char[kBlockBytes]); // not cleared: every byte used is written first
            blockUsed_ = 0;
        }
        // Filling resumes here even after long keys have added blocks behind it.
        block = sharedBlock_;
        offset = blockUsed_;
        blockUsed_ += taken;
    }
    char* at = blocks_[block].get() + offset;
    const auto length = static_cast<std::uint32_t>(key.size());
    std::memcpy(at, &length, sizeof length);
    std::memcpy(at + sizeof length, key.data(), key.size());
    return static_cast<std::uint32_t>((block << kOffsetBits | offset) + 1);
}

void KeySet::Grow() {
    std::vector<Slot> old = std::move(slots_);
    const std::size_t size = old.empty() ? 64 : old.size() * 2;
    slots_ = {};
    slots_.reserve(size);
    // Advised before resize first writes to the memory.
    AdviseHugePages(slots_.data(), size * sizeof(Slot));
    slots_.resize(size);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.ref == 0)
            continue;
        // Stored hashes suffice, as the old keys are all different.
        std::size_t i = slot.hash & mask;
        while (slots_[i].ref != 0)
            i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

} // namespace tw
