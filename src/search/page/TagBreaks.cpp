#include "search/page/TagBreaks.hpp"

namespace tw {

void BreakBeforeTags(std::string& text) {
    // Counted first, then moved back to front in place: one pass each, no second page in memory.
    std::size_t added = 0;
    for (std::size_t i = 1; i < text.size(); ++i)
        if (text[i] == '<' && text[i - 1] != '\n' && text[i - 1] != '\r')
            ++added;
    if (added == 0)
        return;
    std::size_t from = text.size();
    text.resize(text.size() + added);
    std::size_t to = text.size();
    while (added > 0) {
        const char c = text[--from];
        text[--to] = c;
        if (c == '<' && from > 0 && text[from - 1] != '\n' && text[from - 1] != '\r') {
            text[--to] = '\n';
            --added;
        }
    }
}

} // namespace tw
