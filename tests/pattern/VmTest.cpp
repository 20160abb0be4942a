// Table-driven tests of every syntax element and modifier of the dialect: "pos,len" of groups
// 0..n after the first match (see PatternTestUtil.hpp), or "none".
#include "PatternTestUtil.hpp"

#include <gtest/gtest.h>

namespace tw::pattern::test {
namespace {

// One row of the table: a single search and the answer it must give. The texts are std::string
// because a row may hold NUL bytes, and a plain literal converted to a string ends at the first
// one. Rows with a NUL therefore pass the length: std::string("a\0b", 3) keeps three bytes, so
// "a.b" gives "0,3", while without the 3 the subject would be just "a" and nothing could match.
struct Case {
    // Becomes the last part of the test's name, so GoogleTest needs it to be unique in the table
    // and made of ASCII letters, digits and underscores. A hyphen, a blank or a second row of the
    // same name stops the test program when the tests are registered.
    const char* name;
    // The bytes handed to the pattern compiler. In a raw literal such as R"([\xE0-\xFF])" the
    // backslash escapes reach the dialect's own parser; in a plain literal such as "[\x80-\xFF]+"
    // the C++ compiler has already turned them into single bytes. The two forms test different
    // things, so don't swap one for the other.
    std::string pattern;
    // Positions in the answer count bytes of this text, not characters. In "去北京" each character
    // takes three bytes in UTF-8, so "北京" is found at "3,6".
    std::string subject;
    // Compared as a whole string, so the number of groups, their order and the single blanks
    // between them all count. A group that took no part is "-1,0", which differs from one that
    // matched empty: "(a)|(b)" on "b" gives "0,1 -1,0 0,1", while "a()b" on "ab" gives "0,2 1,0".
    // A pattern without groups has just the one pair for the whole match.
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing row would be shown as a dump of the object's raw bytes, pointers included,
// which tells the reader nothing and can change from run to run.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Holds no state, so rows can't influence each other through it and may run in any order or alone.
// The base class supplies GetParam(). The class name ties TEST_P to the instantiation below the
// table, so all three have to be renamed together.
class Syntax : public ::testing::TestWithParam<Case> {};

// Runs once per row and looks at the first match only. Two rules decide which one that is. The
// earliest start wins over the order of alternatives: "b|a" on "ab" gives "0,1", because "a" fits
// at 0 before "b" is tried at 1. At the same start the order wins over length: "a|ab" on "ab"
// gives "0,1", not "0,2".
TEST_P(Syntax, FirstMatch) {
    // A reference is enough, since GoogleTest keeps the parameter alive while the test runs.
    const Case& c = GetParam();
    // The pattern is added to the failure text because the printed parameter is only the row's
    // name. Patterns with bytes that aren't valid UTF-8 may come out garbled there; the name still
    // identifies the row.
    EXPECT_EQ(Groups(c.pattern, c.subject), c.expected) << "pattern " << c.pattern;
}

// Many rows come in pairs that differ in one detail, such as a modifier switched on and off;
// change one with an eye on its partner. Groups inside repetitions are the least obvious. For
// "(a(b)?)+" on "aba" the first round takes "ab" and sets group 2 to "1,1". The second takes the
// last "a" and moves group 1 to "2,1"; "b" is absent, and group 2 keeps its earlier value, giving
// "0,3 2,1 1,1". In plain literals, a C++ hex escape swallows every hex digit after it, so split
// the literal if such a character must follow.
const Case kCases[] = {
    // literals, bytes, multi-byte text
    {"literal", "abc", "xxabcx", "2,3"},
    {"literal_none", "abc", "abd", "none"},
    {"literal_leftmost", "ab", "abab", "0,2"},
    {"utf8_literal", "北京", "去北京", "3,6"},
    {"utf8_dot_is_one_byte", ".", "北", "0,1"},
    {"utf8_three_dots", "^...$", "北", "0,3"},
    {"utf8_two_dots_not_enough", "^..$", "北", "none"},
    {"utf8_brace_dots", "^.{3}$", "北", "0,3"},
    {"gbk_literal_bytes", "\xB1\xB1", "\xC4\xCF\xB1\xB1", "2,2"},
    {"gbk_dot_one_byte", "^.$", "\xB1\xB1", "none"},
    {"gbk_trail_byte_is_a_byte", "\xB1", "\xC4\xCF\xB1\xB1", "2,1"},
    {"nul_byte_in_subject", "a.b", std::string("a\0b", 3), "0,3"},
    {"nul_byte_in_pattern", std::string("a\0", 2), std::string("xa\0", 3), "1,2"},
    {"quantifier_takes_last_byte", "ab+", "abbb", "0,4"},
    {"escaped_dot", R"(a\.b)", "axb a.b", "4,3"},
    {"escaped_backslash", R"(a\\b)", R"(a\b)", "0,3"},
    {"byte_escapes", R"(\t\n\r\f\a\e)", "\t\n\r\f\a\x1b", "0,6"},
    {"hex_escapes", R"(\x41\x{42}\x{043})", "ABC", "0,3"},
    {"hex_lower_upper", R"(\x4a\x4A)", "JJ", "0,2"},
    {"other_escapes_literal", R"(\q\-\]\0)", "q-]0", "0,4"},
    {"brace_literal_alone", "{", "x{y", "1,1"},
    {"brace_literal_open", "a{", "a{", "0,2"},
    {"brace_literal_no_min", "a{,2}", "a{,2}", "0,5"},
    {"brace_literal_unclosed", "a{2", "aa{2", "1,3"},
    {"brace_literal_letters", "a{x}", "a{x}", "0,4"},
    {"brace_literal_after_quantifier", "a{1,2}{", "aa{", "0,3"},
    {"comment", "a(?#xyz)b", "ab", "0,2"},
    {"comment_empty", "(?#)a", "ba", "1,1"},
    // dot and the s modifier
    {"dot_matches_lf_cr", "a.b.c", "a\nb\rc", "0,5"},
    {"s_off_dot_no_lf", "(?-s)a.b", "a\nb", "none"},
    {"s_off_dot_no_cr", "(?-s)a.b", "a\rb", "none"},
    {"s_off_dot_stops_at_line_end", "(?-s).+", "ab\ncd", "0,2"},
    {"s_off_dot_other", "(?-s)a.b", "a\tb", "0,3"},
    // anchors
    {"caret_dollar", "^abc$", "abc", "0,3"},
    {"dollar_only_at_very_end", "^abc$", "abc\n", "none"},
    {"dollar_not_before_final_lf", "a$", "a\n", "none"},
    {"dollar_last_line", "abc$", "abc\nabc", "4,3"},
    {"caret_only_at_start", "^abc", "xabc", "none"},
    {"caret_not_after_lf", "^b", "a\nb", "none"},
    {"dollar_in_middle_never", "a$b", "ab", "none"},
    {"A_and_Z", R"(\Aab\Z)", "ab", "0,2"},
    {"Z_not_before_lf", R"(ab\Z)", "ab\n", "none"},
    {"A_with_m_on", R"((?m)\Ab)", "a\nb", "none"},
    {"empty_match_at_start", "x*", "abc", "0,0"},
    {"dollar_on_empty", "$", "", "0,0"},
    // m modifier
    {"m_caret_after_lf", "(?m)^b", "a\nb", "2,1"},
    {"m_dollar_before_lf", "(?m)a$", "a\nb", "0,1"},
    {"m_caret_after_crlf", "(?m)^b", "a\r\nb", "3,1"},
    {"m_dollar_before_crlf", "(?m)a$", "a\r\nb", "0,1"},
    {"m_caret_after_cr", "(?m)^b", "a\rb", "2,1"},
    {"m_crlf_is_one_break", "(?m)^$", "a\r\n", "3,0"},
    {"m_caret_not_between_cr_and_lf", "(?m)^\n", "a\r\n", "none"},
    {"m_dollar_not_between_cr_and_lf", "(?m)\r$", "a\r\nb", "none"},
    // classes
    {"class", "[abc]+", "xxcabz", "2,3"},
    {"class_negated", "[^abc]+", "abxyc", "2,2"},
    {"class_range", "[a-c]+", "dcbaz", "1,3"},
    {"class_bracket_first", "[]a]+", "x]a]", "1,3"},
    {"class_negated_bracket_first", "[^]a]+", "]ab", "2,1"},
    {"class_dash_last", "[a-]+", "x-a-", "1,3"},
    {"class_dash_first", "[-a]+", "x-a", "1,2"},
    {"class_escaped_dash", R"([a\-z]+)", "b-az", "1,3"},
    {"class_digit_escape", R"([\d]+)", "ab12c", "2,2"},
    {"class_space_escape", R"([\s]+)", "a \t\r\n\fb", "1,5"},
    {"class_word_and_dash", R"([\w-]+)", "!ab_9-x!", "1,6"},
    {"class_negated_escape", R"([\D]+)", "12ab3", "2,2"},
    {"class_escaped_bracket_backslash", R"([\]\\]+)", "a]\\b", "1,2"},
    {"class_hex_range", R"([\x41-\x43]+)", "ABCD", "0,3"},
    {"class_byte_escape", R"([\t])", "a\tb", "1,1"},
    {"class_dot_literal", "[.]", "a.b", "1,1"},
    {"class_b_is_letter", R"([\b])", "ab", "1,1"},
    {"class_caret_not_first", "[a^]+", "x^a", "1,2"},
    {"class_high_bytes", "[\x80-\xFF]+", "a北b", "1,3"},
    // r modifier (ranges over Cyrillic code page letters)
    {"r_E0_FF_takes_B8", R"([\xE0-\xFF])", "\xB8", "0,1"},
    {"r_off_E0_FF", R"((?-r)[\xE0-\xFF])", "\xB8", "none"},
    {"r_C0_DF_takes_A8", R"([\xC0-\xDF])", "\xA8", "0,1"},
    {"r_off_C0_DF", R"((?-r)[\xC0-\xDF])", "\xA8", "none"},
    {"r_E0_DF_backwards_low_run", R"([\xE0-\xDF])", "\xC5", "0,1"},
    {"r_E0_DF_backwards_high_run", R"([\xE0-\xDF])", "\xF0", "0,1"},
    {"r_E0_DF_backwards_A8", R"([\xE0-\xDF])", "\xA8", "0,1"},
    {"r_E0_DF_backwards_B8", R"([\xE0-\xDF])", "\xB8", "0,1"},
    {"r_E0_DF_backwards_not_BF", R"([\xE0-\xDF])", "\xBF", "none"},
    {"r_other_range_unchanged", R"([\xE0-\xFE])", "\xB8", "none"},
    // \d \s \w and complements
    {"digits", R"(\d+)", "ab123c", "2,3"},
    {"non_digits", R"(\D+)", "12ab3", "2,2"},
    {"blanks", R"(\s+)", "a \t\n\r\fb", "1,5"},
    {"vt_is_not_blank", R"(\s)", "\v", "none"},
    {"non_blanks", R"(\S+)", "  ab ", "2,2"},
    {"word", R"(\w+)", "!a_Z9!", "1,4"},
    {"non_word", R"(\W+)", "ab!?c", "2,2"},
    {"word_is_ascii_only", R"(\w)", "\xC3\xA9", "none"},
    // \b \B, also at the edges of the text
    {"b_start_of_word", R"(\bab)", "cab ab", "4,2"},
    {"b_at_text_end", R"(ab\b)", "ab", "0,2"},
    {"b_at_text_start", R"(\b)", "ab", "0,0"},
    {"b_on_empty_text", R"(\b)", "", "none"},
    {"B_on_empty_text", R"(\B)", "", "0,0"},
    {"B_inside_word", R"(a\Bb)", "ab", "0,2"},
    {"B_not_at_start", R"(\Bb)", "b ab", "3,1"},
    {"b_between_non_words", R"( \b )", "  ", "none"},
    // groups
    {"groups", "(a)(b)(c)", "abc", "0,3 0,1 1,1 2,1"},
    {"nested_groups", "((a)b)", "ab", "0,2 0,2 0,1"},
    {"group_not_taking_part", "(a)|(b)", "b", "0,1 -1,0 0,1"},
    {"fourteen_groups", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)(m)(n)", "abcdefghijklmn",
     "0,14 0,1 1,1 2,1 3,1 4,1 5,1 6,1 7,1 8,1 9,1 10,1 11,1 12,1 13,1"},
    {"empty_group", "a()b", "ab", "0,2 1,0"},
    {"group_in_star_last_iteration", "(a|b)*", "ab", "0,2 1,1"},
    {"group_in_star_zero_iterations", "(a|b)*", "c", "0,0 -1,0"},
    {"group_in_plus", "(a|b)+", "cab", "1,2 2,1"},
    {"nested_groups_in_repetition", "((a)|(b))+", "ab", "0,2 1,1 0,1 1,1"},
    {"inner_group_keeps_earlier_iteration", "(a(b)?)+", "aba", "0,3 2,1 1,1"},
    {"group_lazy_star", "(a|b)*?c", "abc", "0,3 1,1"},
    {"group_repeat_counted", "(ab){2}", "ababab", "0,4 2,2"},
    {"group_repeat_counted_lazy", "(ab){2,}?", "ababab", "0,4 2,2"},
    {"group_repeat_counted_range", "(ab|cd){2,3}x", "abcdabx", "0,7 4,2"},
    {"group_plus_complex", "(ab)+", "ababx", "0,4 2,2"},
    {"group_lazy_complex", "(ab|cd)*?x", "abcdx", "0,5 2,2"},
    {"group_optional_complex", "(ab)?c", "abc", "0,3 0,2"},
    {"group_optional_complex_absent", "(ab)?c", "c", "0,1 -1,0"},
    {"group_around_star", "(a*)b", "aab", "0,3 0,2"},
    {"group_around_star_zero_width", "(a*)b", "b", "0,1 0,0"},
    {"group_single_byte_counted", "(a){2,3}", "aaaa", "0,3 2,1"},
    {"group_single_byte_lazy", "(a)+?", "aaa", "0,1 0,1"},
    {"group_counted_inner_backtrack", "(a|ab)(c|bcd)(d*)", "abcd", "0,4 0,1 1,3 4,0"},
    // alternation: the first alternative that lets the whole pattern match
    {"alt_first_wins", "a|ab", "ab", "0,1"},
    {"alt_order", "ab|a", "ab", "0,2"},
    {"alt_second_when_first_fails_later", "x(a|ab)c", "xabc", "0,4 1,2"},
    {"alt_leftmost_beats_order", "b|a", "ab", "0,1"},
    {"alt_empty_branch", "a(|b)c", "abc", "0,3 1,1"},
    {"alt_top_three", "x|y|z", "--z", "2,1"},
    // quantifiers, greedy versus lazy
    {"plus_greedy", "a+", "aaa", "0,3"},
    {"plus_lazy", "a+?", "aaa", "0,1"},
    {"star_lazy_empty", "a*?", "aaa", "0,0"},
    {"question_greedy", "a?", "a", "0,1"},
    {"question_lazy", "a??", "a", "0,0"},
    {"star_greedy_html", "<.*>", "<a><b>", "0,6"},
    {"star_lazy_html", "<.*?>", "<a><b>", "0,3"},
    {"star_greedy_backtracks", "a.*c", "abcbc", "0,5"},
    {"star_lazy_extends", "a.*?c", "abcbc", "0,3"},
    {"class_star_lazy_extends", "a[bc]*?c", "abbbcc", "0,5"},
    {"class_star_lazy_stops", "a[b]*?c", "abxc", "none"},
    {"brace_range_greedy", "a{2,3}", "aaaa", "0,3"},
    {"brace_range_lazy", "a{2,3}?", "aaaa", "0,2"},
    {"brace_min_greedy", "a{2,}", "aaaa", "0,4"},
    {"brace_min_lazy", "a{2,}?", "aaaa", "0,2"},
    {"brace_exact", "a{2}", "aaa", "0,2"},
    {"brace_exact_too_few", "a{3}", "aa", "none"},
    {"brace_zero", "ba{0}c", "bc", "0,2"},
    {"brace_eight_digits", "a{0,99999999}", "aaa", "0,3"},
    {"brace_leading_zeros", "a{002}", "aaa", "0,2"},
    {"star_then_literal_backtrack", R"(\d*5)", "12545", "0,5"},
    {"star_then_literal_lazy", R"(\d*?5)", "12545", "0,3"},
    {"plus_then_group_literal", R"(\d+(x))", "12x", "0,3 2,1"},
    // back-references
    {"backref", R"((a+)b\1)", "aaabaa", "1,5 1,2"},
    {"backref_word", R"((\w)\1)", "abccd", "2,2 2,1"},
    {"backref_to_unset_group_fails", R"(\1(a))", "aa", "none"},
    {"backref_in_failed_alternative", R"((a)|\1b)", "b", "none"},
    {"backref_to_missing_group", R"((a)\9)", "aa", "none"},
    {"backref_case_insensitive", R"((?i)(a)\1)", "aA", "0,2 0,1"},
    {"backref_case_sensitive", R"((a)\1)", "aA", "none"},
    {"backref_repeated", R"((ab)\1+)", "ababab", "0,6 0,2"},
    {"backref_empty_group", R"((a*)x\1)", "xa", "0,1 0,0"},
    {"backref_inside_own_group_next_round", R"((a|b\1)+)", "aba", "0,3 1,2"},
    // i modifier: ASCII letters only
    {"i_literal", "(?i)abc", "xABC", "1,3"},
    {"i_off_by_default", "abc", "ABC", "none"},
    {"i_class_range", "(?i)[a-c]+", "CbA", "0,3"},
    {"i_class_negated", "(?i)[^a]", "Ab", "1,1"},
    {"i_class_upper_range", "(?i)[A-C]+", "cBa", "0,3"},
    {"i_non_ascii_unchanged", "(?i)\xC3\xA9", "\xC3\x89", "none"},
    {"i_from_here_on", "a(?i)b", "aB", "0,2"},
    {"i_not_before", "a(?i)b", "AB", "none"},
    {"i_switched_off", "(?i)a(?-i)b", "AB", "none"},
    {"i_switched_off_ok", "(?i)a(?-i)b", "Ab", "0,2"},
    {"i_until_group_end", "((?i)a)b", "AB", "none"},
    {"i_inside_group", "((?i)a)b", "Ab", "0,2 0,1"},
    {"i_across_alternatives", "a(?i)b|c", "C", "0,1"},
    {"i_single_letter_quantified", "(?i)a+", "AaA", "0,3"},
    {"i_dual_first_bytes", "(?i)http://", "xHtTp://", "1,7"},
    {"i_digits_unaffected", "(?i)1a", "1A", "0,2"},
    {"modifier_several", "(?im-s)^a.", "b\nA\n", "none"},
    {"modifier_several_ok", "(?im-s)^a.", "b\nAx", "2,2"},
    // x modifier
    {"x_blanks_ignored", "(?x) a b # comment\n c", "abc", "0,3"},
    {"x_escaped_blank", R"((?x)a\ b)", "a b", "0,3"},
    {"x_class_blank_literal", "(?x)[ ]", " ", "0,1"},
    {"x_quantifier_after_blank", "(?x)a +", "aaa", "0,3"},
    {"x_off_blanks_literal", "a b", "a b", "0,3"},
    {"x_scope_ends_with_group", "((?x) a )b c", "ab c", "0,4 0,1"},
    // g modifier
    {"g_off_plus", "(?-g)a+", "aaa", "0,1"},
    {"g_off_braces", "(?-g)a{2,3}", "aaaa", "0,2"},
    {"g_off_star", "(?-g)<.*>", "<a><b>", "0,3"},
    {"g_back_on", "(?-g)a+(?g)b+", "aabbb", "0,5"},
};

// Makes one test per row, named like Pattern/Syntax.FirstMatch/backref_word, so a filter can pick
// a single row or a family such as *backref*. Without the lambda the rows would be numbered by
// position, and inserting one would rename those after it. A new row needs nothing but its entry
// in the table, because ValuesIn takes the whole array.
INSTANTIATE_TEST_SUITE_P(Pattern, Syntax, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

} // namespace
} // namespace tw::pattern::test
