#pragma once
// Internal to pattern/: the memo of failed states that bounds the machine's work (Memo.cpp).
#include "pattern/Program.hpp"

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace tw::pattern {

// Fills the memo fields of 'program' (memo, memoStrides, memoRows, memoOk).
void PlanMemo(Program& program);

// A set of state numbers (row + position * rows), stored as 4096-bit chunks allocated on first
// touch, so that a search that never needs the memo allocates nothing, and one that does pays
// only for the positions it reaches. Past kMaxMemoBytes it forgets everything and starts again:
// forgetting a failed state is always safe (it is only explored again).
class VisitedSet {
public:
    static constexpr std::size_t kMaxMemoBytes = std::size_t{64} << 20;

    void Clear();
    // True when 'state' was in the set; adds it.
    bool TestAndSet(std::uint64_t state) {
        std::uint64_t* chunk = ChunkOf(state >> kChunkShift);
        std::uint64_t& w = chunk[(state >> 6) & (kChunkWords - 1)];
        const std::uint64_t bit = std::uint64_t{1} << (state & 63);
        const bool was = (w & bit) != 0;
        w |= bit;
        return was;
    }
    bool Test(std::uint64_t state) {
        const std::uint64_t* chunk = ChunkOf(state >> kChunkShift);
        return (chunk[(state >> 6) & (kChunkWords - 1)] >> (state & 63)) & 1u;
    }

private:
    static constexpr int kChunkShift = 12; // 4096 states per chunk
    static constexpr std::size_t kChunkWords = (std::size_t{1} << kChunkShift) / 64;
    std::unordered_map<std::uint64_t, std::unique_ptr<std::uint64_t[]>> chunks_;
    std::uint64_t lastKey_ = ~std::uint64_t{0};
    std::uint64_t* last_ = nullptr;

    std::uint64_t* ChunkOf(std::uint64_t key) {
        if (key != lastKey_)
            Load(key);
        return last_;
    }
    void Load(std::uint64_t key);
};

} // namespace tw::pattern
