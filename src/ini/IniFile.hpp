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
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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
    // Every key of 'section' with its value, in file order, first occurrences only.
    std::vector<std::pair<std::string, std::string>> Entries(std::string_view section) const;

private:
    struct Section {
        std::string name;                                         // lower case
        std::vector<std::pair<std::string, std::string>> entries; // lower-case key, value
        std::unordered_map<std::string, std::size_t> index;       // key -> position in entries
    };
    const Section* FindSection(std::string_view section) const;
    std::vector<Section> sections_;
    std::unordered_map<std::string, std::size_t> sectionIndex_; // name -> position in sections_
};

} // namespace tw
