#pragma once
// The pages kept for conditional requests: per page address, the last page's validators ("ETag",
// "Last-Modified"), its "Content-Type" and its decoded body. A site that answers the next request
// for the address with "304 Not Modified" has the kept page read again. Memory only, and bounded:
// one page per address, all bodies together at most a byte budget, the page kept longest ago
// dropped first. Tested by PageCacheTest.cpp.
#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tw::net {

inline constexpr std::size_t kPageCacheBytes = 64u << 20;

struct KeptPage {
    std::string ETag;
    std::string LastModified;
    std::string ContentType;
    std::string Body;
};

class PageCache {
public:
    explicit PageCache(std::size_t maxBytes = kPageCacheBytes) : maxBytes_(maxBytes) {}

    // The page kept for 'address', or null.
    const KeptPage* Find(const std::string& address) const;
    // Keeps 'body' and its validators for 'address' in place of the page kept before, as the
    // newest page; older pages are dropped until every kept page fits the budget. A page larger
    // than the budget alone is not kept (and the address's old page is dropped).
    void Keep(const std::string& address, std::string_view etag, std::string_view lastModified,
              std::string_view contentType, std::string_view body);
    // The page of 'address' was confirmed by a 304: it becomes the newest, and validators the 304
    // sent replace the kept ones.
    void Confirm(const std::string& address, const std::string* etag, const std::string* lastModified);
    void Drop(const std::string& address);

    // The bytes every kept page counts against the budget.
    std::size_t Bytes() const { return bytes_; }
    std::size_t Count() const { return pages_.size(); }

private:
    using Entry = std::pair<std::string, KeptPage>; // address, page
    static std::size_t SizeOf(const Entry& entry);
    void Erase(std::list<Entry>::iterator it);

    std::size_t maxBytes_;
    std::size_t bytes_ = 0;
    std::list<Entry> pages_; // kept longest ago first
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

} // namespace tw::net
