#!/usr/bin/env python3
"""Writes src/search/page/HtmlEntities.cpp, the table of HTML's named character references, from
the HTML standard's list of them (https://html.spec.whatwg.org/entities.json) as Python's
html.entities.html5 holds it. The output names the Python version it was made with.

Usage: scripts/make-html-entities.py [OUTPUT]   (default: src/search/page/HtmlEntities.cpp)

Only the names written with their ";" are kept (the character reference reader takes no other);
each is stored without "&" and ";" with its characters in UTF-8, sorted by name as bytes for the
binary search of NamedReferenceUtf8. Standard library only.
"""
import html.entities
import os
import platform
import sys

SOURCE = "https://html.spec.whatwg.org/entities.json"
# The reader (search/page/CharacterReferences.cpp) takes names of at most this many ASCII letters
# and digits.
LONGEST_NAME = 32

HEAD = """\
// The named character references of HTML: each name (without "&" and ";") with its characters in
// UTF-8, sorted by name as bytes for a binary search. A name stands for one or two characters.
//
// Made by scripts/make-html-entities.py from the HTML standard's list of named character
// references, {source},
// as Python {python}'s html.entities.html5 holds it: the {count} names written with ";".
// Do not edit: run the script again.
#include "search/page/HtmlEntities.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>

namespace tw {{

namespace {{

struct NamedReference {{
    std::string_view Name;
    std::string_view Utf8;
}};

// clang-format off
constexpr NamedReference kNamedReferences[] = {{
"""

TAIL = """\
};
// clang-format on

// Where the names of each first byte begin in the table (its last entry: the table's size), so a
// lookup searches the names of one letter only.
constexpr auto kFirstByteStarts = [] {
    std::array<std::size_t, 257> starts{};
    std::size_t at = 0;
    for (std::size_t byte = 0; byte < 256; ++byte) {
        starts[byte] = at;
        while (at < std::size(kNamedReferences) && static_cast<unsigned char>(kNamedReferences[at].Name[0]) == byte)
            ++at;
    }
    starts[256] = at;
    return starts;
}();
static_assert(kFirstByteStarts[256] == std::size(kNamedReferences), "the table is sorted by its first bytes");

} // namespace

std::string_view NamedReferenceUtf8(std::string_view name) {
    if (name.empty())
        return {};
    const auto first = static_cast<unsigned char>(name[0]);
    const auto* begin = kNamedReferences + kFirstByteStarts[first];
    const auto* end = kNamedReferences + kFirstByteStarts[first + 1];
    const auto* at =
        std::lower_bound(begin, end, name, [](const NamedReference& r, std::string_view n) { return r.Name < n; });
    return at != end && at->Name == name ? at->Utf8 : std::string_view{};
}

} // namespace tw
"""


def c_string(data):
    """A C++ string literal of the bytes: printable ASCII as itself, every other byte (and the quote,
    the backslash and the question mark, which could begin a trigraph) as a hex escape; a hex digit
    right after an escape starts a new literal."""
    out, escaped = '"', False
    for b in data:
        if 0x20 <= b < 0x7F and b not in b'"\\?':
            ch = chr(b)
            if escaped and ch in "0123456789abcdefABCDEF":
                out += '" "'
            out += ch
            escaped = False
        else:
            out += f"\\x{b:02x}"
            escaped = True
    return out + '"'


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "src", "search", "page", "HtmlEntities.cpp")
    names = sorted((name[:-1].encode("ascii"), chars.encode("utf-8"))
                   for name, chars in html.entities.html5.items() if name.endswith(";"))
    for name, chars in names:
        if len(name) > LONGEST_NAME or not name.isalnum():
            raise SystemExit(f"the reader cannot take the name {name.decode()!r}")
        if not chars:
            raise SystemExit(f"{name.decode()!r} stands for no character")
    lines = [HEAD.format(source=SOURCE, python=platform.python_version(), count=len(names))]
    lines += [f"    {{{c_string(name)}, {c_string(chars)}}},\n" for name, chars in names]
    lines.append(TAIL)
    with open(output, "w", encoding="ascii", newline="\n") as f:
        f.write("".join(lines))


if __name__ == "__main__":
    main()
