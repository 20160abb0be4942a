// The backtracking machine: runs a compiled Program (Compile.cpp) from one start position.
//
// How it works
// - Backtracking, leftmost first: the search plan (SearchPlan.cpp) tries starts from left to right;
//   at each start the program runs as a loop over instructions (no recursion at all). A choice (an
//   alternative, an optional or repeated operand) pushes a frame on an explicit backtracking stack
//   and takes its preferred way; a failure pops frames until one offers another way. Frames also
//   undo what the way taken changed (a group's text, a loop counter), so a failed start leaves no
//   trace.
//   -> tests/pattern/VmTest.cpp (greedy/lazy, alternation order, nested groups in loops),
//      tests/pattern/ReferenceTest.cpp (against a small recursive reference matcher).
// - A repeated single-byte operand (".", a class, a byte, or a group of such alternatives like
//   "(a|b)") is one Rep instruction: it takes as many bytes as it may in one scan and pushes ONE
//   frame that remembers the range still to give back, whatever the count. ".*x" and "(a|b)*c" over
//   50 MB therefore use a constant stack. When the continuation must start with a known byte, the
//   frame gives back straight to the previous occurrence of that byte (memrchr) or, lazily, moves
//   on to the next one.   -> tests/pattern/RobustnessTest.cpp
// - Other operands repeat through Split/Jmp, or counters for "{n,m}", one frame or two per round.
//   The stack is limited to kMaxBacktrackBytes (256 MiB); a search that needs more throws
//   tw::Error("TRegExpr(exec): Backtracking Stack Limit Exceeded") rather than exhausting memory or
//   answering wrongly.   -> Robustness.StackLimitThrowsInsteadOfExhaustingMemory
// - A search that works more than a few times its text's length switches on the memo of failed
//   states (Memo.cpp): from then on a state that was explored once is not explored again, which
//   bounds the work of patterns without back-references by text length times pattern size. Those
//   with back-references, and those whose memo cannot be numbered for the text, have a step budget
//   instead (kStepBudget).
//   -> tests/pattern/MemoTest.cpp
#include "pattern/Vm.hpp"
#include "pattern/ByteSearch.hpp"
#include "text/Error.hpp"

#include <algorithm>
#include <cstring>

