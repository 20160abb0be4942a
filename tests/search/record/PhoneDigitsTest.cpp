/*
 * Runs PhoneDigits over one table of telephone texts in two code pages and compares both parts of
 * the key it returns: whether the number is masked, and the text that stands for it.
 */
#include "search/record/PhoneDigits.hpp"

#include <gtest/gtest.h>

namespace tw {
namespace {

// Each row under UTF-8 and GBK, whose bytes for full-width digits, '＊' and '×' differ.
TEST(PhoneDigits, TheDigitsOrTheMaskedNumberAsWritten) {
    // The prefix 86 is dropped from "86 13800138000" but kept in "010-86123456", where it does not
    // lead. An empty string differs from null: "面议" holds no digits, yet is not masked.
    struct Row {
        std::u16string phone;
        const char* digits; // null: masked, kept as written
    } rows[] = {
        {u"13800138000", "13800138000"},
        {u"138-0013-8000", "13800138000"},
        {u"138 0013 8000", "13800138000"},
        {u"+86 138 0013 8000", "13800138000"},
        {u"+86-13800138000", "13800138000"},
        {u"86 13800138000", "13800138000"},
        {u"0086 13800138000", "13800138000"},
        {u"(+86) 10 6512 3456", "1065123456"},
        {u"１３８００１３８０００", "13800138000"},
        {u"＋８６　１３８－００１３－８０００", "13800138000"},
        {u"电话：13800138000（王先生）", "13800138000"},
        {u"010-86123456", "01086123456"},
        {u"86123456", "86123456"}, // a local number beginning with 86
        {u"面议", ""},
        {u"", ""},
        {u"138****8000", nullptr},
        {u"138＊＊＊＊8000", nullptr},
        {u"138××××8000", nullptr},
        {u"138xxxx8000", nullptr},
        {u"138XXXX8000", nullptr},
        {u"+86 138****8000", nullptr},
    };
    for (const CodePage& codePage : {CodePage::Utf8(), CodePage::Gbk()}) {
        for (const auto& row : rows) {
            const std::string phone = codePage.FromUtf16(row.phone);
            const PhoneKey key = PhoneDigits(phone, codePage);
            const std::string name = Utf16ToUtf8(row.phone) + (codePage.IsUtf8() ? " (UTF-8)" : " (GBK)");
            EXPECT_EQ(key.Masked, row.digits == nullptr) << name;
            // A masked number is compared with the encoded input itself, so "+86 138****8000" must
            // keep its prefix, blank and asterisks.
            EXPECT_EQ(key.Text, row.digits ? std::string(row.digits) : phone) << name;
        }
    }
}

} // namespace
} // namespace tw
