#include "search/record/KeywordIndex.hpp"

namespace tw {

void KeywordIndex::Build(const StringList& lines) {
    lines_ = lines;
    first_ = {};
    for (auto& bucket : byFirstByte_)
        bucket.Keywords.clear();
    for (const std::string& line : lines_) {
        if (TrimView(line).empty())
            continue; // blank lines reject nothing
        if (first_.empty())
            first_ = line;
        byFirstByte_[static_cast<unsigned char>(line[0])].Keywords.push_back(
            {HeadAt(line, 0), MaskOf(line.size()), line});
    }
    for (Bucket& bucket : byFirstByte_) {
        if (!bucket.Keywords.empty())
            ShareHead(bucket);
    }
}

void KeywordIndex::ShareHead(Bucket& bucket) {
    // The bytes every keyword of the bucket has, from the first on, as far as they agree.
    std::uint64_t mask = ~std::uint64_t{0};
    const std::uint64_t head = bucket.Keywords.front().Head;
    for (const Keyword& keyword : bucket.Keywords)
        mask &= keyword.HeadMask;
    for (const Keyword& keyword : bucket.Keywords) {
        const std::uint64_t differ = (keyword.Head ^ head) & mask;
        if (differ)
            mask &= MaskOf(static_cast<std::size_t>(std::countr_zero(differ)) / 8);
    }
    bucket.Head = head & mask;
    bucket.HeadMask = mask;
}

const KeywordIndex& HostKeywords::Current(SearchHost& host) {
    if (!index_)
        index_ = std::make_unique<KeywordIndex>();
    // The lines are read again only when the host says they may have changed (or cannot say).
    const std::uint64_t revision = host.KeywordRevision();
    if (revision != 0 && revision == revision_)
        return *index_;
    host.ReadKeywordLines(read_);
    if (read_ != index_->Lines())
        index_->Build(read_);
    revision_ = revision;
    return *index_;
}

} // namespace tw
