/*
 * Remembers announced hits and telephone-and-title pairs in one list, the one seen longest ago
 * first, with two maps that hold iterators into it. Adding goes through Insert, which renews a
 * known entry or appends a new one and then trims the excess from the front. The list, the maps
 * and the owed counters must change together, which is why removal goes through Erase. Parse
 * rebuilds this state from the text that Format writes, and LoadSeenFile and SaveSeenFile connect
 * the two to a file.
 */
#include "alerts/SeenStore.hpp"

#include "text/Error.hpp"
#include "text/FileReplace.hpp"
#include "text/TextFile.hpp"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace tw {

namespace {

// The latest time a line may hold: 9999-12-31 23:59:59 UTC. Times are unix seconds from 0 to this.
constexpr std::int64_t kLatestTime = 253'402'300'799;

// '%', CR and LF as %25, %0D and %0A, and with 'spaces' a space as %20.
std::string Escape(std::string_view text, bool spaces) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '%')
            out += "%25";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else if (c == ' ' && spaces)
            out += "%20";
        else
            out += c;
    }
    return out;
}

// Undoes Escape in a single pass, so decoded text is not decoded again: "%250A" gives "%0A", not a
// line feed. A "%" that starts none of the four codes, or has fewer than two characters after it,
// is kept as it stands.
std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const std::string_view code = text.substr(i + 1, 2);
            const char plain = code == "25" ? '%' : code == "0D" ? '\r' : code == "0A" ? '\n' : code == "20" ? ' ' : 0;
            if (plain != 0) {
                out += plain;
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// FNV-1a, 64 bits.
std::uint64_t Digest(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    return hash;
}

// Whether 'text' is what DigestText writes: "#" and 16 small hexadecimal digits.
bool IsDigestText(std::string_view text) {
    return text.size() == 17 && text[0] == '#' &&
           text.find_first_not_of("0123456789abcdef", 1) == std::string_view::npos;
}

bool IsLineBreak(char c) {
    return c == '\r' || c == '\n';
}

} // namespace

// The result is a view of one of the arguments, so it is valid only as long as that text is.
std::string_view HitKey(std::string_view url, std::string_view phone) {
    return url.empty() ? phone : url;
}

// "#" and the digest's 16 hexadecimal digits.
std::string DigestText(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::uint64_t digest = Digest(bytes);
    std::string stored(17, '#');
    // Fills from the lowest digit at index 16 down to index 1, so the "#" at index 0 stays and
    // leading zeros are written. The length is therefore 17 for any digest, as IsDigestText
    // requires.
    for (std::size_t i = 16; i > 0; --i, digest >>= 4)
        stored[i] = kHex[digest & 15];
    return stored;
}

std::string SeenStore::StoredKey(std::string_view key) const {
    // A key of 512 bytes is kept as it is, one of 513 becomes a digest. A digest has 17
    // characters, so passing a stored key through here again leaves it unchanged; Parse relies on
    // that.
    if (key.size() <= kMaxKeyBytes)
        return std::string(key);
    return DigestText(collation_->SortKey(key));
}

std::string SeenStore::ListingKey(std::string_view phone, std::string_view title) const {
    std::string keys = collation_->SortKey(phone);
    // The separator keeps the pairs apart: without it "12" with "3" and "1" with "23" could join
    // to the same bytes.
    keys += '\0';
    keys += collation_->SortKey(title);
    return DigestText(keys);
}

