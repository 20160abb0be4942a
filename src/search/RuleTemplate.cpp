/*
 * Cuts a template into pieces in one pass, so that filling it needs no parsing. The constructor
 * stores literal text in one string and lets pieces refer to it by offset, in output order. The
 * three const methods then walk those pieces and change nothing in the object.
 */
#include "search/RuleTemplate.hpp"

namespace tw {

RuleTemplate::RuleTemplate(std::string_view t) {
    // "$n" (digits as far as they go), "${n}", "$&" and "${&}" are groups; groups above 14 are
    // empty; a backslash gives the character after it; any other "$" stands for itself.
    auto literal = [&](std::string_view text) {
        // Neighbouring literals join into one piece: "a\$b" becomes the single piece "a$b".
        // Growing Size is enough because text_ holds literals alone, so the last literal piece
        // ends where text_ ends.
        if (!pieces_.empty() && pieces_.back().Group < 0)
            pieces_.back().Size += text.size();
        else
            pieces_.push_back({-1, text_.size(), text.size()});
        text_.append(text);
    };
    auto group = [&](long g) {
        if (g <= pattern::kMaxGroups)
            pieces_.push_back({static_cast<int>(g)});
    };
    auto digits = [&](std::size_t& j) {
        long g = 0;
        while (j < t.size() && t[j] >= '0' && t[j] <= '9') {
            // g stops growing once past the limit, so a long number cannot overflow, yet its
            // digits are still consumed: "$123" yields nothing, not group 12 and a "3".
            if (g <= pattern::kMaxGroups)
                g = g * 10 + (t[j] - '0');
            ++j;
        }
        return g;
    };
    const std::size_t n = t.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = t[i];
        if (c == '\\') {
            // A backslash at the very end has nothing to escape and stands for itself.
            literal(t.substr(i + 1 < n ? i + 1 : i, 1));
            i += i + 1 < n ? 2 : 1;
            continue;
        }
        if (c != '$' || i + 1 >= n) {
            literal(t.substr(i, 1));
            ++i;
            continue;
        }
        const char d = t[i + 1];
        if (d >= '0' && d <= '9') {
            std::size_t j = i + 1;
            group(digits(j));
            i = j;
            continue;
        }
        if (d == '&') {
            group(0);
            i += 2;
            continue;
        }
        if (d == '{') {
            const std::size_t j = i + 2;
            if (j + 1 < n && t[j] == '&' && t[j + 1] == '}') {
                group(0);
                i = j + 2;
                continue;
            }
            std::size_t k = j;
            const long g = digits(k);
            // k > j refuses "${}". On a refusal only the "$" is taken as text and scanning resumes
            // at the brace, so "${1x}" comes out unchanged.
            if (k > j && k < n && t[k] == '}') {
                group(g);
                i = k + 1;
                continue;
            }
        }
        literal("$");
        ++i;
    }
}

void RuleTemplate::AppendTo(std::string& out, const pattern::Matcher& matcher) const {
    for (const Piece& piece : pieces_) {
        if (piece.Group < 0)
            out.append(text_, piece.From, piece.Size);
        else
            out.append(matcher.Match(piece.Group));
    }
}

// A group counts each time it is used: "$1-$1" with groupBytes 10 gives 21.
std::size_t RuleTemplate::MostBytes(std::size_t groupBytes) const {
    std::size_t bytes = 0;
    for (const Piece& piece : pieces_)
        bytes += piece.Group < 0 ? piece.Size : groupBytes;
    return bytes;
}

void RuleTemplate::AppendLiteralTo(std::string& out) const {
    for (const Piece& piece : pieces_) {
        if (piece.Group < 0)
            out.append(text_, piece.From, piece.Size);
    }
}

} // namespace tw
