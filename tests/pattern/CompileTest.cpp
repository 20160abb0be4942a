// Every compile error reason, with the offset pinned (see the table at the top of Parse.cpp),
// and the exec error for an empty expression.
#include "PatternTestUtil.hpp"
#include "pattern/Program.hpp"

#include <gtest/gtest.h>

namespace tw::pattern::test {
namespace {

// An empty message works as "compiles" because CompileError returns "" when nothing is thrown. The
// name also becomes part of the googletest test name, so it must be unique and use only ASCII
// letters, digits and underscores.
struct ErrorCase {
    const char* name;
    std::string pattern;
    std::string message; // "" = compiles
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ErrorCase. Printing the name alone keeps patterns of up to 100,000 bytes out of the parameter's
// description.
void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class Errors : public ::testing::TestWithParam<ErrorCase> {};

// The whole message is compared, so a row fails when either the reason or the offset changes.
TEST_P(Errors, Message) {
    const ErrorCase& c = GetParam();
    EXPECT_EQ(CompileError(c.pattern), c.message) << "pattern " << c.pattern;
}

// Builds the full compile error text: M("Nested *?+", 2) gives "TRegExpr(comp): Nested *?+ (pos
// 2)". The position is a zero-based byte offset, not a character count: "北京(" expects 7, three
// UTF-8 bytes for each character and one for the parenthesis.
std::string M(const char* reason, int pos) {
    return std::string("TRegExpr(comp): ") + reason + " (pos " + std::to_string(pos) + ")";
}

// A count of zero or less gives an empty string.
std::string Repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// What an offset points at depends on the reason. Unclosed constructs report the end of the
// pattern ("[abc" gives 4), while quantifier errors report the offending quantifier ("a**" gives
// 2). Limits report the item that crosses them: fourteen "(a)" take 42 bytes, so the fifteenth
// parenthesis is at 42, and in "\x{100}" the value passes FF only at the last digit, offset 5. A
// backwards range reports the start of its upper end, 6 in "[\x42-\x41]".
const ErrorCase kErrors[] = {
    // Regexp Too Big: more than 32768 syntax nodes; the branch itself is node 1, so the dot at
    // offset 32767 is the 32769th node.
    {"too_big", Repeat(".", 40000), M("Regexp Too Big", 32767)},
    {"big_but_fits", Repeat(".", 32767), ""},
    {"long_literal_is_one_node", Repeat("a", 100000), ""},
    // groups
    {"too_many_groups", Repeat("(a)", 14) + "(b)", M("ParseReg Too Many ()", 42)},
    {"fourteen_groups_fit", Repeat("(a)", 14), ""},
    {"too_many_nested", Repeat("(", 15) + Repeat(")", 15), M("ParseReg Too Many ()", 14)},
    {"unmatched_open", "(a", M("ParseReg Unmatched ()", 2)},
    {"unmatched_open_nested", "((a)", M("ParseReg Unmatched ()", 4)},
    {"unmatched_close", "a)", M("ParseReg Unmatched ()", 1)},
    {"unmatched_close_after_group", "(a))", M("ParseReg Unmatched ()", 3)},
    {"unbalanced_city", "北京(", M("ParseReg Unmatched ()", 7)},
    // empty operands of * + {}
    {"star_on_empty_group", "()*", M("*+ Operand Could Be Empty", 2)},
    {"plus_on_star_group", "(a*)+", M("*+ Operand Could Be Empty", 4)},
    {"star_on_caret", "^*", M("*+ Operand Could Be Empty", 1)},
    {"plus_on_empty_alternative", "(a|)+", M("*+ Operand Could Be Empty", 4)},
    {"braces_on_boundary", R"(\b{2})", M("*+ Operand Could Be Empty", 2)},
    {"braces_on_optional", "(a?){2}", M("*+ Operand Could Be Empty", 4)},
    {"star_on_backref_to_empty_group", R"((a*)\1*)", M("*+ Operand Could Be Empty", 6)},
    {"star_on_backref_to_no_group", R"(\1*)", M("*+ Operand Could Be Empty", 2)},
    {"question_on_empty_is_fine", "(a*)?", ""},
    {"question_on_caret_is_fine", "^?a", ""},
    {"star_on_backref_with_width", R"((a)\1*)", ""},
    // nested quantifiers
    {"nested_star_star", "a**", M("Nested *?+", 2)},
    {"nested_after_lazy", "a+?+", M("Nested *?+", 3)},
    {"nested_after_braces", "a{2}*", M("Nested *?+", 4)},
    {"nested_three_questions", "a???", M("Nested *?+", 3)},
    {"nested_braces_after_star", "a*{2}", M("Nested *?+", 2)},
    {"nested_in_x_mode", "(?x)a* *", M("Nested *?+", 7)},
    {"lazy_question_is_fine", "a??", ""},
    // hex escapes
    {"bad_hex_second_digit", R"(\x4g)", M("Bad Hex Digit", 3)},
    {"bad_hex_one_digit_at_end", R"(\x4)", M("Bad Hex Digit", 3)},
    {"bad_hex_in_braces", R"(\x{4g})", M("Bad Hex Digit", 4)},
    {"bad_hex_braces_unclosed", R"(\x{4)", M("Bad Hex Digit", 4)},
    {"bad_hex_in_class", R"([\x4g])", M("Bad Hex Digit", 4)},
    {"no_hex_at_end", R"(\x)", M("No Hex Code After \\x", 2)},
    {"no_hex_letter", R"(\xg1)", M("No Hex Code After \\x", 2)},
    {"no_hex_empty_braces", R"(\x{})", M("No Hex Code After \\x", 3)},
    {"no_hex_open_brace_at_end", R"(\x{)", M("No Hex Code After \\x", 3)},
    {"hex_too_big", R"(\x{100})", M("Hex Code After \\x Is Too Big", 5)},
    {"hex_too_big_1FF", R"(a\x{1FF})", M("Hex Code After \\x Is Too Big", 6)},
    {"hex_leading_zeros_fine", R"(\x{000041})", ""},
    // classes
    {"range_backwards", "[z-a]", M("Invalid [] Range", 3)},
    {"range_to_class_escape", R"([a-\d])", M("Invalid [] Range", 3)},
    {"range_hex_backwards", R"([\x42-\x41])", M("Invalid [] Range", 6)},
    {"range_E0_DF_r_off", R"((?-r)[\xE0-\xDF])", M("Invalid [] Range", 11)},
    {"range_E0_DF_r_on", R"([\xE0-\xDF])", ""},
    {"unmatched_class", "[abc", M("Unmatched []", 4)},
    {"unmatched_class_bracket_first", "[]", M("Unmatched []", 2)},
    {"unmatched_class_negated", "[^]", M("Unmatched []", 3)},
    {"unmatched_class_range_at_end", "[a-", M("Unmatched []", 3)},
    {"class_trailing_backslash", R"([a\)", M("Trailing \\", 3)},
    {"atom_trailing_backslash", R"(ab\)", M("Parse Atom Trailing \\", 3)},
    // quantifier with nothing before it
    {"star_first", "*a", M("?+*{ Follows Nothing", 0)},
    {"plus_after_bar", "a|+b", M("?+*{ Follows Nothing", 2)},
    {"star_after_modifier", "(?i)*", M("?+*{ Follows Nothing", 4)},
    {"star_after_paren", "(*)", M("?+*{ Follows Nothing", 1)},
    {"braces_first", "{2}", M("?+*{ Follows Nothing", 0)},
    {"plus_after_comment", "(?#c)+", M("?+*{ Follows Nothing", 5)},
    {"star_after_comment_after_atom", "a(?#c)*", M("?+*{ Follows Nothing", 6)},
    {"question_first", "?", M("?+*{ Follows Nothing", 0)},
    // braces
    {"braces_nine_digits", "a{123456789}", M("BRACES Argument Too Big", 10)},
    {"braces_max_nine_digits", "a{1,123456789}", M("BRACES Argument Too Big", 12)},
    {"braces_eight_digits_fine", "a{99999999}", ""},
    {"braces_min_greater", "a{3,2}", M("BRACE Min Param Greater then Max", 4)},
    // comments and modifiers
    {"unclosed_comment", "a(?#abc", M("Unclosed (?#Comment)", 7)},
    {"modifier_unknown", "(?z)", M("Urecognized Modifier", 2)},
    {"non_capturing_group", "(?:a)", M("Urecognized Modifier", 2)},
    {"lookahead", "(?=a)", M("Urecognized Modifier", 2)},
    {"modifier_with_colon", "(?i:a)", M("Urecognized Modifier", 3)},
    {"modifier_at_end", "(?", M("Urecognized Modifier", 2)},
    {"modifier_unclosed", "(?i", M("Urecognized Modifier", 3)},
    {"modifier_empty", "(?)", M("Urecognized Modifier", 2)},
    {"modifier_two_minus", "(?i--m)", M("Urecognized Modifier", 4)},
    {"modifier_upper_case", "(?I)", M("Urecognized Modifier", 2)},
    {"modifier_all_letters", "(?imsgxr-imsgxr)a", ""},
    {"modifier_minus_only", "(?-)a", ""},
};

// The generator names each instance after its row, as in Pattern/Errors.Message/too_big;
// googletest refuses duplicate names. The Pattern prefix also keeps this suite apart from the
// plain Errors tests below, which use the default fixture, and one suite may not mix two fixture
// classes.
INSTANTIATE_TEST_SUITE_P(Pattern, Errors, ::testing::ValuesIn(kErrors),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Both patterns hold two errors. In "a**(b" the second star at 2 comes before the group left open
// at the end, offset 5; in "(b**" the star at 3 still comes before the end at 4, although the
// group was opened first.
TEST(Errors, FirstErrorInPatternOrderWins) {
    EXPECT_EQ(CompileError("a**(b"), M("Nested *?+", 2));
    EXPECT_EQ(CompileError("(b**"), M("Nested *?+", 3));
}

TEST(Errors, MessageFormatOfInternalReasons) {
    // Reasons no input reaches (guards inside the compiler) still use the one format.
    EXPECT_EQ(CompileErrorMessage("Null Argument", 0), "TRegExpr(comp): Null Argument (pos 0)");
    EXPECT_EQ(CompileErrorMessage("Internal Urp", 3), "TRegExpr(comp): Internal Urp (pos 3)");
    EXPECT_EQ(CompileErrorMessage("RarseAtom Internal Disaster", 1),
              "TRegExpr(comp): RarseAtom Internal Disaster (pos 1)");
    EXPECT_EQ(CompileErrorMessage("ParseReg Junk On End", 2), "TRegExpr(comp): ParseReg Junk On End (pos 2)");
}

// The empty expression is reported with the exec prefix and without an offset, even when Compile
// itself raises it.
const char* const kExec = "TRegExpr(exec): Not Assigned Expression Property";

// Returns the message of the Error that f throws, or "" when it returns normally, so a comparison
// with a real message also fails if nothing is thrown. Other exception types are not caught here
// and pass on to googletest.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

// Each entry point must report the empty expression alike: the free functions, the cache, and a
// matcher that was never given a pattern.
TEST(Errors, EmptyExpression) {
    EXPECT_EQ(ErrorOf([] { Compile(""); }), kExec);
    // The qualification is needed: a test body is a member of a class derived from
    // ::testing::Test, so a plain Test would name that class and not the function.
    EXPECT_EQ(ErrorOf([] { tw::pattern::Test("", "abc"); }), kExec);
    EXPECT_EQ(ErrorOf([] { ReplaceAll("", "abc", "x", false); }), kExec);
    EXPECT_EQ(ErrorOf([] {
                  ProgramCache cache;
                  cache.Get("");
              }),
              kExec);
    Matcher m;
    EXPECT_EQ(ErrorOf([&] { m.Exec("abc"); }), kExec);
    // Asking for the group count needs a compiled pattern too, so it raises the same error and
    // does not answer 0.
    EXPECT_EQ(ErrorOf([&] { m.SubExprCount(); }), kExec);
    EXPECT_EQ(ErrorOf([&] { m.Replace("abc", "x", true); }), kExec);
}

// SetExpression stands outside ErrorOf because it must accept a bad pattern quietly; the error
// comes from Exec. The second Exec checks that a failed compile leaves nothing behind that would
// let the next call pass or change its message.
TEST(Errors, ExecRaisesTheCompileErrorEveryTime) {
    Matcher m;
    m.SetExpression("a(");
    EXPECT_EQ(ErrorOf([&] { m.Exec("a("); }), M("ParseReg Unmatched ()", 2));
    EXPECT_EQ(ErrorOf([&] { m.Exec("a("); }), M("ParseReg Unmatched ()", 2));
    EXPECT_EQ(ErrorOf([] { tw::pattern::Test("[", "x"); }), M("Unmatched []", 1));
}

// The second Get must compile again and throw again. A cache that stored an entry before compiling
// could hand back an unusable program here.
TEST(Errors, CacheDoesNotKeepFailures) {
    ProgramCache cache;
    EXPECT_EQ(ErrorOf([&] { cache.Get("(("); }), M("ParseReg Unmatched ()", 2));
    EXPECT_EQ(ErrorOf([&] { cache.Get("(("); }), M("ParseReg Unmatched ()", 2));
}

} // namespace
} // namespace tw::pattern::test
