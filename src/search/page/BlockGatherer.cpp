#include "search/page/BlockGatherer.hpp"

#include "pattern/ByteSearch.hpp"
#include "search/page/CharacterReferences.hpp"

namespace tw {

BlockGatherer::BlockGatherer(const SiteProfile& profile, const CodePage& codePage)
    : profile_(profile), codePage_(codePage) {
    if (codePage_.IsUtf8()) {
        startKeyBytes_ = codePage_.FromUtf16(profile_.StartKey);
        endKeyBytes_ = codePage_.FromUtf16(profile_.EndKey);
    }
}

void BlockGatherer::ClearBlock() {
    while (!block_.empty()) {
        spare_.push_back(std::move(block_.back()));
        block_.pop_back();
    }
}

void BlockGatherer::AppendToBlock(std::string_view line) {
    if (spare_.empty()) {
        block_.emplace_back(line);
        return;
    }
    block_.push_back(std::move(spare_.back()));
    spare_.pop_back();
    block_.back().assign(line);
}

std::string_view BlockGatherer::BlockLine(std::string_view line) {
    if (!profile_.Options.Entities || line.find('&') == std::string_view::npos)
        return TrimView(line);
    decoded_.clear();
    AppendDecodedReferences(line, codePage_, decoded_);
    return TrimView(decoded_);
}

BlockGatherer::KeysFound BlockGatherer::OutsideReferences(std::string_view line, KeysFound keys) const {
    if (line.find('&') == std::string_view::npos)
        return keys;
    if (codePage_.IsUtf8())
        return {keys.Start && OccursOutsideReferences(line, startKeyBytes_),
                keys.End && OccursOutsideReferences(line, endKeyBytes_)};
    const std::u16string line16 = codePage_.ToUtf16(line);
    return {keys.Start && OccursOutsideReferences(line16, profile_.StartKey),
            keys.End && OccursOutsideReferences(line16, profile_.EndKey)};
}

bool BlockGatherer::KeyCursor::InLine(std::string_view line) {
    if (Key.empty())
        return false;
    const char* from = line.data();
    if (!Searched || (Next && Next < from)) {
        Searched = true;
        const auto rest = static_cast<std::size_t>(Page.data() + Page.size() - from);
        Next = static_cast<const char*>(pattern::FindBytes(from, rest, Key.data(), Key.size()));
    }
    return Next && Next + Key.size() <= line.data() + line.size();
}

BlockGatherer::KeysFound BlockGatherer::FindKeys(std::string_view line) const {
    const std::u16string& start = profile_.StartKey;
    const std::u16string& end = profile_.EndKey;
    // (Under UTF-8 the gatherer's key cursors answer: a byte search on whole characters gives the
    // answer of the UTF-16 search.)
    if (start.empty() && end.empty())
        return {};
    const std::u16string line16 = codePage_.ToUtf16(line); // once for both keys
    return {!start.empty() && line16.find(start) != std::u16string::npos,
            !end.empty() && line16.find(end) != std::u16string::npos};
}

} // namespace tw
