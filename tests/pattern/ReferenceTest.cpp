// Cross-check against a small, obviously-correct reference matcher: random small patterns over
// the letters a, b, c are built as syntax trees, written out in the dialect, compiled by the engine
// and matched on random short texts; both must agree on the match and on every group. The
// reference is a plain recursive backtracker with continuations (fine for texts of a few bytes).
#include "PatternTestUtil.hpp"
#include "pattern/Program.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>

namespace tw::pattern::test {
namespace {

// One syntax tree node; the kind decides which fields count. Lit uses c, Cls uses cls and negated,
// Group and Backref use group, and Rep uses min, max, greedy and quant. Group and Rep have exactly
// one kid, while Cat and Alt take a list, where an empty Cat matches the empty text.
struct RNode {
    enum Kind { Lit, Any, Cls, Bol, Eol, WordB, NotWordB, Group, Cat, Alt, Rep, Backref } kind = Lit;
    char c = 'a';
    std::string cls; // the class's letters
    bool negated = false;
    int group = 0;
    std::vector<RNode> kids;
    int min = 0, max = 0; // max -1: unbounded
    bool greedy = true;
    std::string quant; // how the quantifier is written
};

using Caps = std::array<long, 30>;
using Cont = std::function<bool(std::size_t, Caps&)>;

// Matches by passing continuations: each node consumes its part at pos and calls k with the new
// position to match whatever follows it. A false from k means that the rest failed, so the node
// tries its next choice; the first true ends the whole search. The order in which choices are
// tried therefore decides which match wins.
struct Reference {
    std::string s;
    bool icase = false;

