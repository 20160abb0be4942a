#include "ini/IniFile.hpp"

#include "text/Text.hpp"

#include <fstream>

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
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return IniFile();
    std::string text;
    char chunk[1 << 16];
    while (text.size() < kMaxFileBytes && in.read(chunk, sizeof chunk).gcount() > 0)
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxFileBytes)
        text.resize(kMaxFileBytes);
    return Parse(text);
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
            current = nullptr;
            for (auto& s : ini.sections_)
                if (s.name == name)
                    current = &s;
            if (!current) {
                ini.sections_.push_back(Section{name, {}, {}});
                current = &ini.sections_.back();
            }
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
    const std::string name = Lower(section);
    for (const auto& s : sections_)
        if (s.name == name)
            return &s;
    return nullptr;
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
