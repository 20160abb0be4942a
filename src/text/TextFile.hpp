#pragma once
// Reading the program's own files (site profile, settings file, keyword lists, saved pages): one
// reader, one "Cannot open file" message.
#include "text/CodePage.hpp"

#include <filesystem>
#include <string>

namespace tw {

// The whole file as bytes. Throws Error "Cannot open file "<path>". <reason>" when it is missing,
// unreadable or a directory.
std::string ReadFileBytes(const std::filesystem::path& path);

// The text of a profile, settings or keyword file as a text in 'codePage'. Files written by other
// editors and desktops are made readable here.
std::string DecodeLocalText(std::string bytes, const CodePage& codePage);

} // namespace tw