    static char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
    // The cast is needed because std::isalnum is undefined for negative values, which a plain char
    // can hold.
    static bool Word(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
    bool Eq(char a, char b) const { return icase ? Fold(a) == Fold(b) : a == b; }

    bool M(const RNode& n, std::size_t pos, Caps& caps, const Cont& k) const {
        switch (n.kind) {
        case RNode::Lit:
            return pos < s.size() && Eq(s[pos], n.c) && k(pos + 1, caps);
        case RNode::Any:
            return pos < s.size() && k(pos + 1, caps);
        case RNode::Cls: {
            if (pos >= s.size())
                return false;
            bool in = false;
            for (char c : n.cls)
                in = in || Eq(s[pos], c);
            // A negated class consumes a character exactly when no letter matched: for [^ab] on
            // 'c', in is false and negated is true, so they differ. At the end of the text it
            // fails as well, since it still needs a character.
            return in != n.negated && k(pos + 1, caps);
        }
        case RNode::Bol:
            return pos == 0 && k(pos, caps);
        case RNode::Eol:
            return pos == s.size() && k(pos, caps);
        case RNode::WordB:
        case RNode::NotWordB: {
            // Places outside the text count as non-word, so a boundary holds at the start of "abc"
            // but not anywhere in an empty text.
            bool a = pos > 0 && Word(s[pos - 1]), b = pos < s.size() && Word(s[pos]);
            return ((a != b) == (n.kind == RNode::WordB)) && k(pos, caps);
        }
        case RNode::Group: {
            const int g = n.group;
            // The group is recorded only once its body has matched, just before the rest is tried.
            // A back-reference inside the group's own body thus sees the value of an earlier
            // repetition, or none.
            return M(n.kids[0], pos, caps, [&, g, pos](std::size_t p, Caps& c) {
                long o0 = c[2 * g], o1 = c[2 * g + 1];
                c[2 * g] = static_cast<long>(pos);
                c[2 * g + 1] = static_cast<long>(p);
                if (k(p, c))
                    return true;
                // Put the earlier values back before backtracking, so that a failed repetition
                // leaves the group as the previous one set it.
                c[2 * g] = o0;
                c[2 * g + 1] = o1;
                return false;
            });
        }
        case RNode::Cat:
            return CatFrom(n, 0, pos, caps, k);
        case RNode::Alt:
            for (const auto& kid : n.kids)
                if (M(kid, pos, caps, k))
                    return true;
            return false;
        case RNode::Rep:
            return RepFrom(n, 0, pos, caps, k);
        case RNode::Backref: {
            const int g = n.group;
            // A reference to a group without a value fails; it does not match empty text. The
            // bound comes first because Caps holds 30 numbers, a start and an end for groups 0 to
            // 14.
            if (g > 14 || caps[2 * g] < 0)
                return false;
            std::size_t b = static_cast<std::size_t>(caps[2 * g]), len = static_cast<std::size_t>(caps[2 * g + 1]) - b;
            // The subtraction cannot wrap, because pos never passes the end of the text. Comparing
            // lengths first also keeps the loop below inside it.
            if (s.size() - pos < len)
                return false;
            for (std::size_t i = 0; i < len; ++i)
                if (!Eq(s[b + i], s[pos + i]))
                    return false;
            return k(pos + len, caps);
        }
        }
        return false;
    }
    bool CatFrom(const RNode& n, std::size_t i, std::size_t pos, Caps& caps, const Cont& k) const {
        if (i == n.kids.size())
            return k(pos, caps);
        return M(n.kids[i], pos, caps, [&, i](std::size_t p, Caps& c) { return CatFrom(n, i + 1, p, c, k); });
    }
    // Runs the operand until min is reached, then chooses between another round and the rest.
    // There is no guard against a round that consumes nothing, so an unbounded repeat of an
    // operand that can be empty would recurse without end; the tests skip such patterns through
    // expectEmptyOperandError.
    bool RepFrom(const RNode& n, int count, std::size_t pos, Caps& caps, const Cont& k) const {
        auto more = [&]() {
            return M(n.kids[0], pos, caps,
                     [&, count](std::size_t p, Caps& c) { return RepFrom(n, count + 1, p, c, k); });
        };
        if (count < n.min)
            return more();
        const bool can = n.max < 0 || count < n.max;
        // Greedy and lazy differ only in which side is tried first. Both reach the same set of
        // matches, but the first success is the one reported.
        if (n.greedy)
            return (can && more()) || k(pos, caps);
        return k(pos, caps) || (can && more());
    }

    // First match: groups as "pos,len" like Groups() in PatternTestUtil.hpp.
    std::string First(const RNode& root, int groups) const {
        // The start may equal the size, so that patterns such as "$" can match at the very end and
        // an empty text gets one attempt.
        for (std::size_t start = 0; start <= s.size(); ++start) {
            Caps caps;
            caps.fill(-1);
            Caps found;
            // The last continuation accepts every end position, so the first path to arrive is the
            // answer. It fills in entry 0 itself, since no Group node carries that number.
            if (M(root, start, caps, [&](std::size_t p, Caps& c) {
                    found = c;
                    found[0] = static_cast<long>(start);
                    found[1] = static_cast<long>(p);
                    return true;
                })) {
                std::string out;
                for (int g = 0; g <= groups; ++g) {
                    if (g)
                        out += ' ';
                    if (found[2 * g] < 0)
                        out += "-1,0";
                    else
                        out += std::to_string(found[2 * g]) + "," + std::to_string(found[2 * g + 1] - found[2 * g]);
                }
                return out;
            }
        }
        return "none";
    }
};

// Builds random trees and writes them out; tracks group numbers and what can be empty.
struct Generator {
    // Must stay the first member: the tests seed it by position with
    // Generator{std::mt19937(seed)}.
    std::mt19937 rng;
    int groups = 0;
    // Indexed by group number, with entry 0 unused; Atom creates at most 14 groups.
    std::array<bool, 15> closed{}, width{};
    // Set by Write, not while the tree is built, so it means something only after Write has run.
    bool expectEmptyOperandError = false;

