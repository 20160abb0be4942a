// The pattern matcher: runs a compiled Program (Compile.cpp) over a byte string.
//
// How it works
// - Backtracking, leftmost first: starts are tried from left to right; at each start the program
//   runs as a loop over instructions (no recursion at all). A choice (an alternative, an optional
//   or repeated operand) pushes a frame on an explicit backtracking stack and takes its preferred
//   way; a failure pops frames until one offers another way. Frames also undo what the way taken
//   changed (a group's text, a loop counter), so a failed start leaves no trace.
//   -> tests/pattern/SyntaxTest.cpp (greedy/lazy, alternation order, nested groups in loops),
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
// - The search plan (PlanSearch) chooses the starts worth trying: only 0 for a pattern that starts
//   with "^"/"\A" (m off); the occurrences of a literal prefix (memmem); the bytes that can begin a
//   match (memchr for one or two bytes, the 256-bit set otherwise); and after a failed start whose
//   leading greedy unbounded Rep reached position e, the next start is e + 1 (no start in between
//   can succeed: its Rep would reach the same e and try a subset of the same ends; only valid
//   without back-references, which are the one thing that sees where a group began).
//   A pattern that is one literal and no groups is found with memmem alone.
//   -> tests/pattern/PlanTest.cpp
#include "pattern/ByteSearch.hpp"
#include "pattern/Program.hpp"
#include "text/Error.hpp"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace tw::pattern {

namespace {

constexpr std::size_t kNpos = static_cast<std::size_t>(-1);
constexpr int kSlots = 2 * (kMaxGroups + 1);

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

thread_local std::uint64_t tStepLimit = ~std::uint64_t{0};

enum : std::uint32_t { FBranch, FRestoreGroup, FRestoreOpen, FRestoreCnt, FRepGreedy, FRepLazy };

struct Frame {
    std::uint32_t kind;
    std::uint32_t pc; // FBranch/FRep*: instruction; FRestore*: group or counter slot
    std::size_t a;
    std::size_t b;
};

constexpr std::size_t kMaxFrames = kMaxBacktrackBytes / sizeof(Frame);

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

// The scratch state of searches: the backtracking stack, the groups, the counters.
class Vm {
public:
    std::size_t caps[kSlots];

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

    bool Run(std::size_t start);
    bool Backtrack(std::uint32_t& pc, std::size_t& pos);
    bool RepEnter(const Inst& in, std::uint32_t pc, std::size_t& pos);

