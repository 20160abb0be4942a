#pragma once
// Internal to pattern/: the compiled form of a pattern (what Compile() builds and the matcher runs).
// Not part of the public API; tests and the fuzzer may look at it.
#include "pattern/Pattern.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tw::pattern {

// The compile limits. Past kMaxNodes the compiler raises "Regexp Too Big".
constexpr std::size_t kMaxNodes = 32768;         // syntax nodes of one pattern (atoms, groups, quantifiers...)
constexpr std::uint32_t kMaxBraceDigits = 8;     // "{n,m}": n and m have at most 8 digits
constexpr std::uint32_t kInfinite = 0xFFFFFFFFu; // the max of "*", "+", "{n,}"

// The run-time limit: the backtracking stack holds at most this many bytes. A search that needs
// more throws tw::Error(kStackLimitMessage) instead of answering wrongly or exhausting memory.
constexpr std::size_t kMaxBacktrackBytes = std::size_t{256} << 20; // 256 MiB
inline constexpr const char* kStackLimitMessage = "TRegExpr(exec): Backtracking Stack Limit Exceeded";
// The work limit (backtracking steps: each time the search goes back to an earlier choice). A
// pattern without back-references needs none as long as the memo of failed states (Memo.cpp)
// bounds its work by text length times pattern size. A pattern with back-references cannot use the
// memo (a back-reference sees where a group began), so one search of it may take at most
// kStepBudget steps, about a second of work on today's machines and far more than any search of a
// site profile's patterns takes: a listing block or a page needs a few steps per byte. A pattern
// whose memo cannot be numbered for the text (nested counted repeats with huge counts) has the
// same budget, counted in steps plus bytes scanned by repeats. Past it the search throws
// tw::Error(kStepLimitMessage), which ends a run like any pattern error.
constexpr std::uint64_t kStepBudget = 50'000'000;
inline constexpr const char* kStepLimitMessage = "TRegExpr(exec): Backtracking Step Limit Exceeded";
// A lower limit for every search on the calling thread, with or without back-references (~0 =
// none, the default); the fuzzer sets one to keep its runs short.
void SetStepLimitForThisThread(std::uint64_t limit);
// How searches on the calling thread use the memo of failed states: Auto (switched on once a search
// has worked a few times its text's length), Always (from the first step) or Never. Only tests and
// the fuzzer change it, to compare the memo with plain backtracking.
enum class MemoMode { Auto, Always, Never };
void SetMemoModeForThisThread(MemoMode mode);

// "TRegExpr(comp): <reason> (pos <offset>)"
std::string CompileErrorMessage(std::string_view reason, std::size_t pos);

// A set of bytes, 256 bits.
struct ByteSet {
    std::array<std::uint64_t, 4> w{};
    bool Has(unsigned char c) const { return (w[c >> 6] >> (c & 63)) & 1u; }
    void Add(unsigned char c) { w[c >> 6] |= std::uint64_t{1} << (c & 63); }
    void AddRange(unsigned lo, unsigned hi) {
        for (unsigned c = lo; c <= hi; ++c)
            Add(static_cast<unsigned char>(c));
    }
    void AddSet(const ByteSet& o) {
        for (int i = 0; i < 4; ++i)
            w[i] |= o.w[i];
    }
    void Invert() {
        for (auto& x : w)
            x = ~x;
    }
    int Count() const {
        int n = 0;
        for (auto x : w)
            n += __builtin_popcountll(x);
        return n;
    }
    bool operator==(const ByteSet&) const = default;
};

