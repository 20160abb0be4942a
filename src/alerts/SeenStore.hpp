#pragma once
// The hits already announced, kept across runs and restarts (seen.dat) so that only new listings
// are announced again. A hit is known by its web-address column, or its telephone column where the
// address is empty, compared as the run's repeat test compares (letter case ignored). A key longer
// than kMaxKeyBytes is kept as a digest of its collation key, so equal keys still meet.
//
// A hit whose push has not gone out yet (it failed, a stop cut the run short, or it did not fit
// into the run's pushes) is kept as owed, with its text for the push: it counts as known, so the
// result list and the balloon do not call it new again, and it goes out with a later push. A text
// is kept whole or not at all, so a push never carries half a character.
//
// A repost (a seller's listing put up again under a new address) is known by its telephone and
// title together: each announced hit leaves that pair's digest (of both collation keys), and a hit
// whose pair is known is no new listing whatever its address.
//
// A key's time is when its hit was last seen, to the hour: a hit seen again an hour or more after
// its key's time renews it. Keys whose time is more than kMaxAgeSeconds ago (listings gone for a
// week) are forgotten, at load and before every run; of more than kMaxKeys those seen longest ago
// are dropped. Owed hits are not forgotten by age.
//
// The file is ours: a header line, then one line per key, the one seen longest ago first: "<unix seconds> <text>"
// for an announced key, "p<unix seconds> <text> <hit>" for an owed one, "t<unix seconds> #<digest>"
// for a telephone and title. Texts are in the code page with "%", CR and LF written as %25, %0D
// and %0A, and spaces in an owed key as %20 (a program that knows only announced keys skips the
// owed and the telephone-and-title lines as damage and reads the rest). At most kMaxKeys of the
// keys and kMaxKeys of the telephone-and-title pairs are kept. A file that is not ours or is damaged
// starts an empty store; a damaged line (a time before 1970 or past the year 9999 included) is
// skipped. Every store this program saves is smaller than the read limit, kMaxSeenFileBytes.
// Tested by SeenStoreTest.cpp and SeenFileTest.cpp.
#include "text/Collation.hpp"
#include "text/Text.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tw {

class SeenStore {
public:
    static constexpr std::size_t kMaxKeys = 20000;
    static constexpr std::int64_t kMaxAgeSeconds = 7 * 24 * 60 * 60;
    // A key seen again is renewed once its time is this old.
    static constexpr std::int64_t kRenewSeconds = 60 * 60;
    // Keys longer than this are kept as "#" and 16 hexadecimal digits.
    static constexpr std::size_t kMaxKeyBytes = 512;
    // The owed hits' texts kept for the pushes, together; a text past it is not kept.
    static constexpr std::size_t kMaxOwedTextBytes = 8u << 20;
    static constexpr std::string_view kHeader = "ticketwatch seen 1";

    // 'collation' must outlive the store.
    explicit SeenStore(const Collation& collation) : collation_(&collation) {}

    // The store read from the bytes of seen.dat at time 'now' (unix seconds): keys older than
    // kMaxAgeSeconds are forgotten, and of more than kMaxKeys only the newest are read.
    static SeenStore Parse(std::string_view bytes, const Collation& collation, std::int64_t now);
    std::string Format() const;

    bool Contains(std::string_view key) const;
    // Records 'key' as announced at 'now'; false when it is known already (it is then renewed).
    bool Add(std::string_view key, std::int64_t now);
    // Records 'key' as shown at 'now' with its push owed, and 'hit' (the hit's text) for that
    // push while the owed texts stay within kMaxOwedTextBytes; false when it is known already (it
    // is then renewed).
    bool AddOwed(std::string_view key, std::string_view hit, std::int64_t now);
    // The number of owed hits, and their texts, oldest first (empty where a text was not kept).
    std::size_t OwedCount() const { return owed_; }
    StringList OwedHits() const;
    // The push went out: every owed hit counts as announced at 'now'.
    void SettleOwed(std::int64_t now) { SettleOwed(owed_, now); }
    // A push carried the 'count' owed hits seen longest ago: they count as announced at 'now'.
    void SettleOwed(std::size_t count, std::int64_t now);

    // Whether a hit of this telephone and title was announced (letter case ignored).
    bool ContainsListing(std::string_view phone, std::string_view title) const;
    // Records the telephone and title of a hit announced at 'now'; false when known (it is then
    // renewed).
    bool AddListing(std::string_view phone, std::string_view title, std::int64_t now);
    // Forgets the keys announced more than kMaxAgeSeconds before 'now'.
    void ForgetOld(std::int64_t now);

    // The number of keys (telephone and title pairs not counted).
    std::size_t Size() const { return keys_.size(); }
    // Changes with every change of the store, so a caller can tell when to save it.
    std::uint64_t Revision() const { return revision_; }

private:
    struct Entry {
        std::int64_t Time;
        std::string Text;
        bool Owed = false;
        std::string Hit;      // an owed hit's text, possibly empty
        bool Listing = false; // a telephone and title's digest, kept in listings_
    };
    // The digest a telephone and title are kept as.
    std::string ListingKey(std::string_view phone, std::string_view title) const;
    // The map an entry's key is in.
    std::unordered_map<std::string, std::list<Entry>::iterator>& MapOf(const Entry& entry) {
        return entry.Listing ? listings_ : keys_;
    }
    // The text a key is kept as: itself, or its digest when it is longer than kMaxKeyBytes.
    std::string StoredKey(std::string_view key) const;
    // Inserts the entry, or renews the one of its key; true when it was inserted.
    bool Insert(Entry entry);
    // Drops the entries seen longest ago past kMaxKeys.
    void DropOldest();
    // Erases the entry 'at' points to; the next one.
    std::list<Entry>::iterator Erase(std::list<Entry>::iterator at);

    const Collation* collation_;
    std::list<Entry> entries_;                                             // the one seen longest ago first
    std::unordered_map<std::string, std::list<Entry>::iterator> keys_;     // by the collation key of its text
    std::unordered_map<std::string, std::list<Entry>::iterator> listings_; // by the digest
    std::size_t owed_ = 0;
    std::size_t owedTextBytes_ = 0;
    std::uint64_t revision_ = 0;
};

// The key a hit is known by: its web address, or its telephone number where that is empty.
std::string_view HitKey(std::string_view url, std::string_view phone);

inline constexpr const char* kSeenFileName = "seen.dat";
// A seen.dat larger than this is not ours.
inline constexpr std::size_t kMaxSeenFileBytes = 64u << 20;
// The largest store a save writes: every line at its longest (a time of 20 characters, every byte
// of the key and of the kept owed texts escaped to three).
static_assert(SeenStore::kHeader.size() + 1 + SeenStore::kMaxKeys * (1 + 20 + 1 + 3 * SeenStore::kMaxKeyBytes + 1 + 1) +
                      SeenStore::kMaxKeys * (1 + 20 + 1 + 17 + 1) + 3 * SeenStore::kMaxOwedTextBytes <
                  kMaxSeenFileBytes,
              "a saved store must always load");

// The store kept at 'path': empty when there is no file, or one that cannot be read or is damaged.
SeenStore LoadSeenFile(const std::filesystem::path& path, const Collation& collation, std::int64_t now);
// Replaces the file at 'path' by the store as the settings file is replaced (ReplaceFileBytes):
// through a temporary file of its own name, flushed before it takes the file's place, a symbolic
// link kept. Throws Error "Cannot create file "<path>". <reason>" when it cannot; the old file is
// then left as it was.
void SaveSeenFile(const std::filesystem::path& path, const SeenStore& store);

} // namespace tw
