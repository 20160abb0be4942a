#pragma once
// Replacing one of the program's own files (config.dat, seen.dat) so that a crash while saving
// never leaves a truncated file: the new bytes go to a temporary file of a name of its own beside
// the file, are flushed to disk, and then take its place. A file reached through a symbolic link
// stays a link: the file the link leads to is replaced. Two programs saving in the same folder
// (the window and the watcher) never share a temporary file. Tested by SettingsStoreTest.cpp and
// SeenStoreTest.cpp.
#include <filesystem>
#include <string_view>

namespace tw {

// Replaces the file at 'path' (or, where 'path' is a symbolic link, the file it leads to) by
// 'bytes'. Throws Error "Cannot create file "<path>". <reason>" when the file is marked read-only
// (no write permission bit) or cannot be created in its directory, and "Stream write error" when
// writing the bytes fails. The old file is then left as it was.
void ReplaceFileBytes(const std::filesystem::path& path, std::string_view bytes);

// Where the bytes of 'path' live: the file itself, or the end of its chain of symbolic links
// (which need not exist yet). A chain that loops is left to the replacing rename to report.
std::filesystem::path LinkTarget(const std::filesystem::path& path);

} // namespace tw
