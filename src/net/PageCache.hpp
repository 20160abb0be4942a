#pragma once
// The pages kept for conditional requests: per page address, the last page's validators ("ETag",
// "Last-Modified"), its "Content-Type" and its decoded body. A site that answers the next request
// for the address with "304 Not Modified" has the kept page read again. Memory only, and bounded:
// one page per address, all bodies together at most a byte budget.
//
// A watcher asks for the same addresses run after run, one after the other. When a new page does
// not fit the budget, pages nobody asked for in this round of addresses or the one before are
// dropped, the one kept longest ago first; pages asked for lately stay, and a page that still does
// not fit is not kept. (Dropping the oldest page instead would drop, in every round, the very page
// asked for next.) A round ends when an address is asked for a second time, or after
// kRoundAddresses addresses. Tested by PageCacheTest.cpp.
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace tw::net {

inline constexpr std::size_t kPageCacheBytes = 64u << 20;
inline constexpr std::size_t kRoundAddresses = 4096;
// A validator is sent back only when it is at most this long and holds no control byte (a tab
// aside): it goes out as a request header line, and nothing from a server reaches the wire raw.
inline constexpr std::size_t kMaxValidatorBytes = 1024;

// True when 'value' may go out as a validator (see kMaxValidatorBytes).
bool IsSendableValidator(std::string_view value);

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
    // As Find, for a request about to go out: the address counts as asked for in this round.
    const KeptPage* Ask(const std::string& address);
    // Keeps 'body' and its validators for 'address' in place of the page kept before, as the
    // newest page, making room as the header says. A page larger than the budget alone, one that
    // does not fit, and one with a validator that may not be sent are not kept (and the address's
    // old page is dropped).
    void Keep(const std::string& address, std::string_view etag, std::string_view lastModified,
              std::string_view contentType, std::string_view body);
    // The page of 'address' was confirmed by a 304: it becomes the newest, and validators the 304
    // sent replace the kept ones (those that may be sent; the page is dropped when the new ones
    // would pass the budget).
    void Confirm(const std::string& address, const std::string* etag, const std::string* lastModified);
    void Drop(const std::string& address);

    // The bytes every kept page counts against the budget.
    std::size_t Bytes() const { return bytes_; }
    std::size_t Count() const { return pages_.size(); }

private:
    struct Entry {
        std::string Address;
        KeptPage Page;
        std::int64_t AskedRound = -2; // the last round the address was asked for in
    };
    static std::size_t SizeOf(const Entry& entry);
    void Erase(std::list<Entry>::iterator it);
    bool AskedLately(const Entry& entry) const { return entry.AskedRound + 1 >= round_; }
    // Drops pages not asked for lately, oldest first, until 'size' more bytes fit; false when
    // they still do not.
    bool MakeRoom(std::size_t size);

    std::size_t maxBytes_;
    std::size_t bytes_ = 0;
    std::list<Entry> pages_; // kept or confirmed longest ago first
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
    std::int64_t round_ = 0;
    std::unordered_set<std::string> askedThisRound_;
};

} // namespace tw::net
