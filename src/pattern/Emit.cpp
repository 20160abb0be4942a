// The code generator: syntax tree (Syntax.hpp) -> Program (the instructions Vm.cpp runs), and the
// peephole pass that gives each Rep the byte its continuation needs first.
#include "pattern/Syntax.hpp"
#include "text/Error.hpp"

namespace tw::pattern {

namespace {

// ASCII letters only: 'A' (65) becomes 'a' (97), while digits, signs and bytes from 128 up come
// back unchanged.
unsigned char Fold(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

// Walks the tree once and appends code in text order. A forward branch is added with its target
// still open and patched once the code behind it is out. Branches are kept as instruction numbers,
// because insts may move in memory as it grows.
class Emitter {
public:
    Emitter(const SyntaxTree& tree, Program& program) : nodes_(tree.nodes), prog_(program) {}

    void Run(int root) {
        Emit(root);
        Add({.op = Op::Match});
        prog_.counters = counters_;
        // Must come last: the pass follows jumps, whose targets are final only when all code is
        // out.
        LinkNextBytes();
    }

private:
    const std::vector<Node>& nodes_;
    Program& prog_;
    int counters_ = 0;

    std::uint32_t Here() const { return static_cast<std::uint32_t>(prog_.insts.size()); }
    std::uint32_t Add(Inst in) {
        prog_.insts.push_back(in);
        return Here() - 1;
    }
    // Equal sets share one entry, so a pattern that repeats a class does not store it again. The
    // index stays valid because sets are only ever appended.
    std::uint32_t AddSet(const ByteSet& s) {
        for (std::size_t i = 0; i < prog_.sets.size(); ++i)
            if (prog_.sets[i] == s)
                return static_cast<std::uint32_t>(i);
        prog_.sets.push_back(s);
        return static_cast<std::uint32_t>(prog_.sets.size() - 1);
    }

    // Does node k always match exactly one byte, from a set? (Then repetition needs no per-byte stack.)
    bool SingleByte(int k, ByteSet& set, bool& any) const {
        // set and any gather what the recursion finds and may be half filled when the answer is
        // false, so callers may use them only after true. A group counts as false here, since its
        // positions must be recorded; EmitRepeat peels off one group itself.
        const Node& nd = nodes_[k];
        switch (nd.kind) {
        case NK::Lit: {
            if (nd.lit.size() != 1)
                return false;
            unsigned char c = static_cast<unsigned char>(nd.lit[0]);
            set.Add(c);
            if (nd.icase) {
                set.Add(Fold(c));
                set.Add(static_cast<unsigned char>(Fold(c) - 32));
            }
            return true;
        }
        case NK::Any:
            any = true;
            return true;
        case NK::Class:
            set.AddSet(nd.set);
            return true;
        case NK::Concat:
            return nd.kids.size() == 1 && SingleByte(nd.kids[0], set, any);
        // The alternatives' bytes merge into one set: for a|[bc] it becomes {a, b, c}. Their order
        // can be dropped because each takes exactly one byte and records no group.
        case NK::Alt:
            for (int kid : nd.kids)
                if (!SingleByte(kid, set, any))
                    return false;
            return true;
        default:
            return false;
        }
    }

    void Emit(int k) {
        const Node& nd = nodes_[k];
        switch (nd.kind) {
        case NK::Lit:
            EmitLiteral(k);
            break;
        case NK::Any:
            Add({.op = Op::Any});
            break;
        case NK::Class:
            Add({.op = Op::Class, .set = AddSet(nd.set)});
            break;
        case NK::Assert:
            Add({.op = nd.assertOp});
            break;
        case NK::Backref:
            Add({.op = Op::Backref, .icase = nd.icase, .group = nd.group});
            break;
        case NK::Group:
            Add({.op = Op::Open, .group = nd.group});
            Emit(nd.kids[0]);
            Add({.op = Op::Close, .group = nd.group});
            break;
        case NK::Concat:
            for (int kid : nd.kids)
                Emit(kid);
            break;
        case NK::Alt:
            EmitAlternatives(nd);
            break;
        case NK::Repeat:
            EmitRepeat(nd);
            break;
        default:
            throw Error(CompileErrorMessage("Internal Urp", prog_.source.size())); // where the parser ended
        }
    }

    void EmitLiteral(int k) {
        const Node& nd = nodes_[k];
        if (nd.lit.size() == 1 && !nd.icase) {
            Add({.op = Op::Byte, .byte = static_cast<unsigned char>(nd.lit[0])});
        } else if (nd.lit.size() == 1) {
            ByteSet s;
            bool any = false;
            SingleByte(k, s, any);
            Add({.op = Op::Class, .set = AddSet(s)});
        } else {
            std::string text = nd.lit;
            if (nd.icase)
                for (auto& ch : text)
                    ch = static_cast<char>(Fold(static_cast<unsigned char>(ch)));
            // All longer literals lie end to end in lits. The instruction keeps offset and length,
            // which stay right when the string grows and moves.
            auto off = static_cast<std::uint32_t>(prog_.lits.size());
            prog_.lits += text;
            Add({.op = nd.icase ? Op::LitI : Op::Lit, .lit = off, .len = static_cast<std::uint32_t>(text.size())});
        }
    }

    // For a|b|c starting at 0 the code is Split 0, Byte a 1, Jmp 2, Split 3, Byte b 4, Jmp 5, Byte
    // c 6. Split 0 leads to 1 or else 3, Split 3 to 4 or else 6, and both jumps to 7, the join.
    // The last alternative needs neither split nor jump.
    void EmitAlternatives(const Node& nd) {
        std::vector<std::uint32_t> jumps;
        for (std::size_t b = 0; b < nd.kids.size(); ++b) {
            if (b + 1 < nd.kids.size()) {
                std::uint32_t split = Add({.op = Op::Split});
                Emit(nd.kids[b]);
                jumps.push_back(Add({.op = Op::Jmp}));
                prog_.insts[split].target = split + 1;
                // Taken after the Jmp was added, so that the second way lands on the next
                // alternative and not on the jump.
                prog_.insts[split].orElse = Here();
            } else {
                Emit(nd.kids[b]);
            }
        }
        for (auto j : jumps)
            prog_.insts[j].target = Here();
    }

    void EmitRepeat(const Node& nd) {
        const std::uint32_t min = nd.min, max = nd.max;
        const bool greedy = nd.greedy;
        if (max == 0)
            return; // "{0}" and "{0,0}": matches the empty text, the operand never runs
        int child = nd.kids[0];
        ByteSet set;
        bool any = false;
        int group = -1;
        int inner = child;
        // One group directly around a single byte moves into the Rep, so (a)* is one instruction
        // without Open and Close. In ((a))* the inner operand is again a group, and the repeat
        // becomes a loop. A group of -1 means there is none to record.
        if (nodes_[child].kind == NK::Group) {
            group = nodes_[child].group;
            inner = nodes_[child].kids[0];
        }
        if (SingleByte(inner, set, any)) {
            // any overrules set, which may hold less than what matches: an Any operand adds
            // nothing to it. A set of all 256 bytes is turned into any as well.
            Add({.op = Op::Rep,
                 .greedy = greedy,
                 .any = any || set.Count() == 256,
                 .group = group,
                 .set = AddSet(set),
                 .min = min,
                 .max = max});
            return;
        }
        EmitLoop(child, min, max, greedy);
    }

    // A repeat of an operand that is not a single byte: a plain or counted loop around its code.
    void EmitLoop(int child, std::uint32_t min, std::uint32_t max, bool greedy) {
        if (min == 1 && max == 1) {
            Emit(child);
            return;
        }
        // Greedy and lazy differ only in which way is the split's first: the body for greedy, the
        // code behind it for lazy. The loops below follow the same rule.
        if (min == 0 && max == 1) {
            std::uint32_t split = Add({.op = Op::Split});
            Emit(child);
            std::uint32_t body = split + 1, end = Here();
            prog_.insts[split].target = greedy ? body : end;
            prog_.insts[split].orElse = greedy ? end : body;
            return;
        }
        // The choice stands before the operand, so zero rounds are possible, and the Jmp returns
        // to it after each round.
        if (min == 0 && max == kInfinite) {
            std::uint32_t split = Add({.op = Op::Split});
            Emit(child);
            Add({.op = Op::Jmp, .target = split});
            std::uint32_t body = split + 1, end = Here();
            prog_.insts[split].target = greedy ? body : end;
            prog_.insts[split].orElse = greedy ? end : body;
            return;
        }
        // The operand stands before the choice and so runs once unconditionally; the split itself
        // leads back, which saves the Jmp.
        if (min == 1 && max == kInfinite) {
            std::uint32_t body = Here();
            Emit(child);
            std::uint32_t split = Add({.op = Op::Split});
            std::uint32_t end = Here();
            prog_.insts[split].target = greedy ? body : end;
            prog_.insts[split].orElse = greedy ? end : body;
            return;
        }
        // Each counted loop has its own slot, so nested loops do not disturb each other's counts.
        // For (ab){2,3} starting at 0: CntInit 0, CntTest 1, Open 2, Lit 3, Close 4, CntInc 5.
        // CntInc returns to 1, not to 0, which would restart the count, and CntTest leaves to 6.
        // CntInc carries the bounds too, because PlanMemo reads them there.
        auto slot = static_cast<std::uint32_t>(counters_++);
        Add({.op = Op::CntInit, .counter = slot});
        std::uint32_t test = Add({.op = Op::CntTest, .greedy = greedy, .counter = slot, .min = min, .max = max});
        Emit(child);
        Add({.op = Op::CntInc, .counter = slot, .target = test, .min = min, .max = max});
        prog_.insts[test].target = Here();
    }

    // A Rep whose continuation must begin with a known byte can skip positions without it.
    void LinkNextBytes() {
        auto& code = prog_.insts;
        for (std::size_t i = 0; i < code.size(); ++i) {
            if (code[i].op != Op::Rep)
                continue;
            std::size_t j = i + 1;
            // Open, Close and Jmp take no byte and are stepped over: in a*(b) the Rep passes Open
            // and gets 'b'. The limit bounds the walk; a Rep that reaches it simply gets no next
            // byte.
            for (int hops = 0; hops < 64 && j < code.size(); ++hops) {
                const Inst& t = code[j];
                if (t.op == Op::Open || t.op == Op::Close) {
                    ++j;
                } else if (t.op == Op::Jmp) {
                    j = t.target;
                } else {
                    // Only an exact byte qualifies. At a Split, Class or LitI more than one byte
                    // may be able to follow, so the walk ends without setting hasNext.
                    if (t.op == Op::Byte) {
                        code[i].hasNext = true;
                        code[i].next = t.byte;
                    } else if (t.op == Op::Lit) {
                        code[i].hasNext = true;
                        code[i].next = static_cast<unsigned char>(prog_.lits[t.lit]);
                    }
                    break;
                }
            }
        }
    }
};

} // namespace

void Emit(const SyntaxTree& tree, Program& program) {
    Emitter(tree, program).Run(tree.root);
}

} // namespace tw::pattern
