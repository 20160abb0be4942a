#pragma once
// Reader for the site profile's INI syntax:
// - "[section]" lines start sections; "key=value" lines belong to the section above them;
// - section and key names match without regard to (ASCII) letter case;
// - blanks around names and values are ignored; a value enclosed in one pair of double or of single
//   quotation marks is read without them; a value is read as at most kMaxValueBytes bytes;
// - a line whose first non-blank byte is ';' is a comment; lines without '=' outside a section
//   header are ignored;
// - a section written more than once is read as one section; a key written more than once within
//   it: the first occurrence counts.
// Texts are bytes in the file's code page and are not converted.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw {

class IniFile {
public:
    static constexpr std::size_t kMaxValueBytes = 2047;
    static constexpr std::size_t kMaxFileBytes = 64u << 20; // the rest of a larger file is not read

    IniFile() = default;
    // Reads 'path'. A file that cannot be read gives an empty profile.
    static IniFile Load(const std::filesystem::path& path);
    static IniFile Parse(std::string_view text);

    // The value of 'key' in 'section', or nullopt when either is missing.
    std::optional<std::string> Find(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    // The value converted with the integer conversion; 'defaultValue' when missing or unreadable.
    int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
    // Every key of 'section' with its value, in file order, first occurrences only; the names in
    // lower case.
    std::vector<std::pair<std::string, std::string>> Entries(std::string_view section) const;
    // As Entries, the names as the file writes them (the first occurrence's letter case).
    std::vector<std::pair<std::string, std::string>> EntriesAsWritten(std::string_view section) const;

    // The slots of the name tables looked at while reading the file: a few per line, whatever the
    // names (their hash is keyed anew in every process). For tests and benchmarks.
    std::uint64_t ReadProbes() const { return readProbes_; }

private:
    // Names and values are views into text_, which copies of this object share.
    struct Entry {
        std::string_view key; // as written; matched without regard to letter case
        std::string_view value;
        std::uint32_t section;
        std::uint32_t next; // the section's next entry in file order, or kNone
    };
    struct Section {
        std::string_view name;
        std::uint32_t first;
        std::uint32_t last;
    };
    // Open-addressing table of item numbers under their hashes; the caller says which item matches.
    // One flat array for the whole file, so that reading costs the same per line however the
    // lines are spread over sections.
    class Slots {
    public:
        // Both add the slots they look at to 'probes' when it is given.
        template <typename Matches>
        std::uint32_t Find(std::size_t hash, Matches&& matches, std::uint64_t* probes = nullptr) const;
        void Add(std::size_t hash, std::uint32_t item, std::uint64_t* probes = nullptr);

    private:
        struct Slot {
            std::size_t hash = 0;
            std::uint32_t item = kNone;
        };
        void Grow();
        std::vector<Slot> slots_;
        std::size_t used_ = 0;
    };
    static constexpr std::uint32_t kNone = UINT32_MAX;

    std::uint32_t FindSection(std::string_view section, std::uint64_t* probes = nullptr) const;
    std::uint32_t FindEntry(std::uint32_t section, std::string_view key, std::uint64_t* probes = nullptr) const;

    std::shared_ptr<const std::string> text_;
    std::vector<Section> sections_;
    std::vector<Entry> entries_;
    Slots sectionSlots_; // by name
    Slots entrySlots_;   // by section and key
    std::uint64_t readProbes_ = 0;
};

} // namespace tw
