// libFuzzer target for the pattern engine: compiles arbitrary patterns and runs every operation
// (first match, groups, substitution, replace-all with and without substitution, test, the cache)
// on arbitrary texts, checking invariants that hold for any pattern.
//
// Input: byte 0 = pattern length, byte 1 = template length, then the pattern, the template and the
// subject (the rest). When bit 7 of byte 0 is set the pattern is written in "token mode": each of
// its bytes from 0xE0 up stands for a piece of syntax from kTokens, so that the fuzzer reaches deep
// syntax quickly; otherwise the pattern is taken byte for byte (high bytes included).
// Searches run with a step limit (exponential backtracking is expected for some patterns; the
// limit's error is accepted like the stack limit's). Invariants checked: group bounds and texts,
// Test agrees with Exec, Replace without a match returns the text, replacing every match by "$&"
// returns the text, a second matcher (through the cache) finds the same first match, and no
// internal compile reason is ever raised.
// Run:  build-fuzz/fuzz/fuzz_patternfuzz -dict=fuzz/PatternFuzz.dict -max_len=1024 CORPUS_DIR
#include "pattern/Pattern.hpp"
#include "pattern/Program.hpp"
#include "text/Error.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const char* const kTokens[32] = {"(?i)",  "(?-s)", "(?m)", "(?x)",        "(?-g)", "(?-r)", "(?#c)", "\\x{",
                                 "{2,3}", "{0,}",  "{1}",  "*?",          "+?",    "??",    "[^",    "[]",
                                 "\\b",   "\\B",   "\\d",  "\\w",         "\\s",   "\\1",   "\\2",   "\\A",
                                 "\\Z",   "(a|b)", ".*",   "[\xE0-\xDF]", "$",     "^",     "\\x4",  "(?"};

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tw::pattern;
    if (size < 2)
        return 0;
    static bool init = [] {
        SetStepLimitForThisThread(200000); // exponential patterns are expected; keep runs short
        return true;
    }();
    (void)init;
    const bool tokens = data[0] & 0x80;
    std::size_t plen = data[0] & 0x7F, tlen = data[1] & 0x3F;
    std::size_t rest = size - 2;
    plen = std::min(plen, rest);
    tlen = std::min(tlen, rest - plen);
    const char* p = reinterpret_cast<const char*>(data + 2);
    std::string pattern;
    for (std::size_t i = 0; i < plen; ++i) {
        auto c = static_cast<unsigned char>(p[i]);
        if (tokens && c >= 0xE0)
            pattern += kTokens[c - 0xE0];
        else
            pattern += static_cast<char>(c);
    }
    std::string tmpl(p + plen, tlen);
    std::string subject(p + plen + tlen, rest - plen - tlen);

    std::shared_ptr<const Program> program;
    try {
        program = Compile(pattern);
    } catch (const tw::Error& e) {
        std::string m = e.what();
        Check(m.rfind("TRegExpr(comp): ", 0) == 0 ||
              (pattern.empty() && m == "TRegExpr(exec): Not Assigned Expression Property"));
        Check(m.find("Internal") == std::string::npos && m.find("Junk On End") == std::string::npos &&
              m.find("Null Argument") == std::string::npos);
        return 0;
    }
    Check(GroupCount(*program) >= 0 && GroupCount(*program) <= kMaxGroups);
    try {
        Matcher m;
        m.SetExpression(pattern);
        const bool found = m.Exec(subject);
        Check(m.SubExprCount() == GroupCount(*program));
        for (int g = -1; g <= 16; ++g) {
            auto pos = m.MatchPos(g);
            auto len = m.MatchLen(g);
            auto text = m.Match(g);
            if (pos < 0) {
                Check(len == 0 && text.empty());
            } else {
                Check(found && g >= 0 && g <= GroupCount(*program));
                Check(static_cast<std::size_t>(pos + len) <= subject.size());
                Check(text ==
                      std::string_view(subject).substr(static_cast<std::size_t>(pos), static_cast<std::size_t>(len)));
            }
        }
        Check(found == (m.MatchPos(0) >= 0));
        const auto firstPos = m.MatchPos(0), firstLen = m.MatchLen(0);
        std::string filled = m.Substitute(tmpl);
        (void)filled;
        Check(Test(pattern, subject) == found);
        ProgramCache cache;
        Check(Test(pattern, subject, &cache) == found);
        std::string literal = m.Replace(subject, tmpl, false);
        if (!found)
            Check(literal == subject);
        std::string substituted = ReplaceAll(pattern, subject, tmpl, true, &cache);
        if (!found)
            Check(substituted == subject);
        // Re-running gives the same first match (programs are immutable, matchers leave no trace).
        Matcher again(&cache);
        again.SetExpression(pattern);
        Check(again.Exec(subject) == found);
        Check(again.MatchPos(0) == firstPos && again.MatchLen(0) == firstLen);
        // Replacing every match by itself gives the text back.
        Check(ReplaceAll(pattern, subject, "$&", true, &cache) == subject);
    } catch (const tw::Error& e) {
        std::string msg = e.what();
        Check(msg == kStepLimitMessage || msg == kStackLimitMessage);
    }
    return 0;
}
