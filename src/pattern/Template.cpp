#include "pattern/Template.hpp"

namespace tw::pattern {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The group number written in digits from 'at' on, 'at' moved past them. A number above
// kMaxGroups stops growing there: every such group is empty.
long ReadGroupNumber(std::string_view t, std::size_t& at) {
    long group = 0;
    for (; at < t.size() && IsDigit(t[at]); ++at) {
        if (group <= kMaxGroups)
            group = group * 10 + (t[at] - '0');
    }
    return group;
}

// The group reference that begins with the "$" at 'at': its group in 'group' and the place past
// it; 'at' itself when the "$" begins none.
std::size_t ReadReference(std::string_view t, std::size_t at, long& group) {
    const std::size_t n = t.size();
    if (at + 1 >= n)
        return at;
    const char d = t[at + 1];
    std::size_t end = at + 1;
    if (IsDigit(d)) {
        group = ReadGroupNumber(t, end);
        return end;
    }
    if (d == '&') {
        group = 0;
        return at + 2;
    }
    if (d != '{')
        return at;
    const std::size_t open = at + 2;
    if (open + 1 < n && t[open] == '&' && t[open + 1] == '}') {
        group = 0;
        return open + 2;
    }
    end = open;
    group = ReadGroupNumber(t, end);
    if (end > open && end < n && t[end] == '}')
        return end + 1;
    return at;
}

} // namespace

Template::Template(std::string_view t) {
    const std::size_t n = t.size();
    std::size_t i = 0;
    while (i < n) {
        if (t[i] == '\\') {
            AddLiteral(t.substr(i + 1 < n ? i + 1 : i, 1)); // a "\" at the end stands for itself
            i += i + 1 < n ? 2 : 1;
            continue;
        }
        long group = 0;
        const std::size_t end = t[i] == '$' ? ReadReference(t, i, group) : i;
        if (end == i) {
            AddLiteral(t.substr(i, 1));
            ++i;
            continue;
        }
        AddGroup(group);
        i = end;
    }
}

void Template::AddLiteral(std::string_view text) {
    if (!pieces_.empty() && pieces_.back().Group < 0)
        pieces_.back().Size += text.size();
    else
        pieces_.push_back({-1, text_.size(), text.size()});
    text_.append(text);
}

void Template::AddGroup(long group) {
    if (group <= kMaxGroups) // a higher group is empty: nothing to add
        pieces_.push_back({static_cast<int>(group)});
}

void Template::AppendLiteralTo(std::string& out) const {
    for (const Piece& piece : pieces_) {
        if (piece.Group < 0)
            out.append(text_, piece.From, piece.Size);
    }
}

std::size_t Template::MostBytes(std::size_t groupBytes) const {
    std::size_t bytes = 0;
    for (const Piece& piece : pieces_)
        bytes += piece.Group < 0 ? piece.Size : groupBytes;
    return bytes;
}

} // namespace tw::pattern