enum class Op : std::uint8_t {
    Match,    // success: group 0 ends here
    Byte,     // one byte equal to 'byte'
    Lit,      // 'len' bytes at lits[lit], exact
    LitI,     // 'len' bytes at lits[lit] (stored folded), ASCII letters case-insensitive
    Any,      // any byte (s on)
    Class,    // a byte in sets[set] (also "." with s off, \d, case-insensitive single letters...)
    Bol,      // start of text ("^" with m off, "\A")
    Eol,      // end of text ("$" with m off, "\Z")
    BolM,     // "^" with m on: start of text or behind a line break
    EolM,     // "$" with m on: end of text or before a line break
    WordB,    // "\b"
    NotWordB, // "\B"
    Open,     // group 'group' starts here (pending until Close)
    Close,    // group 'group' ends here: commits (pending start, here)
    Split,    // try 'target' first; on failure resume at 'orElse' (same position)
    Jmp,      // continue at 'target'
    Rep,      // a single-byte item (sets[set], or any byte when 'any') min..max times; 'group' >= 0 means
              // the item was a group, which then holds the last byte taken
    CntInit,  // counter 'counter' := 0
    CntTest,  // counted loop head: counter 'counter' against min/max; 'target' is the loop exit
    CntInc,   // counter 'counter' += 1 (saturating at min when max is infinite), back to 'target' (the head)
    Backref,  // the text of group 'group' again; 'icase' compares ASCII letters case-insensitively
};

struct Inst {
    Op op = Op::Match;
    bool greedy = true;
    bool any = false;     // Rep: the item is "any byte"
    bool hasNext = false; // Rep: the instruction after it (saves skipped) needs byte 'next' first
    bool icase = false;   // Backref
    unsigned char byte = 0;
    unsigned char next = 0;
    std::int32_t group = -1;        // Open, Close, Backref; Rep: the group the item was, or -1
    std::uint32_t counter = 0;      // CntInit, CntTest, CntInc: the loop's counter slot
    std::uint32_t target = 0;       // Split: the way tried first; Jmp: where to go; CntTest: the loop exit;
                                    // CntInc: the loop head
    std::uint32_t orElse = 0;       // Split: the way tried when the first one fails
    std::uint32_t lit = 0;          // Lit, LitI: offset of the text in Program::lits
    std::uint32_t len = 0;          // Lit, LitI: its length
    std::uint32_t set = 0;          // Class, Rep: index in Program::sets
    std::uint32_t min = 0, max = 0; // Rep, CntTest, CntInc: the repeat's bounds
};

// Where the memo of failed states (Memo.cpp) keeps an instruction's states.
struct MemoPoint {
    bool visit = false;            // the machine checks the state each time it reaches the instruction
    std::uint32_t firstStride = 0; // memoStrides[firstStride, firstStride + strides): the counters
    std::uint32_t strides = 0;     // that choose among its rows
    std::uint64_t base = 0;        // its first row
};
struct MemoStride {
    std::uint32_t counter;
    std::uint64_t stride;
};

class Program {
public:
    std::string source;
    std::vector<Inst> insts;
    std::string lits;
    std::vector<ByteSet> sets;
    int groups = 0;   // capturing groups, 0..14
    int counters = 0; // counter slots of counted loops
    bool hasBackrefs = false;

    // Search plan, derived from the program (SearchPlan.cpp).
    bool anchored = false;    // every match starts at 0
    bool pureLiteral = false; // the whole pattern is the exact text 'prefix', no groups
    std::string prefix;       // an exact literal every match starts with (may be empty)
    ByteSet first;            // the bytes a match can start with (when !firstAll)
    bool firstAll = true;     // a match may start with any byte, or be empty
    int firstCount = 256;
    unsigned char first1 = 0, first2 = 0; // the bytes of 'first' when it holds one or two
    int leadRep = -1;                     // a greedy unbounded Rep every attempt starts with (no backrefs)

    // Memo plan (Memo.cpp): per instruction; unbounded Reps have a row of loop states.
    std::vector<MemoPoint> memo;
    std::vector<MemoStride> memoStrides;
    std::uint64_t memoRows = 0; // rows in all
    bool memoOk = false;        // no back-references, and the rows could be numbered
};

// Builds the search plan fields of 'program' (SearchPlan.cpp).
void PlanSearch(Program& program);

} // namespace tw::pattern
