#include "search/KeySet.hpp"

#include <cstring>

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
        std::uint64_t word = 0;
        std::memcpy(&word, p, n);
        h = mix(h, word);
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return static_cast<std::uint32_t>(h);
}

std::size_t KeySet::Find(std::string_view key, std::uint32_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (!slot.key)
            return i;
        if (slot.hash == hash && slot.length == key.size() && std::memcmp(slot.key, key.data(), key.size()) == 0)
            return i;
    }
}

bool KeySet::Contains(std::string_view key) const {
    return !slots_.empty() && slots_[Find(key, Hash(key))].key != nullptr;
}

bool KeySet::Insert(std::string_view key) {
    if ((size_ + 1) * 2 > slots_.size())
        Grow();
    const std::uint32_t hash = Hash(key);
    Slot& slot = slots_[Find(key, hash)];
    if (slot.key)
        return false;
    slot = Slot{Store(key), static_cast<std::uint32_t>(key.size()), hash};
    ++size_;
    return true;
}

const char* KeySet::Store(std::string_view key) {
    if (key.size() > kBlockBytes / 4) { // a long key gets a block of its own
        longKeys_.push_back(std::make_unique<char[]>(key.size()));
        std::memcpy(longKeys_.back().get(), key.data(), key.size());
        return longKeys_.back().get();
    }
    if (kBlockBytes - blockUsed_ < key.size() + 1) {
        blocks_.emplace_back(new char[kBlockBytes]); // not cleared: every byte used is written first
        blockUsed_ = 0;
    }
    char* at = blocks_.back().get() + blockUsed_;
    std::memcpy(at, key.data(), key.size());
    blockUsed_ += key.size() + 1; // never 0 bytes, so that an empty key has an address of its own
    return at;
}

void KeySet::Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (!slot.key)
            continue;
        std::size_t i = slot.hash & mask;
        while (slots_[i].key)
            i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

} // namespace tw
