// The search plan: which starts the machine (Vm.cpp) tries, chosen once per program.
//
// - Only 0 for a pattern that starts with "^"/"\A" (m off); the occurrences of a literal prefix
//   (memmem); the bytes that can begin a match (memchr for one or two bytes, the 256-bit set
//   otherwise); and after a failed start whose leading greedy unbounded Rep reached position e,
//   the next start is e + 1 (no start in between can succeed: its Rep would reach the same e and
//   try a subset of the same ends; only valid without back-references, which are the one thing
//   that sees where a group began).
// - A pattern that is one literal and no groups is found with memmem alone.
//   -> tests/pattern/SearchPlanTest.cpp
#include "pattern/ByteSearch.hpp"
#include "pattern/Memo.hpp"
#include "pattern/Vm.hpp"

#include <algorithm>
#include <cstring>

namespace tw::pattern {

namespace {

std::size_t Offset(const void* p, const unsigned char* s) {
    return static_cast<std::size_t>(static_cast<const unsigned char*>(p) - s);
}

// The next start worth trying at or after a given position, by the plan's first bytes or prefix.
class StartFinder {
public:
    StartFinder(const Program& prog, const unsigned char* s, std::size_t n) : prog_(prog), s_(s), n_(n) {}

    // The first candidate at or after 'start', or kNpos when there is none.
    std::size_t Next(std::size_t start) {
        if (prog_.prefix.size() >= 2)
            return ByPrefix(start);
        if (prog_.firstAll)
            return start;
        if (start >= n_)
            return kNpos;
        switch (prog_.firstCount) {
        case 1:
            return ByOneByte(start);
        case 2:
            return ByTwoBytes(start);
        default:
            return BySet(start);
        }
    }

private:
    const Program& prog_;
    const unsigned char* s_;
    std::size_t n_;
    // For two first bytes: the next occurrence of each, kept while it lies ahead.
    std::size_t next1_ = 0, next2_ = 0;
    bool have1_ = false, have2_ = false;

