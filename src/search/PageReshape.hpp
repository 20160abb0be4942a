#pragma once
// The one place where a fetched page is made into the text the block gatherer cuts into lines.
// The steps run in a fixed order, each only when the profile asks for it: the body is decoded
// from its character set into the code page, then either a JSON page becomes lines (one block of
// lines per listing) or every tag begins a line of its own (breaktags), then HTML character
// references are decoded. A profile without these switches gets the decoded body and nothing
// else. Tested by PageReshapeTest.cpp.
#include "search/SiteProfile.hpp"
#include "text/CodePage.hpp"
#include "text/PageCharset.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace tw {

// Deepest nesting of arrays and objects a JSON page may have.
inline constexpr std::size_t kMaxJsonDepth = 512;
// The lines made of a JSON page may be at most this many times its size (plus kJsonLinesSlack):
// each leaf repeats the keys that lead to it, so a page of long keys nested deep could otherwise
// grow into lines without bound.
inline constexpr std::size_t kMaxJsonGrowth = 4;
inline constexpr std::size_t kJsonLinesSlack = 1u << 20;

// What reshaping a page found out, for a host that says why a run found nothing.
struct PageFacts {
    std::string DeclaredCharset; // the set the page declares, lower-cased; empty when none
    bool CharsetDiffers = false; // the profile reads the page with a set that is not the declared one
    std::string NoListings;      // for a JSON page that gives no listing, why ("holds no text '...'")
};

// Every "<" that is not the first byte of a line gets a line break (LF) before it.
void BreakBeforeTags(std::string& text);

// 'text' (in the code page) with its HTML character references decoded into the code page: named
// ones ("&amp;", "&hellip;"), decimal ("&#19978;") and hexadecimal ("&#x4e0a;") ones, each with
// its closing ";". A no-break space becomes a space, a control character (a line break among them)
// a space, a number that is no character U+FFFD; characters the code page lacks become what
// CodePage::FromUtf16 makes of them. Any other "&" stays as it is.
std::string DecodeCharacterReferences(std::string_view text, const CodePage& codePage);

// The lines of a JSON page (in the code page): each element of the array at 'path' (dotted object
// keys; empty: the top value) becomes the lines "{", one "key=value" per leaf (keys of nested
// objects joined with ".", array items as "key[0]"), "}". Strings are unescaped into the code page
// with control characters as spaces; numbers, true, false and null are written as in the page.
// With 'start' the JSON begins right after the first occurrence of that text and ends where its
// value ends. Throws Error for JSON that is not well-formed, naming the byte offset in 'page'.
// 'facts.NoListings' tells why there is no element: no 'start' text, or no array at 'path'.
std::string JsonPageLines(std::string_view page, std::string_view path, std::string_view start,
                          const CodePage& codePage, PageFacts& facts);

class PageReshaper {
public:
    // Throws Error for a page character set the system does not know.
    PageReshaper(const SiteProfile& profile, const CodePage& codePage);
    // 'page', the body as received, becomes the text the gatherer cuts. 'contentType' is the
    // response's "Content-Type" value (empty for a page file).
    PageFacts Reshape(std::string& page, std::string_view contentType) const;

private:
    const SiteOptions& options_;
    CodePage codePage_;
    PageDecoder decoder_;
};

} // namespace tw
