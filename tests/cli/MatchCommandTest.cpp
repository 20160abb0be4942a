// ticketwatch-cli match, end to end: stdin bytes in, groups / template / replaced text out,
// exit status 0 (match), 1 (none), 2 (usage or pattern error).
#include "CliRunner.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tw::testing {
namespace {

struct MatchCase {
    const char* name;
    std::vector<std::string> args; // after "match"
    std::string input;
    int status;
    std::optional<std::string> out; // nullopt: not looked at
    std::optional<std::string> err;
};

const MatchCase kCases[] = {
    // Groups of the first match: "group start length", -1 0 for a group that took no part.
    {"groups of the first match",
     {R"(^(\d+)\|([^|]*)\|(.*)$)"},
     "2|$1|tel: (.*)",
     0,
     "0 0 14\n1 0 1\n2 2 2\n3 5 9\n",
     ""},
    {"group that did not take part", {"(a)|(b)"}, "xb", 0, "0 1 1\n1 -1 0\n2 1 1\n", std::nullopt},
    {"byte positions in multi-byte text", {"上海(.*)"}, "北京-上海 2-5", 0, "0 7 10\n1 13 4\n", std::nullopt},
    {"no match", {"x"}, "abc", 1, "", std::nullopt},
    {"whole stdin with line breaks and NUL", {"b.c$"}, std::string("a\nb\0c", 5), 0, "0 2 3\n", std::nullopt},
    {"pattern after --", {"--", "-\\d"}, "a-1", 0, "0 1 2\n", std::nullopt},
    // Templates of the first match; a failed search fills the groups with nothing.
    {"subst", {"--subst", "http://$1", "http://(.*)"}, "see http://x.cn/a", 0, "http://x.cn/a", std::nullopt},
    {"subst without a match", {"--subst", "[$1]\\$1\\", "(z)"}, "abc", 1, "[]$1\\", std::nullopt},
    // Replace-all: the replacement literal unless --template.
    {"replace-all with nothing", {"--replace-all", "", "-"}, "138-0000-1234", 0, "13800001234", std::nullopt},
    {"replace-all keeps $1 literal",
     {"--replace-all", "$1", "\\[FROMCITY\\]"},
     "a=[FROMCITY]",
     0,
     "a=$1",
     std::nullopt},
    {"replace-all with a template",
     {"--replace-all", "<$1>", "--template", "(\\d)"},
     "a1b2",
     0,
     "a<1>b<2>",
     std::nullopt},
    {"replace-all of empty matches", {"--template", "--replace-all", "-", "x*"}, "ab", 0, "-a-b-", std::nullopt},
    {"replace-all of a match at position 0", {"--replace-all", "X", "^a"}, "abc", 0, "Xbc", std::nullopt},
    {"replace-all without a match", {"--replace-all", "-", "z"}, "ab\n", 1, "ab\n", std::nullopt},
    // Pattern errors go to standard error with status 2.
    {"unmatched parenthesis", {"北京("}, "x", 2, "", "TRegExpr(comp): ParseReg Unmatched () (pos 7)\n"},
    {"empty pattern", {""}, "x", 2, std::nullopt, "TRegExpr(exec): Not Assigned Expression Property\n"},
    {"nested quantifier in replace-all",
     {"--replace-all", "x", "a**"},
     "x",
     2,
     std::nullopt,
     "TRegExpr(comp): Nested *?+ (pos 2)\n"},
    // Usage errors.
    {"no pattern", {}, "", 2, std::nullopt, std::nullopt},
    {"--subst without a template", {"--subst"}, "", 2, std::nullopt, std::nullopt},
    {"--template without --replace-all", {"--template", "a"}, "", 2, std::nullopt, std::nullopt},
    {"--subst with --replace-all", {"--subst", "x", "--replace-all", "y", "a"}, "", 2, std::nullopt, std::nullopt},
    {"two patterns", {"a", "b"}, "", 2, std::nullopt, std::nullopt},
    {"unknown option", {"--bogus", "a"}, "", 2, std::nullopt, std::nullopt},
};

TEST(MatchCommand, Cases) {
    for (const MatchCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"match"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliResult r = RunCli(args, c.input);
        EXPECT_EQ(r.status, c.status);
        if (c.out) {
            EXPECT_EQ(r.out, *c.out);
        }
        if (c.err) {
            EXPECT_EQ(r.err, *c.err);
        }
    }
}

TEST(MatchCommand, Help) {
    const CliResult r = RunCli({"match", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Usage: ticketwatch-cli match"), std::string::npos);
}

} // namespace
} // namespace tw::testing
