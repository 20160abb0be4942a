#pragma once
// Internal to pattern/: the backtracking machine that runs a Program over a byte string (Vm.cpp),
// and the choice of starts it tries (SearchPlan.cpp).
#include "pattern/Program.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tw::pattern {

constexpr std::size_t kNpos = static_cast<std::size_t>(-1);
constexpr int kSlots = 2 * (kMaxGroups + 1); // start and end of groups 0..14

// One entry of the backtracking stack. 'at' names an instruction or a slot; [lo, hi] are positions
// or saved values, as each kind says.
enum class FrameKind : std::uint32_t {
    Branch,       // resume at instruction 'at', position lo
    RestoreGroup, // group 'at' had start lo and end hi: put them back
    RestoreOpen,  // group 'at' had pending start lo: put it back
    RestoreCount, // counter 'at' had value lo: put it back
    RepGreedy,    // the greedy Rep 'at' may still end at lo..hi-1 (it gives back from hi-1 down)
    RepLazy,      // the lazy Rep 'at' may still take the byte at lo, and end at most at hi
};

struct Frame {
    FrameKind kind;
    std::uint32_t at;
    std::size_t lo;
    std::size_t hi;
};

constexpr std::size_t kMaxFrames = kMaxBacktrackBytes / sizeof(Frame);

// The scratch state of searches: the backtracking stack, the groups, the counters. One Vm serves
// one search at a time; keep it between searches so that its buffers are reused.
class Vm {
public:
    std::size_t caps[kSlots]; // the groups of the last match found

    // The leftmost match starting at 'from' or later; fills caps.
    bool Search(const Program& prog, std::string_view subject, std::size_t from);

private:
    const Program* prog_ = nullptr;
    const Inst* code_ = nullptr;
    const char* lits_ = nullptr;
    const ByteSet* sets_ = nullptr;
    const unsigned char* s_ = nullptr;
    std::size_t n_ = 0;
    std::size_t open_[kMaxGroups + 1];
    std::vector<std::size_t> cnt_;
    std::vector<Frame> stack_;
    std::size_t sp_ = 0;
    std::uint64_t steps_ = 0;
    std::size_t leadEnd_ = kNpos;

    void Begin(const Program& prog, std::string_view subject);
    bool SearchStarts(std::size_t from);
    bool Run(std::size_t start);
    bool Backtrack(std::uint32_t& pc, std::size_t& pos);
    bool ResumeGreedy(Frame& f, std::uint32_t& pc, std::size_t& pos);
    bool ResumeLazy(Frame& f, std::uint32_t& pc, std::size_t& pos);
    bool RepEnter(const Inst& in, std::uint32_t pc, std::size_t& pos);
    bool RepEnterGreedy(const Inst& in, std::uint32_t pc, std::size_t& pos, std::size_t lim);
    bool RepEnterLazy(const Inst& in, std::uint32_t pc, std::size_t& pos, std::size_t lim);
    bool BackrefAt(const Inst& in, std::size_t& pos) const;

    void Grow();
    void Push(FrameKind kind, std::uint32_t at, std::size_t lo, std::size_t hi) {
        if (sp_ == stack_.size())
            Grow();
        stack_[sp_++] = Frame{kind, at, lo, hi};
    }
    bool ItemHas(const Inst& in, unsigned char c) const { return in.any || sets_[in.set].Has(c); }
};

} // namespace tw::pattern
