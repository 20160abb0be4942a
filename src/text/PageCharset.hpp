#pragma once
// The character set of the listing pages (the site profile's pagecharset) and the decoding of a
// page body into the program's code page. Tested by PageCharsetTest.cpp.
#include "text/CodePage.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tw {

// The charset a page declares: the "charset" parameter of its Content-Type value, else what the
// look browsers make before they decode a page finds in the first 4096 bytes of the body: the
// first <meta charset="..."> or <meta http-equiv="Content-Type" content="...; charset=..."> tag
// outside comments, read attribute by attribute (quotes and blanks around the label dropped),
// whose label browsers know; a tag with an unknown label is passed over. A UTF-16 label reads as
// "utf-8" (the tag could be read as bytes), "x-user-defined" as "windows-1252". Lower-cased;
// empty when nothing names one.
std::string DeclaredCharset(std::string_view contentType, std::string_view body);

// The set browsers read for a character set label, without letter case and the blanks around it
// ("GBK" for "gb2312", "x-gbk" and "chinese"; "UTF-8" for "utf8"); empty for a label they do not know.
std::string_view SetOfCharsetLabel(std::string_view label);

class PageDecoder {
public:
    // 'charset': "auto", a UTF-8 name (the default "utf-8") or any name iconv knows. Throws Error
    // "Unknown page character set: '<charset>'" for a name iconv does not know.
    PageDecoder(const std::string& charset, const CodePage& codePage);

    // The body as text in the code page. UTF-8 pages go through DecodeUtf8Body; a page in another
    // set is converted through Unicode, each byte the set cannot read becoming U+FFFD. Under
    // "auto" the set is chosen as browsers choose it: a byte-order mark at the start (UTF-8,
    // UTF-16LE or UTF-16BE; the mark is dropped) wins; else the charset of 'contentType' (which
    // may be empty); else the page's <meta> tag as DeclaredCharset finds it. The labels of GBK
    // ("gb2312", "gbk", "x-gbk" ...) read as their superset GB18030; a label iconv does not know is
    // read by the name of the set browsers read for it; a page that declares nothing, or a set
    // neither names to iconv, is read as UTF-8.
    std::string Decode(std::string body, std::string_view contentType) const;

    // How Decode read a page: for counting a place in the decoded text back into the page's bytes.
    struct Reading {
        std::optional<CodePage> Set; // the set the bytes were read in; none: UTF-8 (or UTF-16, below)
        int Utf16 = 0;               // 2: the page was UTF-16, found by its byte-order mark
        std::size_t Skipped = 0;     // the byte-order mark dropped before the text
        bool Identity() const { return !Set && Utf16 == 0 && Skipped == 0; }
    };
    std::string Decode(std::string body, std::string_view contentType, Reading& reading) const;
    // The bytes of the page that made 'decodedPrefix', a start of Decode's text in the code page,
    // as 'reading' says it was read. Exact for pages whose characters the code page holds.
    std::size_t PageBytes(std::string_view decodedPrefix, const Reading& reading) const;

private:
    CodePage codePage_;
    bool auto_ = false;
    std::optional<CodePage> named_; // the set of every page; none for UTF-8
};

} // namespace tw
