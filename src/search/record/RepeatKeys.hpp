#pragma once
// The repeat tests of one run: a listing whose web address, or whose telephone number, was already
// seen in this run is a repeat. Both are compared by their collation keys (letter case ignored).
// The keys are made once per block, and both sets are asked for their slots at once, so that the
// memory of both arrives together. A watcher runs the same search again and again: the sets of a
// run start at about the size the last run on this thread reached. Tested through
// RecordEvaluatorTest.cpp and KeySetTest.cpp.
#include "search/record/KeySet.hpp"
#include "text/Collation.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace tw {

class RepeatKeys {
public:
    // 'collation' must outlive the object. Keys made for another's sets ('ownSets' false, a
    // prejudger's) neither expect the last run's sizes nor leave theirs for the next run.
    explicit RepeatKeys(const Collation& collation, bool ownSets = true);
    ~RepeatKeys();
    RepeatKeys(const RepeatKeys&) = delete;
    RepeatKeys& operator=(const RepeatKeys&) = delete;

    // Forgets the keys of the last block.
    void Forget() { ready_ = false; }
    // Made for the block under evaluation.
    bool Ready() const { return ready_; }
    // The keys of the block's web address and telephone, their hashes, and both sets' slots asked for.
    void Make(const std::string& url, const std::string& phone);
    // Record the keys made; false when the set held the key already (a repeat). What they record
    // stays recorded whatever the block's verdict.
    bool InsertUrl() { return seenUrls_.Insert(urlKey_, urlHash_); }
    bool InsertPhone() { return seenPhones_.Insert(phoneKey_, phoneHash_); }

    // The keys made, for the sets of another RepeatKeys of the run, and such keys put in here.
    const std::string& UrlKey() const { return urlKey_; }
    const std::string& PhoneKey() const { return phoneKey_; }
    std::uint32_t UrlHash() const { return urlHash_; }
    std::uint32_t PhoneHash() const { return phoneHash_; }
    void Put(std::string_view urlKey, std::string_view phoneKey, std::uint32_t urlHash, std::uint32_t phoneHash);

private:
    const Collation& collation_;
    KeySet seenUrls_;
    KeySet seenPhones_;
    std::string urlKey_, phoneKey_; // the collation keys under test
    std::uint32_t urlHash_ = 0, phoneHash_ = 0;
    bool ready_ = false;
    bool ownSets_ = true;
};

} // namespace tw