SeenStore SeenStore::Parse(std::string_view bytes, const Collation& collation, std::int64_t now) {
    SeenStore store(collation);
    std::size_t headerEnd = 0;
    while (headerEnd < bytes.size() && !IsLineBreak(bytes[headerEnd]))
        ++headerEnd;
    if (bytes.substr(0, headerEnd) != kHeader)
        return store;
    // The lines from the newest back, so that of a huge file only the newest kMaxKeys are decoded;
    // of a key written twice the newer line counts.
    std::size_t end = bytes.size();
    // Runs until both kinds are full, since lines of one kind may still be wanted when the other
    // has reached its bound.
    while (end > headerEnd && (store.keys_.size() < kMaxKeys || store.listings_.size() < kMaxKeys)) {
        std::size_t start = end;
        while (start > headerEnd && !IsLineBreak(bytes[start - 1]))
            --start;
        std::string_view line = bytes.substr(start, end - start);
        // Steps over one line break character. With CR LF endings this yields an extra empty line,
        // which the search for a space below skips.
        end = start > headerEnd ? start - 1 : headerEnd;
        const bool owed = !line.empty() && line[0] == 'p';
        const bool listing = !line.empty() && line[0] == 't';
        if (owed || listing)
            line.remove_prefix(1);
        const auto space = line.find(' ');
        if (space == std::string_view::npos || space == 0)
            continue;
        std::int64_t time = 0;
        const auto [timeEnd, ec] = std::from_chars(line.data(), line.data() + space, time);
        // A time outside the unix times this program writes is damage, as are the sums it would overflow.
        if (ec != std::errc() || timeEnd != line.data() + space || time < 0 || time > kLatestTime)
            continue;
        // An owed line passes whatever its age, even with a time later than 'now'; for the others
        // a future time counts as damage.
        if (!owed && (time > now || now - time > kMaxAgeSeconds))
            continue;
        std::string_view text = line.substr(space + 1);
        std::string_view hit;
        if (owed) {
            // Spaces within an owed key are written as %20, so the first space ends the key and
            // the rest, spaces included, is the hit's text.
            const auto keyEnd = text.find(' ');
            if (keyEnd == std::string_view::npos)
                continue;
            hit = text.substr(keyEnd + 1);
            text = text.substr(0, keyEnd);
        }
        if (listing) {
            if (store.listings_.size() >= kMaxKeys || !IsDigestText(text) ||
                store.listings_.contains(std::string(text)))
                continue;
            store.entries_.push_front({time, std::string(text), false, {}, true});
            store.listings_.emplace(std::string(text), store.entries_.begin());
            continue;
        }
        if (store.keys_.size() >= kMaxKeys)
            continue;
        std::string key = store.StoredKey(Unescape(text));
        if (key.empty())
            continue;
        std::string sortKey = collation.SortKey(key);
        if (store.keys_.contains(sortKey))
            continue;
        // Lines arrive newest first, so adding at the front restores the order of the file.
        store.entries_.push_front({time, std::move(key), owed, owed ? Unescape(hit) : std::string()});
        store.keys_.emplace(std::move(sortKey), store.entries_.begin());
    }
    // Goes from the oldest entry on, so the oldest owed texts get the room first. The sum never
    // passes the bound, so the subtraction below cannot wrap around.
    for (Entry& entry : store.entries_) {
        if (entry.Owed) {
            // The texts kept stay within their bound, whatever the file held; a text is kept whole.
            if (entry.Hit.size() > kMaxOwedTextBytes - store.owedTextBytes_)
                entry.Hit.clear();
            store.owedTextBytes_ += entry.Hit.size();
            ++store.owed_;
        }
    }
    return store;
}

std::string SeenStore::Format() const {
    std::string out(kHeader);
    out += '\n';
    for (const auto& entry : entries_) {
        if (entry.Owed)
            out += 'p';
        else if (entry.Listing)
            out += 't';
        out += std::to_string(entry.Time);
        out += ' ';
        out += Escape(entry.Text, entry.Owed);
        if (entry.Owed) {
            out += ' ';
            out += Escape(entry.Hit, false);
        }
        out += '\n';
    }
    return out;
}

bool SeenStore::Contains(std::string_view key) const {
    // The lookup must derive its key by the same two steps as Add and Insert, or known hits would
    // be missed.
    return keys_.contains(collation_->SortKey(StoredKey(key)));
}

bool SeenStore::Add(std::string_view key, std::int64_t now) {
    return Insert({now, StoredKey(key), false, {}});
}

bool SeenStore::AddOwed(std::string_view key, std::string_view hit, std::int64_t now) {
    // Either the whole text or nothing. An entry whose text does not fit is still owed, with an
    // empty text.
    const std::size_t kept = hit.size() <= kMaxOwedTextBytes - owedTextBytes_ ? hit.size() : 0;
    // The counters grow only for a new entry. A key already known keeps its owed state and its
    // earlier text.
    if (!Insert({now, StoredKey(key), true, std::string(hit.substr(0, kept))}))
        return false;
    owedTextBytes_ += kept;
    ++owed_;
    return true;
}

bool SeenStore::ContainsListing(std::string_view phone, std::string_view title) const {
    return listings_.contains(ListingKey(phone, title));
}

bool SeenStore::AddListing(std::string_view phone, std::string_view title, std::int64_t now) {
    return Insert({now, ListingKey(phone, title), false, {}, true});
}

