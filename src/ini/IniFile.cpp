/*
 * Parses INI text into flat lists of sections and entries, with two hash tables that find them by
 * name without regard to ASCII case. Parse copies the text once, and names and values are views
 * into that copy, which the finished object keeps alive. Each line first looks its name up and
 * adds it only when it is new, which merges repeated sections and keeps the first of repeated
 * keys. Lookups go from section name to section number to entry, while listings follow a chain of
 * entry numbers in file order. Both tables depend on the hash and the comparison folding case
 * alike.
 */
#include "ini/IniFile.hpp"

#include "text/Error.hpp"
#include "text/Text.hpp"
#include "text/TextFile.hpp"

#include <chrono>
#include <random>

namespace tw {

namespace {

// Leaves bytes outside A to Z alone whatever the locale, so the other bytes of the file's code
// page are not changed.
char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        c = LowerAscii(c);
    return out;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

// The hash's key: drawn once per process, so that nobody can write a profile whose names all land
// on the same slots of the tables.
struct HashKey {
    std::uint64_t k0, k1;
};

// The key must stay the same for the life of the process, because the tables store hashes made
// with it. The static local is set once, even when several threads ask first.
const HashKey& ProcessHashKey() {
    static const HashKey key = [] {
        // The clock and the place of the stack mixed in too, for a system whose random device
        // gives the same numbers in every run.
        std::random_device device;
        int local = 0;
        // One call of the device gives 32 bits, so two are joined into 64.
        const auto draw = [&] { return (std::uint64_t{device()} << 32) ^ device(); };
        return HashKey{draw() ^ static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&local)),
                       draw() ^
                           static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
    }();
    return key;
}

std::uint64_t RotateLeft(std::uint64_t x, int b) {
    // 'b' must be from 1 to 63: with 0 the right shift would be by 64 bits, which is undefined.
    return (x << b) | (x >> (64 - b));
}

// SipHash-1-3 with the process's key over 'prefix' (8 bytes that set apart the sections' keys)
// and the lower-cased bytes of 's'.
std::size_t HashNoCase(std::string_view s, std::uint64_t prefix = 0) {
    const HashKey& key = ProcessHashKey();
    std::uint64_t v0 = key.k0 ^ 0x736f6d6570736575ull, v1 = key.k1 ^ 0x646f72616e646f6dull;
    std::uint64_t v2 = key.k0 ^ 0x6c7967656e657261ull, v3 = key.k1 ^ 0x7465646279746573ull;
    const auto round = [&] {
        v0 += v1;
        v1 = RotateLeft(v1, 13) ^ v0;
        v0 = RotateLeft(v0, 32);
        v2 += v3;
        v3 = RotateLeft(v3, 16) ^ v2;
        v0 += v3;
        v3 = RotateLeft(v3, 21) ^ v0;
        v2 += v1;
        v1 = RotateLeft(v1, 17) ^ v2;
        v2 = RotateLeft(v2, 32);
    };
    // One round per 8-byte word, the "1" in SipHash-1-3.
    const auto absorb = [&](std::uint64_t m) {
        v3 ^= m;
        round();
        v0 ^= m;
    };
    // Goes in ahead of the name, so the same key in two sections gets unrelated hashes.
    absorb(prefix);
    std::uint64_t word = 0;
    std::size_t i = 0;
    for (; i < s.size(); ++i) {
        // Byte i goes to bits 8 * (i % 8) and up, so "AB" becomes 0x61 | 0x62 << 8 = 0x6261. The
        // cast to unsigned char keeps bytes above 127 from spreading their sign over the word.
        word |= std::uint64_t{static_cast<unsigned char>(LowerAscii(s[i]))} << (8 * (i % 8));
        if (i % 8 == 7) {
            absorb(word);
            word = 0;
        }
    }
    // At most seven bytes are left over, so the top byte is free for the length, the 8 bytes of
    // the prefix included: 2 + 8 = 10 for "AB". An empty name still absorbs this word.
    absorb(word | (std::uint64_t{(s.size() + 8) & 0xFF} << 56));
    v2 ^= 0xFF;
    round();
    round();
    round();
    return static_cast<std::size_t>(v0 ^ v1 ^ v2 ^ v3);
}

// The 1 added keeps section 0 away from prefix 0, which the section names use. Widening first
// keeps the sum from wrapping.
std::size_t EntryHash(std::uint32_t section, std::string_view key) {
    return HashNoCase(key, std::uint64_t{section} + 1);
}

std::string_view Unquote(std::string_view v) {
    // The length test leaves a lone quotation mark as it is, since it is both first and last byte.
    // Only one pair is removed: ""x"" becomes "x" with its inner marks, and 'x" stays unchanged.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

} // namespace

// Probes slot after slot from the hash's own place. The loop ends because Add keeps at least half
// of the slots empty.
template <typename Matches>
std::uint32_t IniFile::Slots::Find(std::size_t hash, Matches&& matches, std::uint64_t* probes) const {
    // An empty table has no size to make a mask from.
    if (slots_.empty())
        return kNone;
    // The size is a power of two, 16 or a doubling of it, so the mask does the work of a
    // remainder: 16 slots give the mask 15.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        if (probes)
            ++*probes;
        const Slot& slot = slots_[i];
        // Items are not removed, so a gap proves that the item was never put further along.
        if (slot.item == kNone)
            return kNone;
        // The stored hash is compared first, which spares most text comparisons; 'matches' still
        // decides, as different names can share a hash.
        if (slot.hash == hash && matches(slot.item))
            return slot.item;
    }
}

