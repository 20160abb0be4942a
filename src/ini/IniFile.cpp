#include "ini/IniFile.hpp"

#include "text/Error.hpp"
#include "text/Text.hpp"
#include "text/TextFile.hpp"

namespace tw {

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

} // namespace

IniFile IniFile::Load(const std::filesystem::path& path) {
    try {
        return Parse(ReadFileBytes(path, kMaxFileBytes));
    } catch (const Error&) {
        return IniFile();
    }
}

IniFile IniFile::Parse(std::string_view text) {
    IniFile ini;
    Section* current = nullptr;
    ForEachLine(text, [&](std::string_view rawLine) {
        const std::string_view line = TrimView(rawLine);
        if (line.empty() || line.front() == ';')
            return;
        if (line.front() == '[') {
            const auto close = line.find(']');
            const std::string name =
                Lower(TrimView(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1)));
            const auto [it, added] = ini.sectionIndex_.emplace(name, ini.sections_.size());
            if (added)
                ini.sections_.push_back(Section{name, {}, {}});
            current = &ini.sections_[it->second];
            return;
        }
        const auto eq = line.find('=');
        if (!current || eq == std::string_view::npos)
            return;
        std::string key = Lower(TrimView(line.substr(0, eq)));
        if (current->index.count(key))
            return; // first occurrence counts
        std::string_view value = Unquote(TrimView(line.substr(eq + 1)));
        if (value.size() > kMaxValueBytes)
            value = value.substr(0, kMaxValueBytes);
        current->index.emplace(key, current->entries.size());
        current->entries.emplace_back(std::move(key), std::string(value));
    });
    return ini;
}

const IniFile::Section* IniFile::FindSection(std::string_view section) const {
    const auto it = sectionIndex_.find(Lower(section));
    return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

std::optional<std::string> IniFile::Find(std::string_view section, std::string_view key) const {
    const Section* s = FindSection(section);
    if (!s)
        return std::nullopt;
    const auto it = s->index.find(Lower(key));
    if (it == s->index.end())
        return std::nullopt;
    return s->entries[it->second].second;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const {
    auto v = Find(section, key);
    return v ? *v : std::string(defaultValue);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const {
    auto v = Find(section, key);
    if (!v)
        return defaultValue;
    return TryStrToInt(*v).value_or(defaultValue);
}

std::vector<std::pair<std::string, std::string>> IniFile::Entries(std::string_view section) const {
    const Section* s = FindSection(section);
    return s ? s->entries : std::vector<std::pair<std::string, std::string>>{};
}

} // namespace tw
