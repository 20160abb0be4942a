/*
 * Keeps pages in a list ordered from oldest to newest, with a map from address to list node for
 * lookup. Keep and Confirm put their page at the end and drop pages from the front while the total
 * is over the budget; Find leaves the order alone. The list, the map and the byte total describe
 * the same pages, so a change to one needs the matching change to the others.
 */
#include "net/PageCache.hpp"

namespace tw::net {

std::size_t PageCache::SizeOf(const Entry& entry) {
    const KeptPage& page = entry.second;
    return entry.first.size() + page.ETag.size() + page.LastModified.size() + page.ContentType.size() +
           page.Body.size();
}

const KeptPage* PageCache::Find(const std::string& address) const {
    const auto it = index_.find(address);
    return it == index_.end() ? nullptr : &it->second->second;
}

// The node goes last, since its size and its address, the key for the map, are still read from it.
void PageCache::Erase(std::list<Entry>::iterator it) {
    bytes_ -= SizeOf(*it);
    index_.erase(it->first);
    pages_.erase(it);
}

void PageCache::Drop(const std::string& address) {
    if (const auto it = index_.find(address); it != index_.end())
        Erase(it->second);
}

void PageCache::Keep(const std::string& address, std::string_view etag, std::string_view lastModified,
                     std::string_view contentType, std::string_view body) {
    const std::size_t size = address.size() + etag.size() + lastModified.size() + contentType.size() + body.size();
    if (size > maxBytes_) {
        Drop(address);
        return;
    }
    // The address's old page lends its memory to the new one.
    Entry entry{address, {}};
    if (const auto it = index_.find(address); it != index_.end()) {
        const auto node = it->second;
        bytes_ -= SizeOf(*node);
        entry.second = std::move(node->second);
        index_.erase(it);
        pages_.erase(node);
    }
    KeptPage& page = entry.second;
    page.ETag.assign(etag);
    page.LastModified.assign(lastModified);
    page.ContentType.assign(contentType);
    page.Body.assign(body);
    // The old page is already out of the total here. With a budget of 100, pages of 60 and 30 and
    // a new one of 50, 140 is too much; dropping the 60 leaves 80, which fits.
    while (!pages_.empty() && bytes_ + size > maxBytes_)
        Erase(pages_.begin());
    pages_.push_back(std::move(entry));
    index_[address] = std::prev(pages_.end());
    bytes_ += size;
}

void PageCache::Confirm(const std::string& address, const std::string* etag, const std::string* lastModified) {
    const auto it = index_.find(address);
    if (it == index_.end())
        return;
    // Taken out at the old size and added back at the new one, so the total stays exact when the
    // validators change length.
    bytes_ -= SizeOf(*it->second);
    KeptPage& page = it->second->second;
    if (etag)
        page.ETag = *etag;
    if (lastModified)
        page.LastModified = *lastModified;
    // Relinks the node without copying it, so the iterator in the map stays valid.
    pages_.splice(pages_.end(), pages_, it->second);
    bytes_ += SizeOf(*it->second);
    // New validators may be longer than the old: the budget holds again.
    while (bytes_ > maxBytes_ && pages_.begin() != it->second)
        Erase(pages_.begin());
}

} // namespace tw::net