    // Gives 0 to n-1 for a positive n. The plain remainder keeps patterns the same on every
    // standard library, as the output of mt19937 is fixed by the standard and that of the
    // distributions is not.
    int R(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

    RNode Atom(int depth) {
        RNode n;
        // At depth 0 the value stays below 8, which rules out groups and so ends the recursion.
        // Above that, 8 to 11 out of 12 open a group, one atom in three.
        int r = R(depth > 0 ? 12 : 8);
        if (r < 3) {
            n.kind = RNode::Lit;
            n.c = "abc"[R(3)];
        } else if (r == 3) {
            n.kind = RNode::Any;
        } else if (r == 4) {
            n.kind = RNode::Cls;
            n.cls = R(2) ? "ab" : "bc";
            n.negated = R(3) == 0;
        } else if (r == 5) {
            n.kind = R(2) ? RNode::WordB : (R(2) ? RNode::Bol : RNode::Eol);
        } else if (r == 6) {
            n.kind = RNode::Backref;
            // The group may come later, be still open or not exist at all; those cases are wanted,
            // as both matchers must treat them alike.
            n.group = 1 + R(3);
        } else if (r == 7) {
            n.kind = RNode::Lit;
            n.c = 'a';
        } else {
            // The compiler rejects a fifteenth group, so from there on a literal takes its place.
            if (groups < 14) {
                n.kind = RNode::Group;
                // The number is taken before the body is built, so an outer group is numbered
                // ahead of those inside it, in the order of the opening parentheses.
                n.group = ++groups;
                n.kids.push_back(Region(depth - 1));
            } else {
                n.kind = RNode::Lit;
                n.c = 'b';
            }
        }
        return n;
    }
    RNode Piece(int depth) {
        RNode a = Atom(depth);
        if (R(3) != 0)
            return a;
        RNode rep;
        rep.kind = RNode::Rep;
        static const struct {
            const char* text;
            int min, max;
        } quants[] = {{"*", 0, -1},    {"+", 1, -1},    {"?", 0, 1},     {"{2}", 2, 2},
                      {"{0,2}", 0, 2}, {"{1,}", 1, -1}, {"{2,3}", 2, 3}, {"{0}", 0, 0}};
        const auto& q = quants[R(8)];
        rep.quant = q.text;
        rep.min = q.min;
        rep.max = q.max;
        rep.greedy = R(3) != 0;
        // The extra "?" makes any of the quantifiers lazy, including the counted ones, as in
        // "{2,3}?".
        if (!rep.greedy)
            rep.quant += "?";
        rep.kids.push_back(a);
        return rep;
    }
    RNode Branch(int depth) {
        RNode cat;
        cat.kind = RNode::Cat;
        // Zero to three pieces, so empty branches and empty groups turn up too.
        int len = R(4);
        for (int i = 0; i < len; ++i)
            cat.kids.push_back(Piece(depth));
        return cat;
    }
    RNode Region(int depth) {
        RNode alt;
        alt.kind = RNode::Alt;
        // Two times out of three there is a single branch, otherwise two or three.
        int n = 1 + (R(3) == 0 ? 1 + R(2) : 0);
        for (int i = 0; i < n; ++i)
            alt.kids.push_back(Branch(depth));
        return alt;
    }

    // Writes the tree; computes width in the order the compiler sees it.
    std::string Write(const RNode& n, bool& w) {
        switch (n.kind) {
        case RNode::Lit:
            w = true;
            return std::string(1, n.c);
        case RNode::Any:
            w = true;
            return ".";
        case RNode::Cls:
            w = true;
            return std::string("[") + (n.negated ? "^" : "") + n.cls + "]";
        case RNode::Bol:
            w = false;
            return "^";
        case RNode::Eol:
            w = false;
            return "$";
        case RNode::WordB:
            w = false;
            return "\\b";
        case RNode::NotWordB:
            w = false;
            return "\\B";
        case RNode::Backref:
            // Until its group has been written to the end, a reference counts as possibly empty,
            // so "\1*" is expected to be refused. This depends on Write visiting the tree from
            // left to right.
            w = closed[n.group] && width[n.group];
            return "\\" + std::to_string(n.group);
        case RNode::Group: {
            bool cw = false;
            std::string t = "(" + Write(n.kids[0], cw) + ")";
            closed[n.group] = true;
            width[n.group] = cw;
            w = cw;
            return t;
        }
        case RNode::Cat: {
            std::string t;
            // A sequence has width as soon as one part has it, so w starts false and is or-ed. An
            // alternation below needs width in every branch and starts true: "ab" cannot be empty,
            // "(a|)" can.
            w = false;
            for (const auto& k : n.kids) {
                bool kw = false;
                t += Write(k, kw);
                w = w || kw;
            }
            return t;
        }
        case RNode::Alt: {
            std::string t;
            w = true;
            for (std::size_t i = 0; i < n.kids.size(); ++i) {
                bool kw = false;
                if (i)
                    t += "|";
                t += Write(n.kids[i], kw);
                w = w && kw;
            }
            return t;
        }
        case RNode::Rep: {
            bool cw = false;
            std::string t = Write(n.kids[0], cw);
            // Only "?" may follow an operand that can be empty. The counted forms may not, even
            // those with a small upper bound such as "{0,2}".
            if (!cw && n.quant[0] != '?')
                expectEmptyOperandError = true;
            // A repeat has width only if at least one round is required: "a{2}" has it, "a*" and
            // "a{0}" do not.
            w = n.min > 0 && cw;
            return t + n.quant;
        }
        }
        return "";
    }
};

// A random text of fewer than 'lengths' characters over the letters the patterns use ("abc " and,
// for patterns without case, "AB" too).
std::string RandomText(std::mt19937& rng, unsigned lengths, bool icase) {
    const int len = static_cast<int>(rng() % lengths);
    const char* alphabet = icase ? "abcAB " : "abc ";
    // Must equal the number of characters in the chosen alphabet. The space is the only non-word
    // character there, which gives word boundaries places inside the text.
    const unsigned size = icase ? 6 : 4;
    std::string text;
    for (int i = 0; i < len; ++i)
        text += alphabet[rng() % size];
    return text;
}

TEST(Reference, RandomPatternsAgree) {
    // Texts come from their own generator with a fixed seed, so a failing pair comes back on the
    // next run.
    std::mt19937 textRng(7);
    int compared = 0, rejected = 0, matched = 0;
    for (unsigned seed = 1; seed <= 10000; ++seed) {
        Generator gen{std::mt19937(seed)};
        const bool icase = seed % 5 == 0;
        RNode root = gen.Region(3);
        bool w = false;
        std::string pattern = (icase ? "(?i)" : "") + gen.Write(root, w);
        // An empty tree writes no pattern, and compiling "" raises the empty-expression error
        // instead of giving something to compare.
        if (pattern.empty() || pattern == "(?i)")
            continue;
        std::string error = CompileError(pattern);
        // The generator's own width rules predict the refusal. Only the reason is looked for,
        // since the offset is not worked out here. Patterns without the flag must all compile.
        if (gen.expectEmptyOperandError) {
            EXPECT_NE(error.find("*+ Operand Could Be Empty"), std::string::npos) << pattern << " -> " << error;
            ++rejected;
            continue;
        }
        ASSERT_EQ(error, "") << pattern;
        // With this environment variable set, the pattern of every 200th seed is printed, to see
        // what the generator produces.
        if (std::getenv("TW_SHOW_PATTERNS") && seed % 200 == 0)
            std::printf("%s\n", pattern.c_str());
        Reference ref;
        ref.icase = icase;
        for (int t = 0; t < 12; ++t) {
            const std::string text = RandomText(textRng, 8, icase);
            ref.s = text;
            std::string want = ref.First(root, gen.groups);
            EXPECT_EQ(Groups(pattern, text), want) << "pattern " << pattern << " text '" << text << "'";
            ++compared;
            matched += want != "none";
        }
    }
    std::printf("compared %d, rejected %d, matched %d\n", compared, rejected, matched);
    // These floors guard the test itself: a change to the generator that skipped most patterns, or
    // made nearly all of them fail to match, would otherwise still pass.
    EXPECT_GT(compared, 50000);
    EXPECT_GT(rejected, 250);
    EXPECT_GT(matched, compared / 4);
}

// The same comparison with the memo of failed states on from the first step of every search
// (ordinary searches never switch it on): same match, same groups.
TEST(Reference, RandomPatternsAgreeWithTheMemoOn) {
    // The mode holds for this thread and not just for this test, so it is set back to Auto at the
    // end; later tests on the same thread would otherwise run with the memo forced on.
    SetMemoModeForThisThread(MemoMode::Always);
    std::mt19937 textRng(11);
    int compared = 0;
    for (unsigned seed = 1; seed <= 10000; ++seed) {
        Generator gen{std::mt19937(seed)};
        const bool icase = seed % 5 == 0;
        RNode root = gen.Region(3);
        bool w = false;
        std::string pattern = (icase ? "(?i)" : "") + gen.Write(root, w);
        // The seeds give the same patterns as the test above, which already checks the compile
        // errors, so refused ones are just skipped. The texts differ: another seed, and up to nine
        // characters instead of seven.
        if (pattern.empty() || pattern == "(?i)" || gen.expectEmptyOperandError)
            continue;
        Reference ref;
        ref.icase = icase;
        for (int t = 0; t < 12; ++t) {
            const std::string text = RandomText(textRng, 10, icase);
            ref.s = text;
            EXPECT_EQ(Groups(pattern, text), ref.First(root, gen.groups))
                << "pattern " << pattern << " text '" << text << "'";
            ++compared;
        }
    }
    SetMemoModeForThisThread(MemoMode::Auto);
    EXPECT_GT(compared, 50000);
}

} // namespace
} // namespace tw::pattern::test
