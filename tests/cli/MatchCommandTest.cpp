// ticketwatch-cli match, end to end: stdin bytes in, groups / template / replaced text out,
// exit status 0 (match), 1 (none), 2 (usage or pattern error).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Result {
    int status;
    std::string out, err;
};

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream b;
    b << in.rdbuf();
    return b.str();
}

Result RunMatch(const std::vector<std::string>& args, const std::string& input) {
    char dir[] = "/tmp/tw-match-XXXXXX";
    if (!mkdtemp(dir))
        return {-1, "", "mkdtemp"};
    const std::string d = dir;
    std::ofstream(d + "/in", std::ios::binary) << input;
    std::string cmd = Quote(TW_CLI_PATH) + " match";
    for (const auto& a : args)
        cmd += " " + Quote(a);
    cmd += " < " + d + "/in > " + d + "/out 2> " + d + "/err";
    int rc = std::system(cmd.c_str());
    Result r{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, Slurp(d + "/out"), Slurp(d + "/err")};
    std::system(("rm -rf " + d).c_str());
    return r;
}

TEST(MatchCommand, PrintsGroupsOfTheFirstMatch) {
    Result r = RunMatch({R"(^(\d+)\|([^|]*)\|(.*)$)"}, "2|$1|tel: (.*)");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0 0 14\n1 0 1\n2 2 2\n3 5 9\n");
    EXPECT_EQ(r.err, "");
}

TEST(MatchCommand, GroupThatDidNotTakePart) {
    Result r = RunMatch({"(a)|(b)"}, "xb");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0 1 1\n1 -1 0\n2 1 1\n");
}

TEST(MatchCommand, BytePositionsInMultiByteText) {
    Result r = RunMatch({"上海(.*)"}, "北京-上海 2-5");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0 7 10\n1 13 4\n");
}

TEST(MatchCommand, NoMatch) {
    Result r = RunMatch({"x"}, "abc");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
}

TEST(MatchCommand, WholeStdinWithLineBreaksAndNul) {
    Result r = RunMatch({"b.c$"}, std::string("a\nb\0c", 5));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0 2 3\n");
}

TEST(MatchCommand, Subst) {
    Result r = RunMatch({"--subst", "http://$1", "http://(.*)"}, "see http://x.cn/a");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "http://x.cn/a");
    r = RunMatch({"--subst", "[$1]\\$1\\", "(z)"}, "abc");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "[]$1\\");
}

TEST(MatchCommand, ReplaceAllLiteralAndTemplate) {
    Result r = RunMatch({"--replace-all", "", "-"}, "138-0000-1234");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "13800001234");
    r = RunMatch({"--replace-all", "$1", "\\[FROMCITY\\]"}, "a=[FROMCITY]");
    EXPECT_EQ(r.out, "a=$1");
    r = RunMatch({"--replace-all", "<$1>", "--template", "(\\d)"}, "a1b2");
    EXPECT_EQ(r.out, "a<1>b<2>");
    r = RunMatch({"--template", "--replace-all", "-", "x*"}, "ab");
    EXPECT_EQ(r.out, "-a-b-");
    r = RunMatch({"--replace-all", "X", "^a"}, "abc"); // the only match at position 0 is a match
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Xbc");
    r = RunMatch({"--replace-all", "-", "z"}, "ab\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "ab\n");
}

TEST(MatchCommand, PatternErrorsGoToStderrWithStatus2) {
    Result r = RunMatch({"北京("}, "x");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "TRegExpr(comp): ParseReg Unmatched () (pos 7)\n");
    r = RunMatch({""}, "x");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "TRegExpr(exec): Not Assigned Expression Property\n");
    r = RunMatch({"--replace-all", "x", "a**"}, "x");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "TRegExpr(comp): Nested *?+ (pos 2)\n");
}

TEST(MatchCommand, UsageAndHelp) {
    Result r = RunMatch({"--help"}, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Usage: ticketwatch-cli match"), std::string::npos);
    EXPECT_EQ(RunMatch({}, "").status, 2);
    EXPECT_EQ(RunMatch({"--subst"}, "").status, 2);
    EXPECT_EQ(RunMatch({"--template", "a"}, "").status, 2);
    EXPECT_EQ(RunMatch({"--subst", "x", "--replace-all", "y", "a"}, "").status, 2);
    EXPECT_EQ(RunMatch({"a", "b"}, "").status, 2);
    EXPECT_EQ(RunMatch({"--bogus", "a"}, "").status, 2);
    r = RunMatch({"--", "-\\d"}, "a-1");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0 1 2\n");
}

} // namespace
