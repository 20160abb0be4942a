/*
 * Follows symbolic links step by step, stopping at a name that is no link, a read error or 40
 * steps.
 */
#include "text/FileReplace.hpp"

#include <system_error>

namespace tw {

std::filesystem::path LinkTarget(const std::filesystem::path& path) {
    constexpr int kMaxLinks = 40;
    std::filesystem::path target = path;
    std::error_code ec;
    for (int i = 0; i < kMaxLinks && std::filesystem::is_symlink(target, ec); ++i) {
        const std::filesystem::path next = std::filesystem::read_symlink(target, ec);
        if (ec)
            break;
        // A relative target counts from the link's own folder: /a/b leading to c gives /a/c.
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;
}

} // namespace tw
