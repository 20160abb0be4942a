#pragma once
// The hits already announced, kept across runs and restarts (seen.dat) so that only new listings
// are announced again. A hit is known by its web-address column, or its telephone column where the
// address is empty, compared as the run's repeat test compares (letter case ignored).
//
// The file is ours: a header line, then one "<unix seconds> <text>" line per key, oldest first,
// texts in the code page with "%", CR and LF written as %25, %0D and %0A. A file that is not ours
// or is damaged starts an empty store; a damaged line is skipped. Tested by SeenStoreTest.cpp.
#include "text/Collation.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>

namespace tw {

class SeenStore {
public:
    static constexpr std::size_t kMaxKeys = 20000;
    static constexpr std::int64_t kMaxAgeSeconds = 7 * 24 * 60 * 60;
    static constexpr std::string_view kHeader = "ticketwatch seen 1";

    // 'collation' must outlive the store.
    explicit SeenStore(const Collation& collation) : collation_(&collation) {}

    // The store read from the bytes of seen.dat at time 'now' (unix seconds): keys older than
    // kMaxAgeSeconds are forgotten, and of more than kMaxKeys the oldest are dropped.
    static SeenStore Parse(std::string_view bytes, const Collation& collation, std::int64_t now);
    std::string Format() const;

    bool Contains(std::string_view text) const;
    // Records 'text' as announced at 'now'; false when it was announced before (it is not renewed).
    bool Add(std::string_view text, std::int64_t now);
    std::size_t Size() const { return entries_.size(); }

private:
    struct Entry {
        std::int64_t Time;
        std::string Text;
    };
    // Drops the oldest entries past kMaxKeys.
    void DropOldest();

    const Collation* collation_;
    std::deque<Entry> entries_;            // oldest first
    std::unordered_set<std::string> keys_; // collation keys of the entries' texts
};

// The key a hit is known by: its web address, or its telephone number where that is empty.
std::string_view HitKey(std::string_view url, std::string_view phone);

inline constexpr const char* kSeenFileName = "seen.dat";
// A seen.dat larger than this is not ours: 20,000 keys of the longest profile value fit in it.
inline constexpr std::size_t kMaxSeenFileBytes = 64u << 20;

// The store kept at 'path': empty when there is no file, or one that cannot be read or is damaged.
SeenStore LoadSeenFile(const std::filesystem::path& path, const Collation& collation, std::int64_t now);
// Replaces the file at 'path' by the store: the bytes go to "<path>.new" beside it, which is then
// renamed over the old file, so a crash while saving never leaves a truncated file. Throws Error
// "Cannot create file "<path>". <reason>" when it cannot; the old file is then left as it was.
void SaveSeenFile(const std::filesystem::path& path, const SeenStore& store);

} // namespace tw
