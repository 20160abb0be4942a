#pragma once
// Internal to pattern/: the parsed form of a pattern, the seam between the parser (Parse.cpp) and
// the code generator (Emit.cpp). Compile.cpp joins them: Parse, then Emit, then PlanSearch.
#include "pattern/Program.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tw::pattern {

enum class NK : std::uint8_t { Lit, Any, Class, Assert, Group, Concat, Alt, Repeat, Backref };

// One syntax node; nodes refer to their children by index in SyntaxTree::nodes.
struct Node {
    NK kind = NK::Lit;
    bool width = false;   // cannot match the empty text
    bool icase = false;   // Lit, Backref
    bool letters = false; // Lit: holds an ASCII letter
    bool greedy = true;   // Repeat
    Op assertOp = Op::Bol;
    int group = -1; // Group, Backref
    std::uint32_t min = 0, max = 0;
    std::string lit;
    ByteSet set;
    std::vector<int> kids;
};

struct SyntaxTree {
    std::vector<Node> nodes; // at most kMaxNodes
    int root = -1;
    int groups = 0; // capturing groups, 0..kMaxGroups
    bool hasBackrefs = false;
};

// Parses 'pattern' (not empty). Throws the compile error ("TRegExpr(comp): <reason> (pos <offset>)").
SyntaxTree Parse(std::string_view pattern);

// Appends the code of 'tree' to 'program' (whose 'source' is the pattern), then Match; sets its
// counters and the look-ahead bytes of its Reps.
void Emit(const SyntaxTree& tree, Program& program);

} // namespace tw::pattern
