#include "alerts/SeenStore.hpp"

#include "text/Error.hpp"
#include "text/Text.hpp"
#include "text/TextFile.hpp"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <system_error>

namespace tw {

namespace {

std::string Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '%')
            out += "%25";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const std::string_view code = text.substr(i + 1, 2);
            if (code == "25" || code == "0D" || code == "0A") {
                out += code == "25" ? '%' : code == "0D" ? '\r' : '\n';
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

} // namespace

std::string_view HitKey(std::string_view url, std::string_view phone) {
    return url.empty() ? phone : url;
}

SeenStore SeenStore::Parse(std::string_view bytes, const Collation& collation, std::int64_t now) {
    SeenStore store(collation);
    const StringList lines = TextToLines(bytes);
    if (lines.empty() || lines[0] != kHeader)
        return store;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const auto space = line.find(' ');
        std::int64_t time = 0;
        if (space == std::string::npos || space == 0)
            continue;
        const auto [end, ec] = std::from_chars(line.data(), line.data() + space, time);
        if (ec != std::errc() || end != line.data() + space || time > now || now - time > kMaxAgeSeconds)
            continue;
        std::string text = Unescape(std::string_view(line).substr(space + 1));
        if (text.empty() || store.Contains(text))
            continue;
        store.keys_.insert(collation.SortKey(text));
        store.entries_.push_back({time, std::move(text)});
    }
    store.DropOldest();
    return store;
}

std::string SeenStore::Format() const {
    std::string out(kHeader);
    out += '\n';
    for (const auto& entry : entries_) {
        out += std::to_string(entry.Time);
        out += ' ';
        out += Escape(entry.Text);
        out += '\n';
    }
    return out;
}

bool SeenStore::Contains(std::string_view text) const {
    return keys_.contains(collation_->SortKey(text));
}

bool SeenStore::Add(std::string_view text, std::int64_t now) {
    if (!keys_.insert(collation_->SortKey(text)).second)
        return false;
    entries_.push_back({now, std::string(text)});
    DropOldest();
    return true;
}

SeenStore LoadSeenFile(const std::filesystem::path& path, const Collation& collation, std::int64_t now) {
    std::string bytes;
    try {
        bytes = ReadFileBytes(path, kMaxSeenFileBytes + 1);
    } catch (const Error&) {
        return SeenStore(collation); // none yet, or unreadable: start afresh
    }
    if (bytes.size() > kMaxSeenFileBytes)
        return SeenStore(collation);
    return SeenStore::Parse(bytes, collation, now);
}

void SaveSeenFile(const std::filesystem::path& path, const SeenStore& store) {
    const std::string bytes = store.Format();
    std::filesystem::path temp = path;
    temp += ".new";
    const auto fail = [&](const std::string& reason) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        throw Error("Cannot create file \"" + path.string() + "\". " + reason);
    };
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            fail(std::strerror(errno));
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out)
            fail("Stream write error");
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec)
        fail(ec.message());
}

void SeenStore::DropOldest() {
    while (entries_.size() > kMaxKeys) {
        keys_.erase(collation_->SortKey(entries_.front().Text));
        entries_.pop_front();
    }
}

} // namespace tw
