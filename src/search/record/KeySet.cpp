#include "search/record/KeySet.hpp"

#include "text/HugePages.hpp"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

namespace tw {

namespace {

// The storage of this thread's sets that ended, for its next sets: key blocks, slot tables and
// lists of where keys are. Two sets (web addresses and telephone numbers) serve a search, and each
// ends with one table and one list.
struct KeptStorage {
    static constexpr std::size_t kMaxTables = 4;
    std::vector<KeySet::Block> Blocks;
    std::vector<std::vector<KeySet::Slot>> Tables; // slot tables, and lists of where keys are
};

thread_local KeptStorage tKept;

// Keeps 'table' for later sets, if it is among the largest kept.
void KeepTable(std::vector<KeySet::Slot>&& table) {
    if (table.capacity() == 0)
        return;
    auto& tables = tKept.Tables;
    tables.push_back(std::move(table));
    std::sort(tables.begin(), tables.end(), [](const auto& a, const auto& b) { return a.capacity() > b.capacity(); });
    if (tables.size() > KeptStorage::kMaxTables)
        tables.pop_back();
}

// A table for 'size' slots: the smallest kept one that holds them, or a new one. Its slots are
// set (cleared) by the caller.
std::vector<KeySet::Slot> TakeTable(std::size_t size) {
    auto& tables = tKept.Tables;
    for (std::size_t i = tables.size(); i-- > 0;) { // smallest first
        if (tables[i].capacity() >= size) {
            std::vector<KeySet::Slot> table = std::move(tables[i]);
            tables.erase(tables.begin() + static_cast<std::ptrdiff_t>(i));
            return table;
        }
    }
    std::vector<KeySet::Slot> table;
    table.reserve(size);
    AdviseHugePages(table.data(), size * sizeof(KeySet::Slot));
    return table;
}

} // namespace

KeySet::~KeySet() {
    // A key block of its own (a long key) has another size and is let go.
    try {
        for (Block& block : blocks_) {
            if (IsShared(block))
                tKept.Blocks.push_back(std::move(block));
        }
        KeepTable(std::move(slots_));
        refs_.clear();
        KeepTable(std::move(refs_));
    } catch (...) {
        // Keeping is only a saving: what cannot be kept is let go.
    }
}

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

std::string_view KeySet::KeyAt(std::uint32_t ref) const {
    const char* p = blocks_[ref >> kOffsetBits].get() + (ref & (kBlockBytes - 1));
    std::uint32_t length;
    std::memcpy(&length, p, sizeof length);
    return {p + sizeof length, length};
}

std::size_t KeySet::Find(std::string_view key, std::uint32_t hash) const {
    const auto mask = static_cast<std::uint32_t>(slots_.size() - 1);
    const std::uint32_t high = hash & ~mask;
    for (std::uint32_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot slot = slots_[i];
        if (slot == 0 || ((slot & ~mask) == high && KeyAt(refs_[(slot & mask) - 1]) == key))
            return i;
    }
}

bool KeySet::Contains(std::string_view key) const {
    return !slots_.empty() && slots_[Find(key, Hash(key))] != 0;
}

void KeySet::Prefetch(std::uint32_t hash) const {
    if (!slots_.empty())
        __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
}

bool KeySet::Insert(std::string_view key) {
    return Insert(key, Hash(key));
}

bool KeySet::Insert(std::string_view key, std::uint32_t hash) {
    if ((size_ + 1) * 4 > slots_.size() * 3)
        Grow();
    Slot& slot = slots_[Find(key, hash)];
    if (slot != 0)
        return false;
    refs_.push_back(Store(key));
    ++size_;
    const auto mask = static_cast<std::uint32_t>(slots_.size() - 1);
    slot = (hash & ~mask) | static_cast<std::uint32_t>(size_);
    return true;
}

KeySet::Block KeySet::NewBlock(std::size_t bytes, std::size_t alignment) {
    return Block(static_cast<char*>(::operator new (bytes, std::align_val_t{alignment})), BlockDelete{alignment});
}

std::uint32_t KeySet::Store(std::string_view key) {
    const std::size_t need = sizeof(std::uint32_t) + key.size();
    if (key.size() > UINT32_MAX || blocks_.size() >= kMaxBlocks)
        throw std::bad_alloc();
    std::size_t block, offset = 0;
    if (need > kBlockBytes / 4) { // a long key gets a block of its own
        block = blocks_.size();
        blocks_.push_back(NewBlock(need, alignof(std::uint32_t)));
    } else {
        const std::size_t taken = (need + 3) & ~std::size_t{3}; // lengths stay 4-byte aligned
        if (kBlockBytes - blockUsed_ < taken) {
            sharedBlock_ = blocks_.size();
            // Not cleared: every byte used is written first.
            if (tKept.Blocks.empty()) {
                blocks_.push_back(NewBlock(kBlockBytes, kBlockBytes));
                AdviseHugePages(blocks_.back().get(), kBlockBytes);
            } else {
                blocks_.push_back(std::move(tKept.Blocks.back()));
                tKept.Blocks.pop_back();
            }
            blockUsed_ = 0;
        }
        block = sharedBlock_;
        offset = blockUsed_;
        blockUsed_ += taken;
    }
    char* at = blocks_[block].get() + offset;
    const auto length = static_cast<std::uint32_t>(key.size());
    std::memcpy(at, &length, sizeof length);
    std::memcpy(at + sizeof length, key.data(), key.size());
    return static_cast<std::uint32_t>(block << kOffsetBits | offset);
}

void KeySet::Grow() {
    // The first table is made for the keys expected (at most half full then, up to 2^30 slots), and
    // the list of where keys are stored for as many.
    std::size_t size = slots_.size() * 2;
    if (slots_.empty()) {
        constexpr std::size_t kMostFirstSlots = std::size_t{1} << 30;
        const std::size_t expected = std::min(expectedKeys_, kMostFirstSlots / 2 - 1);
        size = std::max<std::size_t>(64, std::bit_ceil(expected * 2 + 2));
        if (expected > 0 && refs_.capacity() == 0) {
            refs_ = TakeTable(std::min(expected, kMostFirstSlots / 2));
            refs_.clear();
        }
    }
    if (size > std::size_t{1} << 32)
        throw std::bad_alloc();
    KeepTable(std::move(slots_));
    slots_ = TakeTable(size);
    slots_.assign(size, 0);
    // Every key is placed again by its hash, in the order of their numbers.
    const auto mask = static_cast<std::uint32_t>(size - 1);
    for (std::size_t number = 0; number < size_; ++number) {
        const std::uint32_t hash = Hash(KeyAt(refs_[number]));
        std::uint32_t i = hash & mask;
        while (slots_[i] != 0)
            i = (i + 1) & mask;
        slots_[i] = (hash & ~mask) | static_cast<std::uint32_t>(number + 1);
    }
}

} // namespace tw
