#pragma once
// Internal to pattern/: the backtracking machine that runs a Program over a byte string (Vm.cpp),
// and the choice of starts it tries (SearchPlan.cpp).
#include "pattern/Memo.hpp"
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

// The memo of failed states is switched on when a search's work (backtracking steps plus bytes
// scanned by repeats) passes kMemoSlack + kMemoPerByte * (bytes from its first start): ordinary
// searches stay far below and never touch it.
constexpr std::uint64_t kMemoSlack = 16384;
constexpr std::uint64_t kMemoPerByte = 4;

// The step limit and memo mode of the calling thread (SetStepLimitForThisThread...).
inline constinit thread_local std::uint64_t tStepLimit = ~std::uint64_t{0};
inline constinit thread_local MemoMode tMemoMode = MemoMode::Auto;

// The scratch state of searches: the backtracking stack, the groups, the counters. One Vm serves
// one search at a time; keep it between searches so that its buffers are reused.
class Vm {
public:
    std::size_t caps[kSlots]; // the groups of the last match found

    // The leftmost match starting at 'from' or later; fills caps.
    bool Search(const Program& prog, std::string_view subject, std::size_t from);
    // Every search of 'prog' in a text shorter than this many bytes ends without an error: the
    // program has no step budget there (no back-reference, and a memo that can be numbered) and the
    // backtracking stack cannot reach its limit. 0 for a program with back-references.
    static std::size_t ErrorFreeBelow(const Program& prog);
    // True when the memo of failed states can number the states of 'prog' in a text of 'n' bytes.
    static bool MemoFits(const Program& prog, std::size_t n);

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
    std::uint64_t steps_ = 0;     // backtracking steps of this search
    std::uint64_t stepLimit_ = 0; // past it the search throws
    std::uint64_t workLimit_ = 0; // past it too (work_ below)
    std::uint64_t work_ = 0;      // steps plus bytes scanned by repeats
    std::uint64_t memoAt_ = 0;    // work past which the memo is switched on
    bool memoOn_ = false;
    VisitedSet visited_;
    std::size_t leadEnd_ = kNpos;

    void Begin(const Program& prog, std::string_view subject);
    // After a search: drops a huge stack and the memo.
    void End() {
        if (stack_.size() > 4096 || memoOn_) [[unlikely]]
            Release();
    }
    void Release();
    bool SearchStarts(std::size_t from);
    bool RunFrom(std::size_t start);
    // Runs the program from 'start', at instruction pc and position pos (0 and start, or where a
    // run without the memo left off when it switched the memo on).
    template <bool kMemo> bool Run(std::size_t start, std::uint32_t pc, std::size_t pos);
    bool StartMemo();
    std::uint64_t State(std::uint32_t pc, std::size_t pos) const;
    bool RepEnterGreedyMemo(const Inst& in, std::uint32_t pc, std::size_t& pos);
    bool RepEnterLazyMemo(const Inst& in, std::uint32_t pc, std::size_t& pos);
    bool ResumeLazyMemo(Frame& f, std::uint32_t& pc, std::size_t& pos);
    bool LazyTook(Frame& f, const Inst& in, std::size_t cur, std::uint32_t& pc, std::size_t& pos);
    bool TakeMin(const Inst& in, std::size_t pos) const;
    bool Backtrack(std::uint32_t& pc, std::size_t& pos);
    bool ResumeGreedy(Frame& f, std::uint32_t& pc, std::size_t& pos);
    bool ResumeLazy(Frame& f, std::uint32_t& pc, std::size_t& pos);
    bool RepEnter(const Inst& in, std::uint32_t pc, std::size_t& pos);
    bool RepEnterGreedy(const Inst& in, std::uint32_t pc, std::size_t& pos, std::size_t lim);
    bool RepEnterLazy(const Inst& in, std::uint32_t pc, std::size_t& pos, std::size_t lim);
    bool GreedyFrom(const Inst& in, std::uint32_t pc, std::size_t& pos, std::size_t lo, std::size_t e);
    bool LazyFrom(const Inst& in, std::uint32_t pc, std::size_t& pos, std::size_t cur, std::size_t hi);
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
