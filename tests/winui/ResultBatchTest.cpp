// The result list's waiting entries: what goes into the box, whatever the entries and the box hold.
#include "winui/ResultBatch.hpp"

#include <gtest/gtest.h>

#include <vector>

using tw::winui::ResultBatch;

TEST(ResultBatchTest, TheBatchAppendsEveryEntryAsTheBoxWouldOneByOne) {
    struct Case {
        const char* What;
        std::vector<std::u16string> Entries;
        std::size_t BoxLength;
        std::wstring Text;
    };
    const Case cases[] = {
        {"into an empty box: no line break first", {u"a", u"b"}, 0, L"a\r\nb"},
        {"after text: a line break first", {u"a"}, 5, L"\r\na"},
        {"an empty entry first is an empty line", {u"", u"b"}, 3, L"\r\n\r\nb"},
        {"an empty entry last is an empty line", {u"a", u""}, 0, L"a\r\n"},
        {"line breaks inside an entry become CR LF", {u"x\ny", u"z\r\nw"}, 0, L"x\r\ny\r\nz\r\nw"},
        {"nothing appended: nothing to put in", {}, 4, L""},
    };
    for (const Case& c : cases) {
        ResultBatch batch;
        for (const std::u16string& entry : c.Entries)
            batch.Add(entry);
        EXPECT_EQ(batch.Empty(), c.Entries.empty()) << c.What;
        EXPECT_EQ(batch.Take(c.BoxLength), c.Text) << c.What;
        EXPECT_TRUE(batch.Empty()) << c.What << ": taken";
    }
}

TEST(ResultBatchTest, OnlyTheFirstEntryOfABatchStartsIt) {
    // The window arms its flush timer once a batch, at its first entry, an empty one too.
    ResultBatch batch;
    EXPECT_TRUE(batch.Add(u""));
    EXPECT_FALSE(batch.Add(u"b"));
    batch.Take(0);
    EXPECT_TRUE(batch.Add(u"c"));
    batch.Clear();
    EXPECT_TRUE(batch.Empty());
    EXPECT_TRUE(batch.Add(u"d"));
}
