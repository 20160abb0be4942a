#pragma once
#include "pattern/Pattern.hpp"
#include "text/Error.hpp"

#include <string>

namespace tw::pattern::test {

// "pos,len" of groups 0..count after a first match, space separated; "none" without a match.
inline std::string Groups(std::string_view pattern, std::string_view subject) {
    Matcher m;
    m.SetExpression(pattern);
    if (!m.Exec(subject))
        return "none";
    std::string out;
    const int count = m.SubExprCount();
    for (int n = 0; n <= count; ++n) {
        if (n)
            out += ' ';
        out += std::to_string(m.MatchPos(n)) + "," + std::to_string(m.MatchLen(n));
    }
    return out;
}

// The message of the error compiling 'pattern' raises, or "" when it compiles.
inline std::string CompileError(std::string_view pattern) {
    try {
        Compile(pattern);
        return "";
    } catch (const Error& e) {
        return e.what();
    }
}

} // namespace tw::pattern::test