// Does not look for duplicates: the caller must have found the name missing first.
void IniFile::Slots::Add(std::size_t hash, std::uint32_t item, std::uint64_t* probes) {
    // Sixteen slots take eight items, as (7 + 1) * 2 = 16 is not above 16; the ninth makes 18 and
    // doubles the table to 32.
    if ((used_ + 1) * 2 > slots_.size())
        Grow();
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    // Starts at 1 so that the free slot finally taken is counted too.
    std::uint64_t looked = 1;
    for (; slots_[i].item != kNone; ++looked)
        i = (i + 1) & mask;
    if (probes)
        *probes += looked;
    slots_[i] = Slot{hash, item};
    ++used_;
}

void IniFile::Slots::Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
    used_ = 0;
    // Places depend on the mask, so each item is put in again, with its stored hash and without
    // reading its name. The table is then at most a quarter full, so these calls of Add do not
    // grow it again.
    for (const Slot& slot : old)
        if (slot.item != kNone)
            Add(slot.hash, slot.item);
}

IniFile IniFile::Load(const std::filesystem::path& path) {
    try {
        return Parse(ReadFileBytes(path, kMaxFileBytes));
    } catch (const Error&) {
        // Only Error is turned into an empty profile; other exceptions, such as memory running
        // out, go on to the caller.
        return IniFile();
    }
}

IniFile IniFile::Parse(std::string_view source) {
    IniFile ini;
    // The views made below point into this string. It sits behind a shared pointer, so moving or
    // copying the IniFile leaves the bytes in place.
    auto text = std::make_shared<std::string>(source);
    std::uint32_t current = kNone;
    ForEachLine(std::string_view(*text), [&](std::string_view rawLine) {
        const std::string_view line = TrimView(rawLine);
        if (line.empty() || line.front() == ';')
            return;
        if (line.front() == '[') {
            const auto close = line.find(']');
            // Text after the bracket is ignored, and without a closing one the rest of the line is
            // the name: both "[ab]x" and "[ab" give "ab".
            const std::string_view name =
                TrimView(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1));
            // A section seen before becomes the current one again, so its later keys join the
            // earlier ones.
            current = ini.FindSection(name, &ini.readProbes_);
            if (current == kNone) {
                current = static_cast<std::uint32_t>(ini.sections_.size());
                ini.sections_.push_back(Section{name, kNone, kNone});
                ini.sectionSlots_.Add(HashNoCase(name), current, &ini.readProbes_);
            }
            return;
        }
        // The first '=' divides the line: "a=b=c" has the key "a" and the value "b=c".
        const auto eq = line.find('=');
        if (current == kNone || eq == std::string_view::npos)
            return;
        const std::string_view key = TrimView(line.substr(0, eq));
        if (ini.FindEntry(current, key, &ini.readProbes_) != kNone)
            return; // first occurrence counts
        // Trimmed before the marks are taken off, so blanks inside quotation marks are kept. The
        // length limit then applies to the value without its marks.
        std::string_view value = Unquote(TrimView(line.substr(eq + 1)));
        if (value.size() > kMaxValueBytes)
            value = value.substr(0, kMaxValueBytes);
        const auto index = static_cast<std::uint32_t>(ini.entries_.size());
        ini.entries_.push_back(Entry{key, value, current, kNone});
        ini.entrySlots_.Add(EntryHash(current, key), index, &ini.readProbes_);
        // Appends the entry to its section's chain. If entries 0 and 2 belong to one section and 1
        // to another, the first section gets first = 0, entry 0 gets next = 2, and last ends as 2.
        // The entry must already be in entries_, as growing that vector would invalidate a
        // reference into it.
        Section& section = ini.sections_[current];
        (section.last == kNone ? section.first : ini.entries_[section.last].next) = index;
        section.last = index;
    });
    ini.text_ = std::move(text);
    return ini;
}

std::uint32_t IniFile::FindSection(std::string_view section, std::uint64_t* probes) const {
    return sectionSlots_.Find(
        HashNoCase(section), [&](std::uint32_t i) { return EqualNoCase(sections_[i].name, section); }, probes);
}

// The section number is compared as well, since one table holds the entries of all sections.
std::uint32_t IniFile::FindEntry(std::uint32_t section, std::string_view key, std::uint64_t* probes) const {
    return entrySlots_.Find(
        EntryHash(section, key),
        [&](std::uint32_t i) { return entries_[i].section == section && EqualNoCase(entries_[i].key, key); }, probes);
}

std::optional<std::string> IniFile::Find(std::string_view section, std::string_view key) const {
    const std::uint32_t s = FindSection(section);
    if (s == kNone)
        return std::nullopt;
    const std::uint32_t e = FindEntry(s, key);
    if (e == kNone)
        return std::nullopt;
    // Returned as a copy, so it stays valid after the IniFile is gone.
    return std::string(entries_[e].value);
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const {
    auto v = Find(section, key);
    // A key written with an empty value gives the empty string; the default is only for a missing
    // section or key.
    return v ? *v : std::string(defaultValue);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const {
    auto v = Find(section, key);
    if (!v)
        return defaultValue;
    return TryStrToInt(*v).value_or(defaultValue);
}

std::vector<std::pair<std::string, std::string>> IniFile::Entries(std::string_view section) const {
    auto out = EntriesAsWritten(section);
    for (auto& entry : out)
        entry.first = Lower(entry.first);
    return out;
}

std::vector<std::pair<std::string, std::string>> IniFile::EntriesAsWritten(std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> out;
    const std::uint32_t s = FindSection(section);
    if (s == kNone)
        return out;
    // Follows the chain and not the list, so entries of other sections written in between are
    // skipped without being visited.
    for (std::uint32_t e = sections_[s].first; e != kNone; e = entries_[e].next)
        out.emplace_back(std::string(entries_[e].key), std::string(entries_[e].value));
    return out;
}

} // namespace tw
