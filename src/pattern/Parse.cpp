// The pattern parser: pattern text -> syntax tree (Syntax.hpp), with the dialect's error messages.
//
// Errors are raised where they arise, with "pos" = the offset the parser was reading when it gave
// up: the offending byte when the error is about a byte it read, the pattern's length when the
// pattern ended too early. The offsets of every reason are pinned in tests/pattern/CompileTest.cpp:
//   "Regexp Too Big"                  more than kMaxNodes syntax nodes: start of the element that overflows
//   "ParseReg Too Many ()"            the "(" of the 15th group
//   "ParseReg Unmatched ()"           a ")" without "(": that ")"; a "(" never closed: pattern length
//   "ParseReg Junk On End"            (guard) top-level parse stopped early on anything but ")"
//   "*+ Operand Could Be Empty"       "*", "+" or "{...}" on an operand that can match empty: the quantifier
//   "Nested *?+"                      a quantifier right behind a quantifier (and its lazy "?"): the second one
//   "Bad Hex Digit"                   non-hex where a hex digit must be: that byte (pattern length at the end)
//   "Invalid [] Range"                a range backwards (except r's E0-DF) or ending in \d-like: start of its end
//   "Parse Atom Trailing \"           "\" as the last byte outside a class: pattern length
//   "No Hex Code After \x"            "\x" at the end, "\x" + non-hex, "\x{}" or "\x{" at the end: that byte / length
//   "Hex Code After \x Is Too Big"    "\x{...}" above FF: the digit that makes it so
//   "Unmatched []"                    a class never closed: pattern length
//   "?+*{ Follows Nothing"            a quantifier with no atom before it: the quantifier
//   "Trailing \"                      "\" as the last byte inside a class: pattern length
//   "BRACES Argument Too Big"         a brace number of more than 8 digits: its 9th digit
//   "BRACE Min Param Greater then Max" "{n,m}" with n > m: the first digit of m
//   "Unclosed (?#Comment)"            "(?#" without ")": pattern length
//   "Urecognized Modifier"            "(?" + anything else than i r s g m x, one "-", ")": that byte / length
//   "Null Argument", "Internal Urp", "RarseAtom Internal Disaster": internal guards that no input reaches
//   (the API has no null pattern; an empty pattern raises the exec error instead).
//
// Where the dialect leaves room, it chooses (each pinned in tests/pattern/VmTest.cpp):
// - "*", "+" and every "{...}" need an operand that cannot match empty ("?" may take any); so every
//   round of a loop takes at least one byte and no loop can spin in place.
// - A back-reference to a group that has not taken part fails (it does not match the empty text);
//   it can match empty only when its group can, so "(a)\1*" is fine and "(a*)\1*" is not.
// - Inside a repeated group a back-reference sees the group's previous round.
// - A group inside a loop keeps its text from an earlier round when a later round skips it.
// - g off makes every quantifier lazy, with or without the "?" behind it.
// - x on: blanks (space, tab, LF, CR, FF) outside classes are ignored, and "#" starts a comment up
//   to the end of the line; "\ " and "\#" stay literal; classes are unaffected.
// - m on: "^" matches after LF, after CR, and after CR LF (not between CR and LF); "$" before each.
// - Modifier letters are lower case; "(?-)" is accepted and changes nothing; a second "-" is an error.
// - r on: "[\xE0-\xDF]" takes C0..FF plus A8 and B8 (both runs of the Cyrillic letters, with their
//   extra letters); "\xHH" needs two hex digits.
// - "\b" inside a class is the letter b; "\A" and "\Z" ignore m.
#include "pattern/Syntax.hpp"
#include "text/Error.hpp"
#include "text/Text.hpp"

#include <array>
#include <cstring>

