#pragma once
// The keyword test's byte search: does any of the user's keyword lines occur in a text? The
// non-blank lines are indexed by their first byte, so that a text is searched for all of them in
// one pass over its bytes; a blank line rejects nothing. HostKeywords keeps the index of the host's
// current lines, read again only when the host says they may have changed. Tested through
// RecordEvaluatorTest.cpp.
#include "search/SearchHost.hpp"
#include "text/Text.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace tw {

class KeywordIndex {
public:
    // Indexes the non-blank lines of 'lines' (a copy is kept).
    void Build(const StringList& lines);
    // The lines it was built from.
    const StringList& Lines() const { return lines_; }
    // The first non-blank line; empty when there is none.
    std::string_view First() const { return first_; }
    // True when any non-blank line occurs in 'text'.
    bool In(std::string_view text) const;

private:
    // A keyword's first eight bytes (fewer for a shorter one) as a word and the mask of the bytes
    // it has, so that most places of a text are ruled out without a compare.
    struct Keyword {
        std::uint64_t Head = 0, HeadMask = 0;
        std::string_view Text; // a view into lines_
    };
    // The keywords of one first byte, and the first bytes (up to eight) all of them share.
    struct Bucket {
        std::uint64_t Head = 0, HeadMask = 0;
        std::vector<Keyword> Keywords;
    };

    // The eight bytes of 'text' from 'at' on as a word (the first in the lowest byte); zeros past
    // its end.
    static_assert(std::endian::native == std::endian::little);
    static std::uint64_t HeadAt(std::string_view text, std::size_t at) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + at, std::min<std::size_t>(8, text.size() - at));
        return word;
    }
    static std::uint64_t MaskOf(std::size_t bytes) {
        return bytes >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * bytes)) - 1;
    }
    // Narrows the bucket's head to the bytes all its keywords share.
    static void ShareHead(Bucket& bucket);

    StringList lines_;
    std::string_view first_;
    Bucket byFirstByte_[256];
};

inline bool KeywordIndex::In(std::string_view text) const {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const Bucket& bucket = byFirstByte_[static_cast<unsigned char>(text[i])];
        if (bucket.Keywords.empty())
            continue;
        const std::uint64_t head = HeadAt(text, i);
        if ((head ^ bucket.Head) & bucket.HeadMask)
            continue;
        const std::size_t rest = text.size() - i;
        for (const Keyword& keyword : bucket.Keywords) {
            if (keyword.Text.size() <= rest && ((head ^ keyword.Head) & keyword.HeadMask) == 0 &&
                (keyword.Text.size() <= 8 ||
                 std::memcmp(text.data() + i + 8, keyword.Text.data() + 8, keyword.Text.size() - 8) == 0))
                return true;
        }
    }
    return false;
}

// The host's keyword lines, indexed, for the block under evaluation.
class HostKeywords {
public:
    // The lines are read again when the host's keyword revision moved or is unknown (0); the index
    // is rebuilt when they changed.
    const KeywordIndex& Current(SearchHost& host);

private:
    StringList read_;                     // the lines as last read, kept for their storage
    std::unique_ptr<KeywordIndex> index_; // made at the first keyword test
    std::uint64_t revision_ = 0;          // the host's keyword revision the lines were read at
};

} // namespace tw
