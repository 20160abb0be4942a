#include "search/KeySet.hpp"

namespace tw {

std::uint64_t KeySet::Hash(std::string_view key) {
    // FNV-1a, then a final mix so that the low bits used for the slot index are well spread.
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : key) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h | 1; // never 0, which marks an empty slot
}

std::size_t KeySet::Find(std::string_view key, std::uint64_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.hash == 0)
            return i;
        if (slot.hash == hash && std::string_view(arena_).substr(slot.offset, slot.length) == key)
            return i;
    }
}

bool KeySet::Contains(std::string_view key) const {
    return !slots_.empty() && slots_[Find(key, Hash(key))].hash != 0;
}

bool KeySet::Insert(std::string_view key) {
    if ((size_ + 1) * 2 > slots_.size())
        Grow();
    const std::uint64_t hash = Hash(key);
    Slot& slot = slots_[Find(key, hash)];
    if (slot.hash != 0)
        return false;
    slot = Slot{hash, arena_.size(), key.size()};
    arena_.append(key);
    ++size_;
    return true;
}

void KeySet::Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.hash == 0)
            continue;
        std::size_t i = slot.hash & mask;
        while (slots_[i].hash != 0)
            i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

} // namespace tw
