#pragma once
// Substitution templates: the replacement texts of value-replace rules, the output templates of
// column rules and the match command's templates. A template is parsed once into literal pieces
// and group references, then expanded against any number of matches:
//   "$n"         group n, its digits read as far as they go ("$12" is group 12, "$01" group 1)
//   "${n}"       group n ("${1}0" is group 1, then "0")
//   "$&", "${&}" the whole match (group 0, as "$0")
//   "\c"         the character c itself ("\$1" is "$1", "\\" a backslash); a "\" at the end is itself
// Any other "$" stands for itself ("$", "$x", "${", "${x}", "${1"). Groups above 14, groups the
// pattern lacks, groups that took no part and every group after a search that found nothing are
// empty. Tested by TemplateTest.cpp.
#include "pattern/Pattern.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tw::pattern {

class Template {
public:
    explicit Template(std::string_view tmpl = {});

    // Appends the template filled from the groups of 'matcher''s last search.
    void AppendTo(std::string& out, const Matcher& matcher) const {
        Expand(out, [&](int group) { return matcher.Match(group); });
    }
    // Appends the template filled by 'group(n)', the text of group n (0 to kMaxGroups).
    template <typename GroupText> void Expand(std::string& out, GroupText&& group) const;
    // Appends the template's literal text alone: every group reference is empty.
    void AppendLiteralTo(std::string& out) const;
    // The most bytes an expansion can append when no group is longer than 'groupBytes'.
    std::size_t MostBytes(std::size_t groupBytes) const;

private:
    struct Piece {
        int Group;            // -1: literal text; 0 to kMaxGroups: a group
        std::size_t From = 0; // literal text in text_
        std::size_t Size = 0;
    };
    void AddLiteral(std::string_view text);
    void AddGroup(long group);

    std::string text_;
    std::vector<Piece> pieces_;
};

template <typename GroupText> void Template::Expand(std::string& out, GroupText&& group) const {
    for (const Piece& piece : pieces_) {
        if (piece.Group < 0)
            out.append(text_, piece.From, piece.Size);
        else
            out.append(group(piece.Group));
    }
}

} // namespace tw::pattern
