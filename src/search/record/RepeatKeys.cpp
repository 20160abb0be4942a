#include "search/record/RepeatKeys.hpp"

namespace tw {

namespace {

// How many web addresses and telephone numbers the last run on this thread recorded.
struct RepeatSetSizes {
    std::size_t Urls = 0;
    std::size_t Phones = 0;
};
thread_local RepeatSetSizes tLastRunSets;

} // namespace

RepeatKeys::RepeatKeys(const Collation& collation) : collation_(collation) {
    seenUrls_.ExpectKeys(tLastRunSets.Urls);
    seenPhones_.ExpectKeys(tLastRunSets.Phones);
}

RepeatKeys::~RepeatKeys() {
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

} // namespace tw
