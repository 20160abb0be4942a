#pragma once
// A rule's output template ("$1 $2", "${&}", "\$") cut once into literal text and group
// references, then filled from a matcher's groups for every block of the run. Fills exactly as
// pattern::Matcher::Substitute does (RecordEvaluatorTest.cpp compares them).
#include "pattern/Pattern.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace tw {

class RuleTemplate {
public:
    explicit RuleTemplate(std::string_view tmpl = {});
    // Appends the template filled from the groups of 'matcher''s last search (empty groups after
    // a search that found nothing).
    void AppendTo(std::string& out, const pattern::Matcher& matcher) const;
    // Appends the template's literal text alone: every group reference is empty.
    void AppendLiteralTo(std::string& out) const;
    // The most bytes AppendTo can append when no group is longer than 'groupBytes'.
    std::size_t MostBytes(std::size_t groupBytes) const;

private:
    struct Piece {
        int Group;            // -1: literal text; 0 to 14: a group
        std::size_t From = 0; // literal text in text_
        std::size_t Size = 0;
    };
    std::string text_;
    std::vector<Piece> pieces_;
};

} // namespace tw
