#include "text/Collation.hpp"

#include <gtest/gtest.h>

namespace tw {
namespace {

const std::string kBeijingUtf8 = "\xE5\x8C\x97\xE4\xBA\xAC"; // 北京
const std::string kBeijingGbk = "\xB1\xB1\xBE\xA9";

TEST(Collation, IgnoresLetterCaseOnly) {
    for (const CodePage& cp : {CodePage::Utf8(), CodePage::Gbk()}) {
        Collation collation("zh_CN", cp);
        EXPECT_EQ(collation.Compare("HTTP://A/1", "http://a/1"), 0);
        EXPECT_EQ(collation.SortKey("HTTP://A/1"), collation.SortKey("http://a/1"));
        EXPECT_NE(collation.SortKey("http://a/1"), collation.SortKey("http://a/2"));
        EXPECT_NE(collation.SortKey(""), collation.SortKey(" x"));
        const std::string beijing = cp.IsUtf8() ? kBeijingUtf8 : kBeijingGbk;
        EXPECT_EQ(collation.SortKey(beijing), collation.SortKey(beijing));
        EXPECT_NE(collation.Compare(beijing, "beijing"), 0);
    }
}

} // namespace
} // namespace tw