bool SeenStore::Insert(Entry entry) {
    auto& map = MapOf(entry);
    std::string sortKey = entry.Listing ? entry.Text : collation_->SortKey(entry.Text);
    if (const auto known = map.find(sortKey); known != map.end()) {
        // Seen again: renewed, to the hour, so a listing that stays is not forgotten.
        const auto at = known->second;
        // After 3599 seconds nothing changes, after 3600 the entry is renewed. A clock set back
        // gives a negative difference and leaves the entry alone.
        if (entry.Time - at->Time >= kRenewSeconds) {
            at->Time = entry.Time;
            // Splicing moves the node without copying it, so the iterator held in the map stays
            // valid.
            entries_.splice(entries_.end(), entries_, at);
            ++revision_;
        }
        return false;
    }
    entries_.push_back(std::move(entry));
    map.emplace(std::move(sortKey), std::prev(entries_.end()));
    ++revision_;
    // The new entry is already at the end, so the trimming from the front removes older ones.
    DropOldest();
    return true;
}

StringList SeenStore::OwedHits() const {
    StringList hits;
    for (const auto& entry : entries_) {
        if (entry.Owed)
            hits.push_back(entry.Hit);
    }
    return hits;
}

// Takes the first 'count' owed entries in list order, the order OwedHits returns. A renewal
// between the two calls would change which entries those are.
void SeenStore::SettleOwed(std::size_t count, std::int64_t now) {
    if (owed_ == 0 || count == 0)
        return;
    // Announced now: they move to the newest end, so the age limit counts from the push. The end
    // is marked first, so the entries moved behind it are not met again.
    const auto end = entries_.end();
    // Settled entries wait in a list of their own and are appended together, which keeps their
    // order and the iterators in keys_.
    std::list<Entry> settled;
    for (auto at = entries_.begin(); at != end && count > 0;) {
        const auto next = std::next(at);
        if (at->Owed) {
            at->Owed = false;
            owedTextBytes_ -= at->Hit.size();
            at->Hit = std::string();
            // Never lowers a time, so a clock set back does not make the entry look older.
            at->Time = std::max(at->Time, now);
            settled.splice(settled.end(), entries_, at);
            --owed_;
            --count;
        }
        at = next;
    }
    entries_.splice(entries_.end(), settled);
    ++revision_;
}

// Walks the whole list instead of stopping at the first recent entry, since old owed entries may
// stand in front. An entry exactly kMaxAgeSeconds old is kept.
void SeenStore::ForgetOld(std::int64_t now) {
    bool any = false;
    for (auto at = entries_.begin(); at != entries_.end();) {
        if (!at->Owed && now - at->Time > kMaxAgeSeconds) {
            at = Erase(at);
            any = true;
        } else {
            ++at;
        }
    }
    if (any)
        ++revision_;
}

std::list<SeenStore::Entry>::iterator SeenStore::Erase(std::list<Entry>::iterator at) {
    // The map entry goes first, because its key is read from the list entry that is erased last.
    // The revision is left to the callers.
    if (at->Listing)
        listings_.erase(at->Text);
    else
        keys_.erase(collation_->SortKey(at->Text));
    if (at->Owed) {
        --owed_;
        owedTextBytes_ -= at->Hit.size();
    }
    return entries_.erase(at);
}

void SeenStore::DropOldest() {
    // Each kind within its bound: the oldest of the kind in excess goes.
    for (const bool listing : {false, true}) {
        // Each kind is measured by its own map, so many pairs cannot push out keys. Owed entries
        // get no exemption here, unlike in ForgetOld.
        const auto& map = listing ? listings_ : keys_;
        for (auto at = entries_.begin(); map.size() > kMaxKeys && at != entries_.end();)
            at = at->Listing == listing ? Erase(at) : std::next(at);
    }
}

SeenStore LoadSeenFile(const std::filesystem::path& path, const Collation& collation, std::int64_t now) {
    std::string bytes;
    try {
        // Asks for one byte more than the limit, so that a file of exactly the limit can be told
        // from a longer one.
        bytes = ReadFileBytes(path, kMaxSeenFileBytes + 1);
    } catch (const Error&) {
        return SeenStore(collation); // none yet, or unreadable: start afresh
    }
    if (bytes.size() > kMaxSeenFileBytes)
        return SeenStore(collation);
    return SeenStore::Parse(bytes, collation, now);
}

void SaveSeenFile(const std::filesystem::path& path, const SeenStore& store) {
    // The whole text is built before the file is touched.
    ReplaceFileBytes(path, store.Format());
}

} // namespace tw