    void Grow() {
        if (stack_.size() >= kMaxFrames)
            throw Error(kStackLimitMessage);
        std::size_t cap = std::max<std::size_t>(64, stack_.size() * 2);
        stack_.resize(std::min(cap, kMaxFrames));
    }
    void Push(std::uint32_t kind, std::uint32_t pc, std::size_t a, std::size_t b) {
        if (sp_ == stack_.size())
            Grow();
        stack_[sp_++] = Frame{kind, pc, a, b};
    }
    bool ItemHas(const Inst& in, unsigned char c) const { return in.any || sets_[in.x].Has(c); }
};

bool Vm::RepEnter(const Inst& in, std::uint32_t pc, std::size_t& pos) {
    const unsigned char* s = s_;
    const std::size_t n = n_;
    const std::size_t avail = n - pos;
    const std::size_t lim = in.max == kInfinite ? avail : std::min<std::size_t>(avail, in.max);
    if (lim < in.min)
        return false;
    const int g = in.group;
    if (in.greedy) {
        std::size_t e;
        if (in.any) {
            e = pos + lim;
        } else {
            const ByteSet& set = sets_[in.x];
            const unsigned char* p = s + pos;
            const unsigned char* end = p + lim;
            while (p < end && set.Has(*p))
                ++p;
            e = static_cast<std::size_t>(p - s);
        }
        if (e - pos < in.min)
            return false;
        if (static_cast<int>(pc) == prog_->leadRep && leadEnd_ == kNpos)
            leadEnd_ = e;
        const std::size_t lo = pos + in.min;
        if (in.hasNext && (e == n || s[e] != in.next)) {
            if (e == lo)
                return false;
            e = LastOf(s, lo, e, in.next);
            if (e == kNpos)
                return false;
        }
        if (g >= 0)
            Push(FRestoreGroup, static_cast<std::uint32_t>(g), caps[2 * g], caps[2 * g + 1]);
        if (e > lo)
            Push(FRepGreedy, pc, lo, e);
        if (g >= 0 && e > pos) {
            caps[2 * g] = e - 1;
            caps[2 * g + 1] = e;
        }
        pos = e;
        return true;
    }
    if (!in.any) {
        const ByteSet& set = sets_[in.x];
        for (std::size_t i = 0; i < in.min; ++i)
            if (!set.Has(s[pos + i]))
                return false;
    }
    const std::size_t cur = pos + in.min;
    const std::size_t hi = pos + lim;
    if (g >= 0) {
        Push(FRestoreGroup, static_cast<std::uint32_t>(g), caps[2 * g], caps[2 * g + 1]);
        if (in.min > 0) {
            caps[2 * g] = cur - 1;
            caps[2 * g + 1] = cur;
        }
    }
    if (cur < hi)
        Push(FRepLazy, pc, hi, cur);
    pos = cur;
    // When the continuation cannot start here, let the frame move on to the next candidate.
    return !(in.hasNext && (cur == n || s[cur] != in.next));
}

bool Vm::Backtrack(std::uint32_t& pc, std::size_t& pos) {
    if (++steps_ > tStepLimit)
        throw Error(kStepLimitMessage);
    const unsigned char* s = s_;
    while (sp_ > 0) {
        Frame& f = stack_[sp_ - 1];
        switch (f.kind) {
        case FBranch:
            pc = f.pc;
            pos = f.a;
            --sp_;
            return true;
        case FRestoreGroup:
            caps[2 * f.pc] = f.a;
            caps[2 * f.pc + 1] = f.b;
            --sp_;
            continue;
        case FRestoreOpen:
            open_[f.pc] = f.a;
            --sp_;
            continue;
        case FRestoreCnt:
            cnt_[f.pc] = f.a;
            --sp_;
            continue;
        case FRepGreedy: {
            const Inst& in = code_[f.pc];
            const std::size_t lo = f.a;
            std::size_t cur = f.b - 1; // f.b > lo always
            if (in.hasNext) {
                cur = LastOf(s, lo, cur + 1, in.next);
                if (cur == kNpos) {
                    --sp_;
                    continue;
                }
            }
            const std::uint32_t at = f.pc;
            const std::size_t below = sp_ - 2; // the group's restore frame, when there is a group
            if (cur == lo)
                --sp_;
            else
                f.b = cur;
            if (in.group >= 0) {
                const int g = in.group;
                if (cur > lo - in.min) {
                    caps[2 * g] = cur - 1;
                    caps[2 * g + 1] = cur;
                } else {
                    caps[2 * g] = stack_[below].a;
                    caps[2 * g + 1] = stack_[below].b;
                }
            }
            pos = cur;
            pc = at + 1;
            return true;
        }
        case FRepLazy: {
            const Inst& in = code_[f.pc];
            const std::size_t hi = f.a;
            std::size_t cur = f.b; // cur < hi: take the byte at cur
            if (!ItemHas(in, s[cur])) {
                --sp_;
                continue;
            }
            ++cur;
            if (in.hasNext && (cur == n_ || s[cur] != in.next)) {
                if (in.any) {
                    // every byte is taken: jump to the next occurrence of the needed byte, up to hi
                    const std::size_t last = std::min(hi, n_ - 1); // n_ > 0 here
                    const void* p = cur <= last ? std::memchr(s + cur, in.next, last - cur + 1) : nullptr;
                    if (!p) {
                        --sp_;
                        continue;
                    }
                    cur = static_cast<std::size_t>(static_cast<const unsigned char*>(p) - s);
                } else {
                    bool found = false;
                    while (cur < hi && ItemHas(in, s[cur])) {
                        ++cur;
                        if (cur < n_ && s[cur] == in.next) {
                            found = true;
                            break;
                        }
                    }
                    if (!found) {
                        --sp_;
                        continue;
                    }
                }
            }
            const std::uint32_t at = f.pc;
            if (cur == hi)
                --sp_;
            else
                f.b = cur;
            if (in.group >= 0) {
                caps[2 * in.group] = cur - 1;
                caps[2 * in.group + 1] = cur;
            }
            pos = cur;
            pc = at + 1;
            return true;
        }
        default:
            break;
        }
    }
    return false;
}

bool Vm::Run(std::size_t start) {
    const Inst* code = code_;
    const unsigned char* s = s_;
    const std::size_t n = n_;
    std::size_t pos = start;
    std::uint32_t pc = 0;
    leadEnd_ = kNpos;
    for (;;) {
        const Inst& in = code[pc];
        switch (in.op) {
        case Op::Byte:
            if (pos < n && s[pos] == in.byte) {
                ++pos, ++pc;
                continue;
            }
            break;
        case Op::Lit:
            if (n - pos >= in.y && std::memcmp(s + pos, lits_ + in.x, in.y) == 0) {
                pos += in.y, ++pc;
                continue;
            }
            break;
        case Op::LitI:
            if (n - pos >= in.y) {
                const auto* l = reinterpret_cast<const unsigned char*>(lits_) + in.x;
                std::uint32_t i = 0;
                while (i < in.y && kFold.t[s[pos + i]] == l[i])
                    ++i;
                if (i == in.y) {
                    pos += in.y, ++pc;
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
            if (pos < n && sets_[in.x].Has(s[pos])) {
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
            Push(FRestoreOpen, static_cast<std::uint32_t>(g), open_[g], 0);
            open_[g] = pos;
            ++pc;
            continue;
        }
        case Op::Close: {
            const int g = in.group;
            Push(FRestoreGroup, static_cast<std::uint32_t>(g), caps[2 * g], caps[2 * g + 1]);
            caps[2 * g] = open_[g];
            caps[2 * g + 1] = pos;
            ++pc;
            continue;
        }
        case Op::Split:
            Push(FBranch, in.y, pos, 0);
            pc = in.x;
            continue;
        case Op::Jmp:
            pc = in.x;
            continue;
        case Op::Rep:
            if (RepEnter(in, pc, pos)) {
                ++pc;
                continue;
            }
            break;
        case Op::CntInit:
            Push(FRestoreCnt, static_cast<std::uint32_t>(in.group), cnt_[in.group], 0);
            cnt_[in.group] = 0;
            ++pc;
            continue;
        case Op::CntTest: {
            const std::size_t c = cnt_[in.group];
            if (c < in.min) {
                ++pc;
            } else if (c >= in.max) {
                pc = in.x;
            } else if (in.greedy) {
                Push(FBranch, in.x, pos, 0);
                ++pc;
            } else {
                Push(FBranch, pc + 1, pos, 0);
                pc = in.x;
            }
            continue;
        }
        case Op::CntInc: {
            const std::size_t c = cnt_[in.group];
            if (!(in.max == kInfinite && c >= in.min)) {
                Push(FRestoreCnt, static_cast<std::uint32_t>(in.group), c, 0);
                cnt_[in.group] = c + 1;
            }
            pc = in.x;
            continue;
        }
        case Op::Backref: {
            const int g = in.group;
            if (g <= kMaxGroups && caps[2 * g] != kNpos) {
                const std::size_t b = caps[2 * g], len = caps[2 * g + 1] - b;
                if (n - pos >= len) {
                    bool same;
                    if (!in.icase) {
                        same = std::memcmp(s + b, s + pos, len) == 0;
                    } else {
                        std::size_t i = 0;
                        while (i < len && kFold.t[s[b + i]] == kFold.t[s[pos + i]])
                            ++i;
                        same = i == len;
                    }
                    if (same) {
                        pos += len, ++pc;
                        continue;
                    }
                }
            }
            break;
        }
        case Op::Match:
            caps[0] = start;
            caps[1] = pos;
            sp_ = 0;
            return true;
        }
        if (!Backtrack(pc, pos))
            return false;
    }
}

bool Vm::Search(const Program& prog, std::string_view subject, std::size_t from) {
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
    const std::size_t n = n_;
    const unsigned char* s = s_;
    if (from > n)
        return false;

    if (prog.pureLiteral) {
        const void* p = FindBytes(s + from, n - from, prog.prefix.data(), prog.prefix.size());
        if (!p)
            return false;
        caps[0] = static_cast<std::size_t>(static_cast<const unsigned char*>(p) - s);
        caps[1] = caps[0] + prog.prefix.size();
        return true;
    }
    if (prog.anchored)
        return from == 0 && Run(0);

    const bool usePrefix = prog.prefix.size() >= 2;
    // Candidates for a first set of two bytes: the next occurrence of each, cached.
    std::size_t next1 = 0, next2 = 0;
    bool have1 = false, have2 = false;
    std::size_t start = from;
    bool ok = false;
    for (;;) {
        if (usePrefix) {
            const void* p = FindBytes(s + start, n - start, prog.prefix.data(), prog.prefix.size());
            if (!p)
                break;
            start = static_cast<std::size_t>(static_cast<const unsigned char*>(p) - s);
        } else if (!prog.firstAll) {
            if (start >= n)
                break;
            if (prog.firstCount == 1) {
                const void* p = std::memchr(s + start, prog.first1, n - start);
                if (!p)
                    break;
                start = static_cast<std::size_t>(static_cast<const unsigned char*>(p) - s);
            } else if (prog.firstCount == 2) {
                if (!have1 || next1 < start) {
                    const void* p = std::memchr(s + start, prog.first1, n - start);
                    next1 = p ? static_cast<std::size_t>(static_cast<const unsigned char*>(p) - s) : n;
                    have1 = true;
                }
                if (!have2 || next2 < start) {
                    const void* p = std::memchr(s + start, prog.first2, n - start);
                    next2 = p ? static_cast<std::size_t>(static_cast<const unsigned char*>(p) - s) : n;
                    have2 = true;
                }
                start = std::min(next1, next2);
                if (start >= n)
                    break;
            } else {
                const ByteSet& first = prog.first;
                const unsigned char* p = s + start;
                const unsigned char* end = s + n;
                while (p < end && !first.Has(*p))
                    ++p;
                if (p == end)
                    break;
                start = static_cast<std::size_t>(p - s);
            }
        }
        if (Run(start)) {
            ok = true;
            break;
        }
        std::size_t next = start + 1;
        if (leadEnd_ != kNpos && leadEnd_ + 1 > next)
            next = leadEnd_ + 1;
        if (next > n)
            break;
        start = next;
    }
    if (stack_.size() > 4096) { // do not keep a huge stack after a pathological search
        stack_.clear();
        stack_.shrink_to_fit();
    }
    return ok;
}

void PlanSearch(Program& p) {
    const auto& code = p.insts;
    std::size_t pc = 0;
    while (code[pc].op == Op::Open)
        ++pc;
    const Inst& f = code[pc];
    p.anchored = f.op == Op::Bol;
    if (f.op == Op::Lit)
        p.prefix = p.lits.substr(f.x, f.y);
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
            set.Add(static_cast<unsigned char>(p.lits[in.x]));
            break;
        case Op::LitI: {
            auto c = static_cast<unsigned char>(p.lits[in.x]);
            set.Add(c);
            if (c >= 'a' && c <= 'z')
                set.Add(static_cast<unsigned char>(c - 32));
            break;
        }
        case Op::Class:
            set.AddSet(p.sets[in.x]);
            break;
        case Op::Rep:
            if (in.any)
                all = true;
            else
                set.AddSet(p.sets[in.x]);
            if (in.min == 0)
                work.push_back(at + 1);
            break;
        case Op::Split:
            work.push_back(in.y);
            work.push_back(in.x);
            break;
        case Op::Jmp:
            work.push_back(in.x);
            break;
        case Op::CntTest:
            work.push_back(in.x);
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
}

// ---------------------------------------------------------------------------------------------
// ProgramCache

struct ProgramCache::Impl {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<const Program>> map;
    std::deque<std::string> order; // oldest first
};

ProgramCache::ProgramCache() : impl_(std::make_unique<Impl>()) {}
ProgramCache::~ProgramCache() = default;

std::shared_ptr<const Program> ProgramCache::Get(std::string_view pattern) {
    std::string key(pattern);
    {
        std::lock_guard lock(impl_->mutex);
        auto it = impl_->map.find(key);
        if (it != impl_->map.end())
            return it->second;
    }
    auto program = Compile(pattern); // throws; failures are not cached
    std::lock_guard lock(impl_->mutex);
    auto [it, inserted] = impl_->map.emplace(key, program);
    if (inserted) {
        impl_->order.push_back(key);
        while (impl_->order.size() > kMaxEntries) {
            impl_->map.erase(impl_->order.front());
            impl_->order.pop_front();
        }
    }
    return it->second;
}

// ---------------------------------------------------------------------------------------------
// Matcher

namespace {
const char* const kExecEmpty = "TRegExpr(exec): Not Assigned Expression Property";
}

struct Matcher::Impl {
    ProgramCache* cache = nullptr;
    std::string expression;
    std::shared_ptr<const Program> program;
    Vm vm;
    std::size_t caps[kSlots];
    std::string_view subject;

    Impl() { Clear(); }
    void Clear() { std::fill(std::begin(caps), std::end(caps), kNpos); }
    const Program& Prog() {
        if (expression.empty())
            throw Error(kExecEmpty);
        if (!program)
            program = cache ? cache->Get(expression) : Compile(expression);
        return *program;
    }
    void Keep(const Program& prog) {
        const int slots = 2 * (prog.groups + 1);
        std::copy(vm.caps, vm.caps + slots, caps);
        std::fill(caps + slots, caps + kSlots, kNpos);
    }
    void AppendSubstitute(std::string& out, std::string_view tmpl) const;
    std::string_view Group(long n) const {
        if (n < 0 || n > kMaxGroups || caps[2 * n] == kNpos)
            return {};
        return subject.substr(caps[2 * n], caps[2 * n + 1] - caps[2 * n]);
    }
};

Matcher::Matcher(ProgramCache* cache) : impl_(std::make_unique<Impl>()) {
    impl_->cache = cache;
}
Matcher::~Matcher() = default;

void Matcher::SetExpression(std::string_view pattern) {
    if (pattern == impl_->expression && impl_->program)
        return;
    impl_->expression.assign(pattern);
    impl_->program.reset();
}

const std::string& Matcher::Expression() const {
    return impl_->expression;
}

bool Matcher::Exec(std::string_view subject) {
    impl_->Clear();
    impl_->subject = subject;
    const Program& prog = impl_->Prog();
    if (!impl_->vm.Search(prog, subject, 0))
        return false;
    impl_->Keep(prog);
    return true;
}

std::string_view Matcher::Match(int n) const {
    return impl_->Group(n);
}

std::ptrdiff_t Matcher::MatchPos(int n) const {
    if (n < 0 || n > kMaxGroups || impl_->caps[2 * n] == kNpos)
        return -1;
    return static_cast<std::ptrdiff_t>(impl_->caps[2 * n]);
}

std::ptrdiff_t Matcher::MatchLen(int n) const {
    if (n < 0 || n > kMaxGroups || impl_->caps[2 * n] == kNpos)
        return 0;
    return static_cast<std::ptrdiff_t>(impl_->caps[2 * n + 1] - impl_->caps[2 * n]);
}

int Matcher::SubExprCount() {
    return impl_->Prog().groups;
}

void Matcher::Impl::AppendSubstitute(std::string& out, std::string_view t) const {
    const std::size_t n = t.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = t[i];
        if (c == '\\') {
            if (i + 1 < n) {
                out += t[i + 1];
                i += 2;
            } else {
                out += '\\';
                ++i;
            }
            continue;
        }
        if (c != '$' || i + 1 >= n) {
            out += c;
            ++i;
            continue;
        }
        const char d = t[i + 1];
        if (d >= '0' && d <= '9') {
            long g = 0;
            std::size_t j = i + 1;
            while (j < n && t[j] >= '0' && t[j] <= '9') {
                if (g <= kMaxGroups) // anything above 14 is empty; stop growing
                    g = g * 10 + (t[j] - '0');
                ++j;
            }
            out += Group(g);
            i = j;
            continue;
        }
        if (d == '&') {
            out += Group(0);
            i += 2;
            continue;
        }
        if (d == '{') {
            std::size_t j = i + 2;
            if (j + 1 < n && t[j] == '&' && t[j + 1] == '}') {
                out += Group(0);
                i = j + 2;
                continue;
            }
            long g = 0;
            std::size_t k = j;
            while (k < n && t[k] >= '0' && t[k] <= '9') {
                if (g <= kMaxGroups)
                    g = g * 10 + (t[k] - '0');
                ++k;
            }
            if (k > j && k < n && t[k] == '}') {
                out += Group(g);
                i = k + 1;
                continue;
            }
        }
        out += '$'; // begins no reference: stands for itself
        ++i;
    }
}

std::string Matcher::Substitute(std::string_view tmpl) const {
    std::string out;
    out.reserve(tmpl.size());
    impl_->AppendSubstitute(out, tmpl);
    return out;
}

std::string Matcher::Replace(std::string_view subject, std::string_view replacement, bool useSubstitution) {
    impl_->Clear();
    impl_->subject = subject;
    const Program& prog = impl_->Prog();
    Vm& vm = impl_->vm;
    const std::size_t n = subject.size();
    std::size_t pos = 0;
    if (!vm.Search(prog, subject, 0))
        return std::string(subject);
    std::string out;
    out.reserve(n);
    do {
        impl_->Keep(prog);
        const std::size_t ms = vm.caps[0], me = vm.caps[1];
        out.append(subject.data() + pos, ms - pos);
        if (useSubstitution)
            impl_->AppendSubstitute(out, replacement);
        else
            out.append(replacement);
        if (me == ms) {
            if (ms < n)
                out += subject[ms];
            pos = ms + 1;
        } else {
            pos = me;
        }
    } while (pos <= n && vm.Search(prog, subject, pos));
    if (pos < n)
        out.append(subject.data() + pos, n - pos);
    return out;
}

bool Test(std::string_view pattern, std::string_view subject, ProgramCache* cache) {
    auto program = cache ? cache->Get(pattern) : Compile(pattern);
    thread_local Vm vm;
    return vm.Search(*program, subject, 0);
}

std::string ReplaceAll(std::string_view pattern, std::string_view subject, std::string_view replacement,
                       bool useSubstitution, ProgramCache* cache) {
    Matcher m(cache);
    m.SetExpression(pattern);
    return m.Replace(subject, replacement, useSubstitution);
}

} // namespace tw::pattern