namespace tw::pattern {

namespace {

struct FoldTable {
    unsigned char t[256];
    constexpr FoldTable() : t() {
        for (int c = 0; c < 256; ++c)
            t[c] = static_cast<unsigned char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
    }
};
constexpr FoldTable kFold;

struct WordTable {
    bool t[256];
    constexpr WordTable() : t() {
        for (int c = 0; c < 256; ++c)
            t[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    }
};
constexpr WordTable kWord;

// The last position in [lo, hi) holding byte c, or kNpos. Scans backward in windows so that each
// call reads (and a sanitizer checks) only about as far back as the byte is.
std::size_t LastOf(const unsigned char* s, std::size_t lo, std::size_t hi, unsigned char c) {
    constexpr std::size_t kWindow = 4096;
    while (hi > lo) {
        const std::size_t from = hi - lo > kWindow ? hi - kWindow : lo;
        if (const void* p = FindLastByte(s + from, c, hi - from))
            return static_cast<std::size_t>(static_cast<const unsigned char*>(p) - s);
        hi = from;
    }
    return kNpos;
}

} // namespace

void SetStepLimitForThisThread(std::uint64_t limit) {
    tStepLimit = limit;
}

void SetMemoModeForThisThread(MemoMode mode) {
    tMemoMode = mode;
}

bool Vm::MemoFits(const Program& prog, std::size_t n) {
    return prog.memoOk && prog.memoRows <= ~std::uint64_t{0} / (static_cast<std::uint64_t>(n) + 1);
}

bool Vm::StartMemo() {
    memoAt_ = ~std::uint64_t{0};
    if (prog_->memoRows == 0 || !MemoFits(*prog_, n_))
        return false;
    visited_.Clear();
    memoOn_ = true;
    return true;
}

void Vm::Release() {
    if (stack_.size() > 4096) { // do not keep a huge stack after a pathological search
        stack_.clear();
        stack_.shrink_to_fit();
    }
    if (memoOn_) {
        visited_.Clear();
        memoOn_ = false;
    }
}

// The number of a state in the memo: its row (the instruction's first row, moved on by the values
// of the counters around it) and its position.
std::uint64_t Vm::State(std::uint32_t pc, std::size_t pos) const {
    const MemoPoint& m = prog_->memo[pc];
    std::uint64_t row = m.base;
    const MemoStride* st = prog_->memoStrides.data() + m.firstStride;
    for (std::uint32_t i = 0; i < m.strides; ++i)
        row += cnt_[st[i].counter] * st[i].stride;
    return static_cast<std::uint64_t>(pos) * prog_->memoRows + row;
}

// The 'min' bytes a Rep must take from pos are there (the caller checked that they fit).
bool Vm::TakeMin(const Inst& in, std::size_t pos) const {
    if (in.any)
        return true;
    const ByteSet& set = sets_[in.set];
    for (std::size_t i = 0; i < in.min; ++i)
        if (!set.Has(s_[pos + i]))
            return false;
    return true;
}

void Vm::Grow() {
    if (stack_.size() >= kMaxFrames)
        throw Error(kStackLimitMessage);
    std::size_t cap = std::max<std::size_t>(64, stack_.size() * 2);
    stack_.resize(std::min(cap, kMaxFrames));
}

bool Vm::RepEnter(const Inst& in, std::uint32_t pc, std::size_t& pos) {
    if (memoOn_ && in.max == kInfinite)
        return in.greedy ? RepEnterGreedyMemo(in, pc, pos) : RepEnterLazyMemo(in, pc, pos);
    const std::size_t avail = n_ - pos;
    const std::size_t lim = in.max == kInfinite ? avail : std::min<std::size_t>(avail, in.max);
    if (lim < in.min)
        return false;
    return in.greedy ? RepEnterGreedy(in, pc, pos, lim) : RepEnterLazy(in, pc, pos, lim);
}

// Takes as many bytes as the item allows (at most 'lim'), then leaves one frame to give them back.
bool Vm::RepEnterGreedy(const Inst& in, std::uint32_t pc, std::size_t& pos, std::size_t lim) {
    const unsigned char* s = s_;
    std::size_t e;
    if (in.any) {
        e = pos + lim;
    } else {
        const ByteSet& set = sets_[in.set];
        const unsigned char* p = s + pos;
        const unsigned char* end = p + lim;
        while (p < end && set.Has(*p))
            ++p;
        e = static_cast<std::size_t>(p - s);
    }
    work_ += e - pos;
    if (e - pos < in.min)
        return false;
    if (static_cast<int>(pc) == prog_->leadRep && leadEnd_ == kNpos)
        leadEnd_ = e;
    return GreedyFrom(in, pc, pos, pos + in.min, e);
}

// A greedy Rep that began at pos and may end anywhere from lo up to e: ends at e (or the last place
// before it where its continuation may start) and leaves a frame to give back the rest.
bool Vm::GreedyFrom(const Inst& in, std::uint32_t pc, std::size_t& pos, std::size_t lo, std::size_t e) {
    const unsigned char* s = s_;
    const int g = in.group;
    if (in.hasNext && (e == n_ || s[e] != in.next)) {
        if (e == lo)
            return false;
        e = LastOf(s, lo, e, in.next);
        if (e == kNpos)
            return false;
    }
    if (g >= 0)
        Push(FrameKind::RestoreGroup, static_cast<std::uint32_t>(g), caps[2 * g], caps[2 * g + 1]);
    if (e > lo)
        Push(FrameKind::RepGreedy, pc, lo, e);
    if (g >= 0 && e > pos) {
        caps[2 * g] = e - 1;
        caps[2 * g + 1] = e;
    }
    pos = e;
    return true;
}

// Takes the 'min' bytes it must, then leaves one frame to take more one by one.
bool Vm::RepEnterLazy(const Inst& in, std::uint32_t pc, std::size_t& pos, std::size_t lim) {
    if (!TakeMin(in, pos))
        return false;
    return LazyFrom(in, pc, pos, pos + in.min, pos + lim);
}

// A lazy Rep that began at pos has taken its minimum up to cur and may go on up to hi.
bool Vm::LazyFrom(const Inst& in, std::uint32_t pc, std::size_t& pos, std::size_t cur, std::size_t hi) {
    const unsigned char* s = s_;
    const int g = in.group;
    if (g >= 0) {
        Push(FrameKind::RestoreGroup, static_cast<std::uint32_t>(g), caps[2 * g], caps[2 * g + 1]);
        if (in.min > 0) {
            caps[2 * g] = cur - 1;
            caps[2 * g + 1] = cur;
        }
    }
    if (cur < hi)
        Push(FrameKind::RepLazy, pc, cur, hi);
    pos = cur;
    // When the continuation cannot start here, let the frame move on to the next candidate.
    return !(in.hasNext && (cur == n_ || s[cur] != in.next));
}

// With the memo: an unbounded greedy Rep runs over the loop states of its row (see Memo.cpp) and
// stops at the first one explored before; it gives back only ends not tried before.
bool Vm::RepEnterGreedyMemo(const Inst& in, std::uint32_t pc, std::size_t& pos) {
    const std::size_t n = n_;
    if (n - pos < in.min || !TakeMin(in, pos))
        return false;
    const std::size_t lo = pos + in.min;
    const std::uint64_t rows = prog_->memoRows;
    std::uint64_t state = State(pc, lo);
    if (visited_.TestAndSet(state))
        return false;
    std::size_t top = lo;
    while (top < n && ItemHas(in, s_[top])) {
        state += rows;
        if (visited_.TestAndSet(state))
            break;
        ++top;
    }
    work_ += top - pos;
    if (static_cast<int>(pc) == prog_->leadRep && leadEnd_ == kNpos)
        leadEnd_ = top; // starts up to here reach only loop states explored now
    return GreedyFrom(in, pc, pos, lo, top);
}

// With the memo: an unbounded lazy Rep gives up at once when its first loop state was explored.
bool Vm::RepEnterLazyMemo(const Inst& in, std::uint32_t pc, std::size_t& pos) {
    if (n_ - pos < in.min || !TakeMin(in, pos))
        return false;
    const std::size_t cur = pos + in.min;
    if (visited_.TestAndSet(State(pc, cur)))
        return false;
    return LazyFrom(in, pc, pos, cur, n_);
}

// With the memo: a lazy Rep takes one byte at a time, marking each loop state it reaches, and
// gives up at one explored before. False when it can take no more (the frame is gone).
// A lazy Rep has taken the bytes up to 'cur': the group holds the last of them, the frame stays
// while bytes are left to take (up to f.hi), and the continuation runs from 'cur'.
bool Vm::LazyTook(Frame& f, const Inst& in, std::size_t cur, std::uint32_t& pc, std::size_t& pos) {
    const std::uint32_t at = f.at;
    if (cur == f.hi)
        --sp_;
    else
        f.lo = cur;
    if (in.group >= 0) {
        caps[2 * in.group] = cur - 1;
        caps[2 * in.group + 1] = cur;
    }
    pos = cur;
    pc = at + 1;
    return true;
}

bool Vm::ResumeLazyMemo(Frame& f, std::uint32_t& pc, std::size_t& pos) {
    const Inst& in = code_[f.at];
    const std::size_t hi = f.hi;
    const std::uint64_t rows = prog_->memoRows;
    std::size_t cur = f.lo; // cur < hi: take the byte at cur
    std::uint64_t state = State(f.at, cur);
    for (;;) {
        if (!ItemHas(in, s_[cur])) {
            --sp_;
            return false;
        }
        ++cur;
        ++work_;
        state += rows;
        if (visited_.TestAndSet(state)) {
            --sp_;
            return false;
        }
        if (!in.hasNext || (cur < n_ && s_[cur] == in.next))
            break;
        if (cur == hi) {
            --sp_;
            return false;
        }
    }
    return LazyTook(f, in, cur, pc, pos);
}

// A greedy Rep gives back one byte, or straight down to the previous byte its continuation needs.
// False when it has nothing left to give (the frame is gone).
bool Vm::ResumeGreedy(Frame& f, std::uint32_t& pc, std::size_t& pos) {
    const Inst& in = code_[f.at];
    const std::size_t lo = f.lo;
    std::size_t cur = f.hi - 1; // f.hi > lo always
    if (in.hasNext) {
        cur = LastOf(s_, lo, cur + 1, in.next);
        if (cur == kNpos) {
            --sp_;
            return false;
        }
    }
    const std::uint32_t at = f.at;
    const std::size_t below = sp_ - 2; // the group's restore frame, when there is a group
    if (cur == lo)
        --sp_;
    else
        f.hi = cur;
    if (in.group >= 0) {
        const int g = in.group;
        if (cur > lo - in.min) {
            caps[2 * g] = cur - 1;
            caps[2 * g + 1] = cur;
        } else {
            caps[2 * g] = stack_[below].lo;
            caps[2 * g + 1] = stack_[below].hi;
        }
    }
    pos = cur;
    pc = at + 1;
    return true;
}

// A lazy Rep takes one more byte, or moves on to the next place where its continuation may start.
// False when it can take no more (the frame is gone).
bool Vm::ResumeLazy(Frame& f, std::uint32_t& pc, std::size_t& pos) {
    const unsigned char* s = s_;
    const Inst& in = code_[f.at];
    const std::size_t hi = f.hi;
    std::size_t cur = f.lo; // cur < hi: take the byte at cur
    if (!ItemHas(in, s[cur])) {
        --sp_;
        return false;
    }
    ++cur;
    if (in.hasNext && (cur == n_ || s[cur] != in.next)) {
        if (in.any) {
            // every byte is taken: jump to the next occurrence of the needed byte, up to hi
            const std::size_t last = std::min(hi, n_ - 1); // n_ > 0 here
            const void* p = cur <= last ? std::memchr(s + cur, in.next, last - cur + 1) : nullptr;
            if (!p) {
                --sp_;
                return false;
            }
            cur = static_cast<std::size_t>(static_cast<const unsigned char*>(p) - s);
            work_ += cur - f.lo;
        } else {
            bool found = false;
            while (cur < hi && ItemHas(in, s[cur])) {
                ++cur;
                if (cur < n_ && s[cur] == in.next) {
                    found = true;
                    break;
                }
            }
            work_ += cur - f.lo;
            if (!found) {
                --sp_;
                return false;
            }
        }
    }
    return LazyTook(f, in, cur, pc, pos);
}

// Pops frames, undoing what they record, until one offers another way: sets pc and pos to it.
// False when the stack is empty (the start failed).
bool Vm::Backtrack(std::uint32_t& pc, std::size_t& pos) {
    if (++steps_ > stepLimit_ || work_ > workLimit_)
        throw Error(kStepLimitMessage);
    ++work_;
    while (sp_ > 0) {
        Frame& f = stack_[sp_ - 1];
        switch (f.kind) {
        case FrameKind::Branch:
            pc = f.at;
            pos = f.lo;
            --sp_;
            return true;
        case FrameKind::RestoreGroup:
            caps[2 * f.at] = f.lo;
            caps[2 * f.at + 1] = f.hi;
            --sp_;
            continue;
        case FrameKind::RestoreOpen:
            open_[f.at] = f.lo;
            --sp_;
            continue;
        case FrameKind::RestoreCount:
            cnt_[f.at] = f.lo;
            --sp_;
            continue;
        case FrameKind::RepGreedy:
            if (ResumeGreedy(f, pc, pos))
                return true;
            continue;
        case FrameKind::RepLazy:
            if (memoOn_ && code_[f.at].max == kInfinite ? ResumeLazyMemo(f, pc, pos) : ResumeLazy(f, pc, pos))
                return true;
            continue;
        }
    }
    return false;
}

bool Vm::BackrefAt(const Inst& in, std::size_t& pos) const {
    const int g = in.group;
    if (g > kMaxGroups || caps[2 * g] == kNpos)
        return false;
    const std::size_t b = caps[2 * g], len = caps[2 * g + 1] - b;
    if (n_ - pos < len)
        return false;
    const unsigned char* s = s_;
    if (!in.icase) {
        if (std::memcmp(s + b, s + pos, len) != 0)
            return false;
    } else {
        for (std::size_t i = 0; i < len; ++i)
            if (kFold.t[s[b + i]] != kFold.t[s[pos + i]])
                return false;
    }
    pos += len;
    return true;
}

template <bool kMemo> bool Vm::Run(std::size_t start, std::uint32_t pc, std::size_t pos) {
    const Inst* code = code_;
    const unsigned char* s = s_;
    const std::size_t n = n_;
    for (;;) {
        const Inst& in = code[pc];
        if constexpr (kMemo) {
            if (prog_->memo[pc].visit && visited_.TestAndSet(State(pc, pos))) {
                if (!Backtrack(pc, pos))
                    return false;
                continue; // explored before, and failed
            }
        }
        switch (in.op) {
        case Op::Byte:
            if (pos < n && s[pos] == in.byte) {
                ++pos, ++pc;
                continue;
            }
            break;
        case Op::Lit:
            if (n - pos >= in.len && std::memcmp(s + pos, lits_ + in.lit, in.len) == 0) {
                pos += in.len, ++pc;
                continue;
            }
            break;
        case Op::LitI:
            if (n - pos >= in.len) {
                const auto* l = reinterpret_cast<const unsigned char*>(lits_) + in.lit;
                std::uint32_t i = 0;
                while (i < in.len && kFold.t[s[pos + i]] == l[i])
                    ++i;
                if (i == in.len) {
                    pos += in.len, ++pc;
                    continue;
                }
            }
            break;
        case Op::Any:
            if (pos < n) {
                ++pos, ++pc;
                continue;
            }
            break;
        case Op::Class:
            if (pos < n && sets_[in.set].Has(s[pos])) {
                ++pos, ++pc;
                continue;
            }
            break;
        case Op::Bol:
            if (pos == 0) {
                ++pc;
                continue;
            }
            break;
        case Op::Eol:
            if (pos == n) {
                ++pc;
                continue;
            }
            break;
        case Op::BolM:
            if (pos == 0 || s[pos - 1] == '\n' || (s[pos - 1] == '\r' && (pos == n || s[pos] != '\n'))) {
                ++pc;
                continue;
            }
            break;
        case Op::EolM:
            if (pos == n || s[pos] == '\r' || (s[pos] == '\n' && (pos == 0 || s[pos - 1] != '\r'))) {
                ++pc;
                continue;
            }
            break;
        case Op::WordB:
        case Op::NotWordB: {
            bool before = pos > 0 && kWord.t[s[pos - 1]];
            bool after = pos < n && kWord.t[s[pos]];
            if ((before != after) == (in.op == Op::WordB)) {
                ++pc;
                continue;
            }
            break;
        }
        case Op::Open: {
            const int g = in.group;
            Push(FrameKind::RestoreOpen, static_cast<std::uint32_t>(g), open_[g], 0);
            open_[g] = pos;
            ++pc;
            continue;
        }
        case Op::Close: {
            const int g = in.group;
            Push(FrameKind::RestoreGroup, static_cast<std::uint32_t>(g), caps[2 * g], caps[2 * g + 1]);
            caps[2 * g] = open_[g];
            caps[2 * g + 1] = pos;
            ++pc;
            continue;
        }
        case Op::Split:
            Push(FrameKind::Branch, in.orElse, pos, 0);
            pc = in.target;
            continue;
        case Op::Jmp:
            pc = in.target;
            continue;
        case Op::Rep:
            if (RepEnter(in, pc, pos)) {
                ++pc;
                continue;
            }
            break;
        case Op::CntInit:
            Push(FrameKind::RestoreCount, in.counter, cnt_[in.counter], 0);
            cnt_[in.counter] = 0;
            ++pc;
            continue;
        case Op::CntTest: {
            const std::size_t c = cnt_[in.counter];
            if (c < in.min) {
                ++pc;
            } else if (c >= in.max) {
                pc = in.target;
            } else if (in.greedy) {
                Push(FrameKind::Branch, in.target, pos, 0);
                ++pc;
            } else {
                Push(FrameKind::Branch, pc + 1, pos, 0);
                pc = in.target;
            }
            continue;
        }
        case Op::CntInc: {
            const std::size_t c = cnt_[in.counter];
            if (!(in.max == kInfinite && c >= in.min)) {
                Push(FrameKind::RestoreCount, in.counter, c, 0);
                cnt_[in.counter] = c + 1;
            }
            pc = in.target;
            continue;
        }
        case Op::Backref:
            if (BackrefAt(in, pos)) {
                ++pc;
                continue;
            }
            break;
        case Op::Match:
            caps[0] = start;
            caps[1] = pos;
            sp_ = 0;
            return true;
        }
        if (!Backtrack(pc, pos))
            return false;
        if constexpr (!kMemo) {
            if (work_ >= memoAt_) [[unlikely]] {
                if (StartMemo())
                    return Run<true>(start, pc, pos);
            }
        }
    }
}

template bool Vm::Run<false>(std::size_t, std::uint32_t, std::size_t);
template bool Vm::Run<true>(std::size_t, std::uint32_t, std::size_t);

} // namespace tw::pattern