namespace tw::pattern {

std::string CompileErrorMessage(std::string_view reason, std::size_t pos) {
    std::string m = "TRegExpr(comp): ";
    m += reason;
    m += " (pos ";
    m += std::to_string(pos);
    m += ")";
    return m;
}

namespace {

bool IsAsciiLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

ByteSet DigitSet() {
    ByteSet s;
    s.AddRange('0', '9');
    return s;
}
ByteSet SpaceSet() {
    ByteSet s;
    for (unsigned char c : {' ', '\t', '\n', '\r', '\f'})
        s.Add(c);
    return s;
}
ByteSet WordSet() {
    ByteSet s;
    s.AddRange('a', 'z');
    s.AddRange('A', 'Z');
    s.AddRange('0', '9');
    s.Add('_');
    return s;
}
ByteSet Complement(ByteSet s) {
    s.Invert();
    return s;
}
// The set of an escape letter d D s S w W, or nullptr.
const ByteSet* ClassEscape(char c) {
    static const ByteSet d = DigitSet(), D = Complement(DigitSet()), s = SpaceSet(), S = Complement(SpaceSet()),
                         w = WordSet(), W = Complement(WordSet());
    switch (c) {
    case 'd':
        return &d;
    case 'D':
        return &D;
    case 's':
        return &s;
    case 'S':
        return &S;
    case 'w':
        return &w;
    case 'W':
        return &W;
    default:
        return nullptr;
    }
}
// The byte of a one-letter escape t n r f a e, or -1.
int ByteEscape(char c) {
    switch (c) {
    case 't':
        return '\t';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 'f':
        return '\f';
    case 'a':
        return 7;
    case 'e':
        return 27;
    default:
        return -1;
    }
}

struct Flags {
    bool i = false, s = true, g = true, m = false, x = false, r = true;
};

class Parser {
public:
    explicit Parser(std::string_view pattern) : pat_(pattern), n_(pattern.size()) {}

    SyntaxTree Run() {
        const int root = ParseRegion();
        if (p_ < n_) {
            if (pat_[p_] == ')')
                Fail("ParseReg Unmatched ()", p_);
            Fail("ParseReg Junk On End", p_);
        }
        SyntaxTree tree;
        tree.nodes = std::move(nodes_);
        tree.root = root;
        tree.groups = groups_;
        tree.hasBackrefs = hasBackrefs_;
        return tree;
    }

private:
    std::string_view pat_;
    std::size_t n_;
    std::size_t p_ = 0;
    Flags f_;
    std::vector<Node> nodes_;
    int groups_ = 0;
    bool hasBackrefs_ = false;
    std::array<bool, kMaxGroups + 1> groupClosed_{};
    std::array<bool, kMaxGroups + 1> groupWidth_{};

    [[noreturn]] void Fail(const char* reason, std::size_t pos) { throw Error(CompileErrorMessage(reason, pos)); }

    int NewNode(NK kind, std::size_t pos) {
        if (nodes_.size() >= kMaxNodes)
            Fail("Regexp Too Big", pos);
        Node node;
        node.kind = kind;
        nodes_.push_back(std::move(node));
        return static_cast<int>(nodes_.size() - 1);
    }
    // ---- parsing ----

    void SkipExtended() {
        if (!f_.x)
            return;
        while (p_ < n_) {
            char c = pat_[p_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
                ++p_;
            } else if (c == '#') {
                while (p_ < n_ && pat_[p_] != '\n' && pat_[p_] != '\r')
                    ++p_;
            } else {
                break;
            }
        }
    }

    // Alternatives up to ")" or the end.
    int ParseRegion() {
        std::size_t start = p_;
        std::vector<int> branches;
        branches.push_back(ParseBranch());
        while (p_ < n_ && pat_[p_] == '|') {
            ++p_;
            branches.push_back(ParseBranch());
        }
        if (branches.size() == 1)
            return branches[0];
        int alt = NewNode(NK::Alt, start);
        bool width = true;
        for (int b : branches)
            width = width && nodes_[b].width;
        nodes_[alt].width = width;
        nodes_[alt].kids = std::move(branches);
        return alt;
    }

    int ParseBranch() {
        int cat = NewNode(NK::Concat, p_);
        for (;;) {
            SkipExtended();
            if (p_ >= n_ || pat_[p_] == '|' || pat_[p_] == ')')
                break;
            ParsePiece(cat);
        }
        bool width = false;
        for (int k : nodes_[cat].kids)
            width = width || nodes_[k].width;
        nodes_[cat].width = width;
        return cat;
    }

    bool BraceShape(std::size_t q) const {
        if (q >= n_ || pat_[q] != '{')
            return false;
        std::size_t j = q + 1;
        std::size_t d = j;
        while (j < n_ && IsDigit(pat_[j]))
            ++j;
        if (j == d)
            return false;
        if (j < n_ && pat_[j] == ',') {
            ++j;
            while (j < n_ && IsDigit(pat_[j]))
                ++j;
        }
        return j < n_ && pat_[j] == '}';
    }

    bool AtQuantifier() const {
        if (p_ >= n_)
            return false;
        char c = pat_[p_];
        return c == '*' || c == '+' || c == '?' || (c == '{' && BraceShape(p_));
    }

