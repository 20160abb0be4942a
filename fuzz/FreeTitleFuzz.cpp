// Arbitrary bytes as the free title test's texts: the departure, the destinations, the date box and
// a listing's title, under UTF-8 and GBK. The test must cost time linear in the title's length:
// with byte 0 odd the title is repeated to about kLongTitleBytes, so a reading that is quadratic in
// it runs into libFuzzer's -timeout. The cost grows with the number of places too (each is looked
// for on its own, as the test's contract says), so at most kMostPlaces destinations are taken.
//
// Input: byte 0, then lines: the departure, the destinations ("|" between them), the dates ("|"
// between them); the rest is the title.
#include "search/record/FreeDate.hpp"
#include "search/record/FreeTitle.hpp"
#include "text/CodePage.hpp"
#include "text/Text.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t kLongTitleBytes = 1 << 16;
constexpr std::size_t kMostPlaces = 4;

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

std::string_view TakeLine(std::string_view& text) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    return line;
}

tw::StringList Items(std::string_view text) {
    tw::StringList items;
    for (std::size_t at = 0; at <= text.size() && items.size() < kMostPlaces;) {
        const std::size_t end = std::min(text.find('|', at), text.size());
        items.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    return items;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const tw::CodePage utf8 = tw::CodePage::Utf8();
    static const tw::CodePage gbk = tw::CodePage::Gbk();
    if (size < 1)
        return 0;
    const bool repeat = data[0] & 1;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string departure(TakeLine(rest));
    const tw::StringList destinations = Items(TakeLine(rest));
    const tw::StringList dates = Items(TakeLine(rest));
    std::string title(rest);
    if (repeat && !title.empty())
        while (title.size() < kLongTitleBytes)
            title += rest;
    for (const tw::CodePage* cp : {&utf8, &gbk}) {
        tw::FreeTitle test(*cp);
        test.Prepare(departure, destinations, dates);
        const bool matches = test.Matches(title);
        const bool journey = test.HasJourney(title);
        // A title that passes names the journey.
        Check(!matches || journey);
        tw::FreeDate freeDate(*cp);
        freeDate.Prepare(dates);
        (void)freeDate.MatchesBytes(title);
        // The same texts again give the same answer.
        test.Prepare(departure, destinations, dates);
        Check(test.Matches(title) == matches);
    }
    return 0;
}
