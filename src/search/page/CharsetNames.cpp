#include "search/page/CharsetNames.hpp"

#include "text/PageCharset.hpp"

#include <string>

namespace tw {

namespace {

// A character set name for comparing: lower case, without "-" and "_".
std::string SqueezedName(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c == '-' || c == '_')
            continue;
        out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

} // namespace

bool ReadsDeclared(std::string_view readAs, std::string_view declared) {
    const std::string from = SqueezedName(readAs), page = SqueezedName(declared);
    if (from == "auto" || from == page)
        return true;
    // Two labels of one set ("gbk" and "x-gbk", "utf-8" and "unicode-1-1-utf-8").
    const std::string_view fromSet = SetOfCharsetLabel(readAs), pageSet = SetOfCharsetLabel(declared);
    if (!pageSet.empty() && (fromSet == pageSet || (from == "gb18030" && pageSet == "GBK")))
        return true;
    if (from == "gb18030")
        return page == "gbk" || page == "gb2312";
    return from == "gbk" && page == "gb2312";
}

} // namespace tw
