// Substitution templates: how a template is cut into literal text and group references, and how
// it is filled from a matcher's groups.
#include "pattern/Template.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tw::pattern {
namespace {

// The template expanded with group n written as "<n>": shows each reference the template holds.
std::string References(std::string_view tmpl) {
    std::string out;
    Template(tmpl).Expand(out, [](int group) { return "<" + std::to_string(group) + ">"; });
    return out;
}

TEST(Template, ReferencesAndLiteralText) {
    struct Case {
        const char* tmpl;
        const char* references; // each group n as "<n>"
        const char* literal;    // AppendLiteralTo: every group empty
        std::size_t mostBytes;  // MostBytes(5)
    } cases[] = {
        {"$1-$2-$3", "<1>-<2>-<3>", "--", 17},
        {"${1}x${2}", "<1>x<2>", "x", 11},
        {"${1}0", "<1>0", "0", 6},
        {"$10", "<10>", "", 5}, // digits read as far as they go
        {"$01", "<1>", "", 5},  // a leading zero
        {"$&|${&}|$0|${0}", "<0>|<0>|<0>|<0>", "|||", 23},
        {"$14${14}", "<14><14>", "", 10},        // the last group there is
        {"$15${15}$149", "", "", 0},             // groups past it are empty
        {"$99999999999999999999999", "", "", 0}, // no overflow
        {"$15$99999$", "$", "$", 1},
        {"$", "$", "$", 1}, // a "$" that begins no reference stands for itself
        {"a$", "a$", "a$", 2},
        {"$x", "$x", "$x", 2},
        {"$ $x ", "$ $x ", "$ $x ", 5},
        {"${", "${", "${", 2},
        {"${}", "${}", "${}", 3},
        {"${x}", "${x}", "${x}", 4},
        {"${1", "${1", "${1", 3},
        {"${&", "${&", "${&", 3},
        {"$$1", "$<1>", "$", 6},
        {"\\$1\\", "$1\\", "$1\\", 3}, // an escaped "$"; a "\" at the end stands for itself
        {"\\\\$3", "\\<3>", "\\", 6},
        {"\\n", "n", "n", 1},
        {"\\", "\\", "\\", 1},
        {"a\\", "a\\", "a\\", 2},
        {"${12}$1$1", "<12><1><1>", "", 15},
        {"plain", "plain", "plain", 5},
        {"", "", "", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(References(c.tmpl), c.references) << "template " << c.tmpl;
        std::string literal;
        Template(c.tmpl).AppendLiteralTo(literal);
        EXPECT_EQ(literal, c.literal) << "template " << c.tmpl;
        EXPECT_EQ(Template(c.tmpl).MostBytes(5), c.mostBytes) << "template " << c.tmpl;
    }
}

TEST(Template, FillsFromTheGroupsOfTheLastSearch) {
    Matcher matcher;
    matcher.SetExpression("(a)(b)?(c)");
    const Template tmpl("[$1|$2|$3|$&|$4]");
    std::string out = "kept:";
    ASSERT_TRUE(matcher.Exec("xac"));
    tmpl.AppendTo(out, matcher); // group 2 took no part; the pattern has no group 4
    EXPECT_EQ(out, "kept:[a||c|ac|]");
    // After a search that found nothing every group is empty: the literal text alone.
    ASSERT_FALSE(matcher.Exec("nothing"));
    out.clear();
    tmpl.AppendTo(out, matcher);
    std::string literal;
    tmpl.AppendLiteralTo(literal);
    EXPECT_EQ(out, "[||||]");
    EXPECT_EQ(out, literal);
}

} // namespace
} // namespace tw::pattern
