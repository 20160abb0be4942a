// The pattern compiler: pattern text -> syntax tree (Parse.cpp) -> code (Emit.cpp) -> search plan
// (SearchPlan.cpp), the Program that Vm.cpp runs.
#include "pattern/Syntax.hpp"
#include "text/Error.hpp"

namespace tw::pattern {

std::shared_ptr<const Program> Compile(std::string_view pattern) {
    if (pattern.empty())
        throw Error("TRegExpr(exec): Not Assigned Expression Property");
    const SyntaxTree tree = Parse(pattern);
    auto program = std::make_shared<Program>();
    program->source = std::string(pattern);
    program->groups = tree.groups;
    program->hasBackrefs = tree.hasBackrefs;
    Emit(tree, *program);
    PlanSearch(*program);
    return program;
}

int GroupCount(const Program& program) {
    return program.groups;
}

} // namespace tw::pattern
