// The memo of failed states: why the machine's work is bounded for patterns without
// back-references, and which states it remembers.
//
// A state of the machine is (instruction, position, loop counters). Without back-references,
// whether a match can be completed from a state depends on that state alone: groups only record
// where things were, and the start position only goes into the answer. The backtracking search is
// a depth-first walk over these states that takes every way in the dialect's order, so the first
// match it reaches is the leftmost-first one with its groups. If the walk comes back to a state it
// has visited, the earlier visit is finished and failed: were it still in progress, the walk would
// have gone round a loop without taking a byte, and the compiler refuses every loop whose operand
// could match empty. So skipping a visited state changes no answer and no group position; it only
// cuts repeated work, and each state is then explored at most once: the work is bounded by the
// number of states, text length times (instructions, counted loops multiplied out).
//
// Which states are remembered:
// - An instruction reached from one place only (one predecessor, or the fall-through of one
//   instruction) is explored at most as often as that place, so only instructions with two or more
//   ways in are memo points: loop heads, the joins after alternatives and optional parts, the
//   continuation of a bounded Rep.
// - Counted loops ("{n,m}" around more than one byte) keep counters, and a state inside such a loop
//   is only the same state with the same counter values. The memo keys on them: an instruction
//   inside loops with counters c1, c2... has a row per combination of values (0..max, or 0..min
//   when max is infinite, where the counter stops counting), and the row is chosen from the
//   counters' current values. Nothing depends on a counter outside its loop (the loop's entry
//   resets it). Patterns whose combinations cannot be numbered in 64 bits get no memo.
// - An unbounded Rep stands for a loop of its own: "having taken at least min bytes, at position
//   k" is the same state whatever position the Rep began at. Each such Rep has a row of these loop
//   states. A greedy Rep marks the positions it runs over and stops at the first already marked one
//   (everything behind it was explored), so it gives back only ends not tried before; a lazy Rep
//   marks each position it moves to and gives up at a marked one. Each position of the row is thus
//   scanned once per search, and "a*a*a*a*a*c" or "(a+)+b" cost time linear in the text.
//   (A bounded Rep counts as many instructions as its maximum, and is a memo point at its entry.)
// The memo is switched on only when a search has done more work than a few times its text's
// length (Vm.cpp), so ordinary searches never allocate or consult it.
//   -> tests/pattern/MemoTest.cpp
#include "pattern/Memo.hpp"

#include <algorithm>
#include <cstring>

namespace tw::pattern {

void VisitedSet::Clear() {
    chunks_.clear();
    lastKey_ = ~std::uint64_t{0};
    last_ = nullptr;
}

void VisitedSet::Load(std::uint64_t key) {
    auto it = chunks_.find(key);
    if (it == chunks_.end()) {
        if ((chunks_.size() + 1) * kChunkWords * sizeof(std::uint64_t) > kMaxMemoBytes)
            chunks_.clear();
        auto chunk = std::make_unique<std::uint64_t[]>(kChunkWords); // zeroed
        it = chunks_.emplace(key, std::move(chunk)).first;
    }
    lastKey_ = key;
    last_ = it->second.get();
}

void PlanMemo(Program& p) {
    const auto& code = p.insts;
    const std::size_t size = code.size();
    p.memo.assign(size, MemoPoint{});
    p.memoStrides.clear();
    p.memoRows = 0;
    p.memoOk = !p.hasBackrefs;
    if (!p.memoOk)
        return;

    // Ways into each instruction; the start counts as one way into instruction 0.
    std::vector<int> ways(size, 0);
    ways[0] = 1;
    for (std::size_t pc = 0; pc < size; ++pc) {
        const Inst& in = code[pc];
        switch (in.op) {
        case Op::Match:
            break;
        case Op::Jmp:
        case Op::CntInc:
            ++ways[in.target];
            break;
        case Op::Split:
            ++ways[in.target];
            ++ways[in.orElse];
            break;
        case Op::CntTest:
            ++ways[in.target];
            ++ways[pc + 1];
            break;
        case Op::Rep:
            // a bounded Rep reaches its continuation at one position from several entries
            ways[pc + 1] += in.max == kInfinite ? 1 : 2;
            break;
        default:
            ++ways[pc + 1];
            break;
        }
    }

    // The counted loops around each instruction: those whose CntTest..CntInc range holds it.
    struct Loop {
        std::uint32_t head, inc, counter;
        std::uint64_t values;
    };
    std::vector<Loop> loops;
    for (std::size_t pc = 0; pc < size; ++pc) {
        const Inst& in = code[pc];
        if (in.op != Op::CntInc)
            continue;
        const std::uint32_t bound = in.max == kInfinite ? in.min : in.max;
        loops.push_back({in.target, static_cast<std::uint32_t>(pc), in.counter, std::uint64_t{bound} + 1});
    }

    std::uint64_t rows = 0;
    for (std::size_t pc = 0; pc < size; ++pc) {
        const Inst& in = code[pc];
        const bool loopRow = in.op == Op::Rep && in.max == kInfinite;
        const bool visit = !loopRow && in.op != Op::Match && ways[pc] >= 2;
        if (!loopRow && !visit)
            continue;
        MemoPoint& m = p.memo[pc];
        m.visit = visit;
        m.firstStride = static_cast<std::uint32_t>(p.memoStrides.size());
        std::uint64_t count = 1;
        for (const Loop& l : loops) {
            if (pc < l.head || pc > l.inc)
                continue;
            p.memoStrides.push_back({l.counter, count});
            if (__builtin_mul_overflow(count, l.values, &count)) {
                p.memoOk = false;
                return;
            }
        }
        m.strides = static_cast<std::uint32_t>(p.memoStrides.size()) - m.firstStride;
        m.base = rows;
        if (__builtin_add_overflow(rows, count, &rows)) {
            p.memoOk = false;
            return;
        }
    }
    p.memoRows = rows;
}

} // namespace tw::pattern