    std::uint32_t ReadBraceNumber() {
        std::size_t start = p_;
        std::uint32_t v = 0;
        while (p_ < n_ && IsDigit(pat_[p_])) {
            if (p_ - start == kMaxBraceDigits)
                Fail("BRACES Argument Too Big", p_);
            v = v * 10 + static_cast<std::uint32_t>(pat_[p_] - '0');
            ++p_;
        }
        return v;
    }

    // Reads the quantifier 'q' at p_ ("*", "+", "?" or a brace) into its bounds.
    void ReadQuantifier(char q, std::uint32_t& min, std::uint32_t& max) {
        if (q == '*') {
            min = 0, max = kInfinite, ++p_;
        } else if (q == '+') {
            min = 1, max = kInfinite, ++p_;
        } else if (q == '?') {
            min = 0, max = 1, ++p_;
        } else {
            ++p_; // "{"
            min = ReadBraceNumber();
            max = min;
            if (pat_[p_] == ',') {
                ++p_;
                std::size_t maxPos = p_;
                if (IsDigit(pat_[p_])) {
                    max = ReadBraceNumber();
                    if (min > max)
                        Fail("BRACE Min Param Greater then Max", maxPos);
                } else {
                    max = kInfinite;
                }
            }
            ++p_; // "}"
        }
    }

    void ParsePiece(int cat) {
        std::size_t atomPos = p_;
        int atom = ParseAtom();
        SkipExtended();
        if (atom < 0) { // a comment or a modifier switch: nothing to repeat
            if (AtQuantifier())
                Fail("?+*{ Follows Nothing", p_);
            return;
        }
        if (!AtQuantifier()) {
            Append(cat, atom);
            return;
        }
        std::size_t qpos = p_;
        char q = pat_[p_];
        if (q != '?' && !nodes_[atom].width)
            Fail("*+ Operand Could Be Empty", qpos);
        std::uint32_t min = 0, max = 0;
        ReadQuantifier(q, min, max);
        bool lazy = false;
        if (p_ < n_ && pat_[p_] == '?') {
            lazy = true;
            ++p_;
        }
        SkipExtended();
        if (AtQuantifier())
            Fail("Nested *?+", p_);
        int rep = NewNode(NK::Repeat, atomPos);
        Node& r = nodes_[rep];
        r.min = min;
        r.max = max;
        r.greedy = f_.g && !lazy;
        r.width = min > 0 && nodes_[atom].width;
        r.kids = {atom};
        nodes_[cat].kids.push_back(rep);
    }

    // Adds 'atom' to the branch, merging a one-byte literal into a literal before it.
    void Append(int cat, int atom) {
        auto& kids = nodes_[cat].kids;
        Node& a = nodes_[atom];
        if (a.kind == NK::Lit && !kids.empty() && atom == static_cast<int>(nodes_.size()) - 1) {
            Node& prev = nodes_[kids.back()];
            if (prev.kind == NK::Lit) {
                const bool letters = prev.letters;
                unsigned char b = static_cast<unsigned char>(a.lit[0]);
                // A literal has one case mode for all its letters, and "(?i)" may switch between two
                // bytes: "a(?i)b" takes "aB" but not "AB". So a letter joins only a literal with the
                // same mode, or one without letters yet (whose mode then becomes the letter's);
                // any other byte compares the same in both modes and joins any literal.
                if (!IsAsciiLetter(b) || !letters || prev.icase == a.icase) {
                    if (IsAsciiLetter(b) && !letters)
                        prev.icase = a.icase;
                    prev.lit += a.lit;
                    prev.letters = prev.letters || IsAsciiLetter(b);
                    nodes_.pop_back(); // the atom was the last node made
                    return;
                }
            }
        }
        kids.push_back(atom);
    }

    int LiteralNode(unsigned char c, std::size_t pos) {
        int k = NewNode(NK::Lit, pos);
        nodes_[k].lit.assign(1, static_cast<char>(c));
        nodes_[k].icase = f_.i && IsAsciiLetter(c);
        nodes_[k].letters = IsAsciiLetter(c);
        nodes_[k].width = true;
        return k;
    }

    int ClassNode(ByteSet set, std::size_t pos) {
        int k = NewNode(NK::Class, pos);
        nodes_[k].set = set;
        nodes_[k].width = true;
        return k;
    }

    int AssertNode(Op op, std::size_t pos) {
        int k = NewNode(NK::Assert, pos);
        nodes_[k].assertOp = op;
        return k;
    }