    std::size_t ByPrefix(std::size_t start) const {
        const void* p = FindBytes(s_ + start, n_ - start, prog_.prefix.data(), prog_.prefix.size());
        return p ? Offset(p, s_) : kNpos;
    }
    std::size_t ByOneByte(std::size_t start) const {
        const void* p = std::memchr(s_ + start, prog_.first1, n_ - start);
        return p ? Offset(p, s_) : kNpos;
    }
    std::size_t ByTwoBytes(std::size_t start) {
        if (!have1_ || next1_ < start) {
            const void* p = std::memchr(s_ + start, prog_.first1, n_ - start);
            next1_ = p ? Offset(p, s_) : n_;
            have1_ = true;
        }
        if (!have2_ || next2_ < start) {
            const void* p = std::memchr(s_ + start, prog_.first2, n_ - start);
            next2_ = p ? Offset(p, s_) : n_;
            have2_ = true;
        }
        const std::size_t at = std::min(next1_, next2_);
        return at >= n_ ? kNpos : at;
    }
    std::size_t BySet(std::size_t start) const {
        const ByteSet& first = prog_.first;
        const unsigned char* p = s_ + start;
        const unsigned char* end = s_ + n_;
        while (p < end && !first.Has(*p))
            ++p;
        return p == end ? kNpos : Offset(p, s_);
    }
};

} // namespace

void Vm::Begin(const Program& prog, std::string_view subject) {
    prog_ = &prog;
    code_ = prog.insts.data();
    lits_ = prog.lits.data();
    sets_ = prog.sets.data();
    s_ = reinterpret_cast<const unsigned char*>(subject.data());
    n_ = subject.size();
    std::fill(std::begin(caps), std::end(caps), kNpos);
    std::fill(std::begin(open_), std::end(open_), kNpos);
    if (cnt_.size() < static_cast<std::size_t>(prog.counters))
        cnt_.resize(static_cast<std::size_t>(prog.counters));
    sp_ = 0;
    steps_ = 0;
    work_ = 0;
    if (memoOn_) { // a search that threw
        visited_.Clear();
        memoOn_ = false;
    }
    stepLimit_ = prog.hasBackrefs ? std::min(tStepLimit, kStepBudget) : tStepLimit;
    // Without back-references and without a memo the work has no other bound.
    workLimit_ = !prog.hasBackrefs && !MemoFits(prog, n_) ? kStepBudget : ~std::uint64_t{0};
}

std::size_t Vm::ErrorFreeBelow(const Program& prog) {
    if (prog.hasBackrefs || !prog.memoOk || tStepLimit != ~std::uint64_t{0})
        return 0;
    // Every loop takes at least one byte a round ("*", "+" and "{...}" refuse an operand that can
    // match empty), so the way from one start to where the machine stands meets each (instruction,
    // position) at most once, and no instruction leaves more than two frames on it. Four frames
    // an instruction and position keeps a margin.
    const std::size_t framesPerPosition = 4 * (prog.insts.size() + 1);
    std::size_t below = kMaxFrames / framesPerPosition;
    // Longer texts than the memo can number have a step budget.
    if (prog.memoRows > 0)
        below = static_cast<std::size_t>(std::min<std::uint64_t>(below, ~std::uint64_t{0} / prog.memoRows));
    return below;
}

bool Vm::Search(const Program& prog, std::string_view subject, std::size_t from) {
    Begin(prog, subject);
    if (from > n_)
        return false;
    if (prog.pureLiteral) {
        const void* p = FindBytes(s_ + from, n_ - from, prog.prefix.data(), prog.prefix.size());
        if (!p)
            return false;
        caps[0] = Offset(p, s_);
        caps[1] = caps[0] + prog.prefix.size();
        return true;
    }
    // The memo is switched on once the search has worked a few times its text's length.
    const MemoMode mode = tMemoMode;
    if (!prog.memoOk || mode == MemoMode::Never)
        memoAt_ = ~std::uint64_t{0};
    else if (mode == MemoMode::Always)
        memoAt_ = 0;
    else
        memoAt_ = kMemoSlack + kMemoPerByte * static_cast<std::uint64_t>(n_ - from);
    const bool ok = prog.anchored ? from == 0 && RunFrom(0) : SearchStarts(from);
    End();
    return ok;
}

bool Vm::RunFrom(std::size_t start) {
    if (!memoOn_ && work_ >= memoAt_)
        StartMemo();
    leadEnd_ = kNpos;
    return memoOn_ ? Run<true>(start, 0, start) : Run<false>(start, 0, start);
}

// Runs the program from each candidate start, left to right, until one matches.
bool Vm::SearchStarts(std::size_t from) {
    StartFinder finder(*prog_, s_, n_);
    std::size_t start = from;
    for (;;) {
        start = finder.Next(start);
        if (start == kNpos)
            return false;
        if (RunFrom(start))
            return true;
        std::size_t next = start + 1;
        if (leadEnd_ != kNpos && leadEnd_ + 1 > next)
            next = leadEnd_ + 1;
        if (next > n_)
            return false;
        start = next;
    }
}

void PlanSearch(Program& p) {
    const auto& code = p.insts;
    std::size_t pc = 0;
    while (code[pc].op == Op::Open)
        ++pc;
    const Inst& f = code[pc];
    p.anchored = f.op == Op::Bol;
    if (f.op == Op::Lit)
        p.prefix = p.lits.substr(f.lit, f.len);
    else if (f.op == Op::Byte)
        p.prefix.assign(1, static_cast<char>(f.byte));
    p.pureLiteral = p.groups == 0 && pc == 0 && (f.op == Op::Lit || f.op == Op::Byte) && code[1].op == Op::Match;
    if (f.op == Op::Rep && f.greedy && f.max == kInfinite && !p.hasBackrefs)
        p.leadRep = static_cast<int>(pc);

    // The bytes a match can start with: follow every way from the start up to the first
    // instruction that takes a byte. Reaching Match (an empty match) or an unknown makes it "all".
    std::vector<char> seen(code.size(), 0);
    std::vector<std::size_t> work{0};
    ByteSet set;
    bool all = false;
    while (!work.empty() && !all) {
        std::size_t at = work.back();
        work.pop_back();
        if (at >= code.size() || seen[at])
            continue;
        seen[at] = 1;
        const Inst& in = code[at];
        switch (in.op) {
        case Op::Match:
        case Op::Any:
        case Op::CntInc:
        case Op::Backref:
            all = true;
            break;
        case Op::Byte:
            set.Add(in.byte);
            break;
        case Op::Lit:
            set.Add(static_cast<unsigned char>(p.lits[in.lit]));
            break;
        case Op::LitI: {
            auto c = static_cast<unsigned char>(p.lits[in.lit]);
            set.Add(c);
            if (c >= 'a' && c <= 'z')
                set.Add(static_cast<unsigned char>(c - 32));
            break;
        }
        case Op::Class:
            set.AddSet(p.sets[in.set]);
            break;
        case Op::Rep:
            if (in.any)
                all = true;
            else
                set.AddSet(p.sets[in.set]);
            if (in.min == 0)
                work.push_back(at + 1);
            break;
        case Op::Split:
            work.push_back(in.orElse);
            work.push_back(in.target);
            break;
        case Op::Jmp:
            work.push_back(in.target);
            break;
        case Op::CntTest:
            work.push_back(in.target);
            work.push_back(at + 1);
            break;
        default:
            work.push_back(at + 1);
            break; // zero-width: assertions, Open, Close, CntInit
        }
    }
    p.firstAll = all || set.Count() == 256;
    if (!p.firstAll) {
        p.first = set;
        p.firstCount = set.Count();
        int k = 0;
        for (int c = 0; c < 256 && k < 2; ++c) {
            if (set.Has(static_cast<unsigned char>(c))) {
                (k == 0 ? p.first1 : p.first2) = static_cast<unsigned char>(c);
                ++k;
            }
        }
    }
    PlanMemo(p);
}

} // namespace tw::pattern
