/*
 * Turns a path into the fixed-length key that names a claim. SeenFileKey picks which path counts,
 * the folder or the file itself, and FolderKey brings that path to one spelling before hashing it.
 */
#include "alerts/FolderClaim.hpp"

#include "alerts/SeenStore.hpp"

#include <cstdint>
#include <cstdio>
#include <system_error>
#include <type_traits>

namespace tw {

// The path as the system spells it for comparison (Windows: without regard to case).
std::filesystem::path::string_type ComparablePath(std::filesystem::path::string_type path);

std::string FolderKey(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::weakly_canonical(std::filesystem::absolute(folder, ec), ec);
    if (ec)
        full = folder;
    full = full.lexically_normal();
    auto text = full.native();
    // Normalizing keeps a trailing separator, so "/a/b/" and "/a/b" would hash apart without this;
    // the size test leaves the root "/" whole.
    while (text.size() > 1 && (text.back() == '/' || text.back() == '\\'))
        text.pop_back();
    text = ComparablePath(std::move(text));
    // FNV-1a over the characters' bytes.
    std::uint64_t hash = 14695981039346656037ull;
    for (const auto c : text) {
        auto unit = static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<std::filesystem::path::value_type>>(c));
        for (std::size_t i = 0; i < sizeof c; ++i, unit >>= 8) {
            hash ^= unit & 0xFF;
            hash *= 1099511628211ull;
        }
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

std::string SeenFileKey(const std::filesystem::path& seenFile) {
    // A bare file name has an empty parent, which stands for the current folder.
    if (seenFile.filename() == kSeenFileName)
        return FolderKey(seenFile.parent_path().empty() ? std::filesystem::path(".") : seenFile.parent_path());
    return FolderKey(seenFile);
}

} // namespace tw