    // Returns the node, or -1 for a comment or a modifier switch.
    int ParseAtom() {
        std::size_t pos = p_;
        unsigned char c = static_cast<unsigned char>(pat_[p_]);
        switch (c) {
        case '^':
            ++p_;
            return AssertNode(f_.m ? Op::BolM : Op::Bol, pos);
        case '$':
            ++p_;
            return AssertNode(f_.m ? Op::EolM : Op::Eol, pos);
        case '.': {
            ++p_;
            if (f_.s) {
                int k = NewNode(NK::Any, pos);
                nodes_[k].width = true;
                return k;
            }
            ByteSet s;
            s.Add('\n');
            s.Add('\r');
            s.Invert();
            return ClassNode(s, pos);
        }
        case '[':
            return ParseClass();
        case '(':
            if (p_ + 1 < n_ && pat_[p_ + 1] == '?') {
                if (p_ + 2 < n_ && pat_[p_ + 2] == '#') {
                    const void* close = std::memchr(pat_.data() + p_ + 3, ')', n_ - (p_ + 3));
                    if (!close)
                        Fail("Unclosed (?#Comment)", n_);
                    p_ = static_cast<std::size_t>(static_cast<const char*>(close) - pat_.data()) + 1;
                    return -1;
                }
                ParseModifiers();
                return -1;
            }
            return ParseGroup();
        case '*':
        case '+':
        case '?':
            Fail("?+*{ Follows Nothing", pos);
        case '{':
            if (BraceShape(p_))
                Fail("?+*{ Follows Nothing", pos);
            ++p_;
            return LiteralNode(c, pos);
        case '\\':
            return ParseEscape();
        case '|':
        case ')':
            Fail("RarseAtom Internal Disaster", pos); // the branch loop stops before these
        default:
            ++p_;
            return LiteralNode(c, pos);
        }
    }

    int ParseGroup() {
        std::size_t pos = p_;
        if (groups_ == kMaxGroups)
            Fail("ParseReg Too Many ()", pos);
        int g = ++groups_;
        ++p_;
        Flags saved = f_;
        int body = ParseRegion();
        f_ = saved;
        if (p_ >= n_ || pat_[p_] != ')')
            Fail("ParseReg Unmatched ()", p_);
        ++p_;
        groupClosed_[g] = true;
        groupWidth_[g] = nodes_[body].width;
        int k = NewNode(NK::Group, pos);
        nodes_[k].group = g;
        nodes_[k].width = nodes_[body].width;
        nodes_[k].kids = {body};
        return k;
    }

    void ParseModifiers() {
        std::size_t j = p_ + 2;
        Flags nf = f_;
        bool on = true;
        for (;; ++j) {
            if (j >= n_)
                Fail("Urecognized Modifier", n_);
            char c = pat_[j];
            if (c == ')') {
                if (j == p_ + 2)
                    Fail("Urecognized Modifier", j);
                break;
            }
            switch (c) {
            case '-':
                if (!on)
                    Fail("Urecognized Modifier", j);
                on = false;
                break;
            case 'i':
                nf.i = on;
                break;
            case 's':
                nf.s = on;
                break;
            case 'g':
                nf.g = on;
                break;
            case 'm':
                nf.m = on;
                break;
            case 'x':
                nf.x = on;
                break;
            case 'r':
                nf.r = on;
                break;
            default:
                Fail("Urecognized Modifier", j);
            }
        }
        f_ = nf;
        p_ = j + 1;
    }

    // p_ is behind "\x". Returns the byte.
    unsigned char ParseHex() {
        if (p_ >= n_)
            Fail("No Hex Code After \\x", n_);
        if (pat_[p_] == '{') {
            ++p_;
            if (p_ >= n_ || pat_[p_] == '}')
                Fail("No Hex Code After \\x", p_);
            unsigned v = 0;
            for (;;) {
                if (p_ >= n_)
                    Fail("Bad Hex Digit", n_);
                if (pat_[p_] == '}')
                    break;
                int h = HexDigitValue(pat_[p_]);
                if (h < 0)
                    Fail("Bad Hex Digit", p_);
                v = v * 16 + static_cast<unsigned>(h);
                if (v > 0xFF)
                    Fail("Hex Code After \\x Is Too Big", p_);
                ++p_;
            }
            ++p_;
            return static_cast<unsigned char>(v);
        }
        int h1 = HexDigitValue(pat_[p_]);
        if (h1 < 0)
            Fail("No Hex Code After \\x", p_);
        ++p_;
        if (p_ >= n_)
            Fail("Bad Hex Digit", n_);
        int h2 = HexDigitValue(pat_[p_]);
        if (h2 < 0)
            Fail("Bad Hex Digit", p_);
        ++p_;
        return static_cast<unsigned char>(h1 * 16 + h2);
    }

