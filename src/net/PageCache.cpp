#include "net/PageCache.hpp"

namespace tw::net {

bool IsSendableValidator(std::string_view value) {
    if (value.size() > kMaxValidatorBytes)
        return false;
    for (char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7f)
            return false;
    }
    return true;
}

std::size_t PageCache::SizeOf(const Entry& entry) {
    const KeptPage& page = entry.Page;
    return entry.Address.size() + page.ETag.size() + page.LastModified.size() + page.ContentType.size() +
           page.Body.size();
}

const KeptPage* PageCache::Find(const std::string& address) const {
    const auto it = index_.find(address);
    return it == index_.end() ? nullptr : &it->second->Page;
}

const KeptPage* PageCache::Ask(const std::string& address) {
    if (askedThisRound_.size() >= kRoundAddresses || askedThisRound_.contains(address)) {
        ++round_;
        askedThisRound_.clear();
    }
    askedThisRound_.insert(address);
    const auto it = index_.find(address);
    if (it == index_.end())
        return nullptr;
    it->second->AskedRound = round_;
    return &it->second->Page;
}

void PageCache::Erase(std::list<Entry>::iterator it) {
    bytes_ -= SizeOf(*it);
    index_.erase(it->Address);
    pages_.erase(it);
}

void PageCache::Drop(const std::string& address) {
    if (const auto it = index_.find(address); it != index_.end())
        Erase(it->second);
}

bool PageCache::MakeRoom(std::size_t size) {
    for (auto it = pages_.begin(); it != pages_.end() && bytes_ + size > maxBytes_;) {
        const auto next = std::next(it);
        if (!AskedLately(*it))
            Erase(it);
        it = next;
    }
    return bytes_ + size <= maxBytes_;
}

void PageCache::Keep(const std::string& address, std::string_view etag, std::string_view lastModified,
                     std::string_view contentType, std::string_view body) {
    const std::size_t size = address.size() + etag.size() + lastModified.size() + contentType.size() + body.size();
    // The address's old page lends its memory to the new one.
    Entry entry{address, {}};
    if (const auto it = index_.find(address); it != index_.end()) {
        const auto node = it->second;
        bytes_ -= SizeOf(*node);
        entry.Page = std::move(node->Page);
        index_.erase(it);
        pages_.erase(node);
    }
    if (size > maxBytes_ || !IsSendableValidator(etag) || !IsSendableValidator(lastModified) || !MakeRoom(size))
        return;
    KeptPage& page = entry.Page;
    page.ETag.assign(etag);
    page.LastModified.assign(lastModified);
    page.ContentType.assign(contentType);
    page.Body.assign(body);
    entry.AskedRound = askedThisRound_.contains(address) ? round_ : -2;
    pages_.push_back(std::move(entry));
    index_[address] = std::prev(pages_.end());
    bytes_ += size;
}

void PageCache::Confirm(const std::string& address, const std::string* etag, const std::string* lastModified) {
    const auto it = index_.find(address);
    if (it == index_.end())
        return;
    const auto node = it->second;
    bytes_ -= SizeOf(*node);
    // Held out of the list while room is made, so that it is not dropped for itself.
    std::list<Entry> held;
    held.splice(held.begin(), pages_, node);
    KeptPage& page = node->Page;
    if (etag && IsSendableValidator(*etag))
        page.ETag = *etag;
    if (lastModified && IsSendableValidator(*lastModified))
        page.LastModified = *lastModified;
    const std::size_t size = SizeOf(*node);
    // New validators may be longer than the old: the budget holds again.
    if (!MakeRoom(size)) {
        index_.erase(it);
        return;
    }
    pages_.splice(pages_.end(), held, node);
    bytes_ += size;
}

} // namespace tw::net
