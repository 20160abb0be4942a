/*
 * Holds one block's two collation keys with their hashes, filled by Make from the texts or by Put
 * from another object's keys, ready for the inserts to test and record.
 */
#include "search/record/RepeatKeys.hpp"

namespace tw {

namespace {

// How many web addresses and telephone numbers the last run on this thread recorded.
struct RepeatSetSizes {
    std::size_t Urls = 0;
    std::size_t Phones = 0;
};
// Each thread has its own copy, so no lock is needed; its first run finds zeros.
thread_local RepeatSetSizes tLastRunSets;

} // namespace

RepeatKeys::RepeatKeys(const Collation& collation, bool ownSets) : collation_(collation), ownSets_(ownSets) {
    if (!ownSets_)
        return;
    seenUrls_.ExpectKeys(tLastRunSets.Urls);
    seenPhones_.ExpectKeys(tLastRunSets.Phones);
}

RepeatKeys::~RepeatKeys() {
    if (ownSets_)
        tLastRunSets = {seenUrls_.Size(), seenPhones_.Size()};
}

void RepeatKeys::Make(const std::string& url, const std::string& phone) {
    collation_.SortKey(url, urlKey_);
    collation_.SortKey(phone, phoneKey_);
    urlHash_ = KeySet::Hash(urlKey_);
    phoneHash_ = KeySet::Hash(phoneKey_);
    seenUrls_.Prefetch(urlHash_);
    seenPhones_.Prefetch(phoneHash_);
    ready_ = true;
}

// The hashes must belong to these same keys, as they are taken over without being recomputed.
void RepeatKeys::Put(std::string_view urlKey, std::string_view phoneKey, std::uint32_t urlHash,
                     std::uint32_t phoneHash) {
    // Copied, so the views need only last for the call.
    urlKey_.assign(urlKey);
    phoneKey_.assign(phoneKey);
    urlHash_ = urlHash;
    phoneHash_ = phoneHash;
    seenUrls_.Prefetch(urlHash_);
    seenPhones_.Prefetch(phoneHash_);
    ready_ = true;
}

} // namespace tw