    int ParseEscape() {
        std::size_t pos = p_;
        if (p_ + 1 >= n_)
            Fail("Parse Atom Trailing \\", n_);
        char e = pat_[p_ + 1];
        p_ += 2;
        if (const ByteSet* s = ClassEscape(e))
            return ClassNode(*s, pos);
        int b = ByteEscape(e);
        if (b >= 0)
            return LiteralNode(static_cast<unsigned char>(b), pos);
        switch (e) {
        case 'b':
            return AssertNode(Op::WordB, pos);
        case 'B':
            return AssertNode(Op::NotWordB, pos);
        case 'A':
            return AssertNode(Op::Bol, pos);
        case 'Z':
            return AssertNode(Op::Eol, pos);
        case 'x':
            return LiteralNode(ParseHex(), pos);
        default:
            break;
        }
        if (e >= '1' && e <= '9') {
            int g = e - '0';
            int k = NewNode(NK::Backref, pos);
            nodes_[k].group = g;
            nodes_[k].icase = f_.i;
            // A back-reference matches only after its group took part; it has width when the group,
            // already closed here, has.
            nodes_[k].width = g <= kMaxGroups && groupClosed_[g] && groupWidth_[g];
            hasBackrefs_ = true;
            return k;
        }
        return LiteralNode(static_cast<unsigned char>(e), pos);
    }

    struct ClassItem {
        bool isSet = false;
        unsigned char byte = 0;
        ByteSet set;
    };

    ClassItem ReadClassItem() {
        ClassItem item;
        if (pat_[p_] != '\\') {
            item.byte = static_cast<unsigned char>(pat_[p_++]);
            return item;
        }
        if (p_ + 1 >= n_)
            Fail("Trailing \\", n_);
        char e = pat_[p_ + 1];
        p_ += 2;
        if (const ByteSet* s = ClassEscape(e)) {
            item.isSet = true;
            item.set = *s;
            return item;
        }
        int b = ByteEscape(e);
        if (b >= 0)
            item.byte = static_cast<unsigned char>(b);
        else if (e == 'x')
            item.byte = ParseHex();
        else
            item.byte = static_cast<unsigned char>(e);
        return item;
    }

    // p_ is behind the "-" of a range that begins with 'lo'; adds the range to 'set'.
    void ParseClassRange(unsigned lo, ByteSet& set) {
        std::size_t endPos = p_;
        ClassItem b = ReadClassItem();
        if (b.isSet)
            Fail("Invalid [] Range", endPos);
        unsigned hi = b.byte;
        if (lo > hi) {
            if (!(f_.r && lo == 0xE0 && hi == 0xDF))
                Fail("Invalid [] Range", endPos);
            set.AddRange(0xC0, 0xFF); // r: "[а-Я]" takes both runs, with Ё and ё
            set.Add(0xA8);
            set.Add(0xB8);
        } else {
            set.AddRange(lo, hi);
            if (f_.r && lo == 0xE0 && hi == 0xFF)
                set.Add(0xB8);
            if (f_.r && lo == 0xC0 && hi == 0xDF)
                set.Add(0xA8);
        }
    }

    // i on: each ASCII letter of 'set' with its other case.
    static void AddOtherCase(ByteSet& set) {
        for (unsigned c = 'a'; c <= 'z'; ++c) {
            unsigned u = c - 32;
            if (set.Has(static_cast<unsigned char>(c)) || set.Has(static_cast<unsigned char>(u))) {
                set.Add(static_cast<unsigned char>(c));
                set.Add(static_cast<unsigned char>(u));
            }
        }
    }

    int ParseClass() {
        std::size_t pos = p_;
        ++p_;
        bool negate = false;
        if (p_ < n_ && pat_[p_] == '^') {
            negate = true;
            ++p_;
        }
        ByteSet set;
        bool first = true;
        for (;;) {
            if (p_ >= n_)
                Fail("Unmatched []", n_);
            if (pat_[p_] == ']' && !first) {
                ++p_;
                break;
            }
            first = false;
            ClassItem a = ReadClassItem();
            if (a.isSet) {
                set.AddSet(a.set);
                continue;
            }
            if (p_ + 1 < n_ && pat_[p_] == '-' && pat_[p_ + 1] != ']') {
                ++p_;
                ParseClassRange(a.byte, set);
            } else {
                set.Add(a.byte);
            }
        }
        if (f_.i)
            AddOtherCase(set);
        if (negate)
            set.Invert();
        return ClassNode(set, pos);
    }
};

} // namespace

SyntaxTree Parse(std::string_view pattern) {
    return Parser(pattern).Run();
}

} // namespace tw::pattern
