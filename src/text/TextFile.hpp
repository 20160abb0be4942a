#pragma once
// Reading the program's own files (site profile, settings file, keyword lists, saved pages): one
// reader, one "Cannot open file" message.
#include "text/CodePage.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace tw {

// The whole file as bytes, or its first 'maxBytes' bytes. Throws Error "Cannot open file "<path>".
// <reason>" when it is missing, unreadable or a directory.
std::string ReadFileBytes(const std::filesystem::path& path, std::size_t maxBytes = SIZE_MAX);
// The same into 'bytes', its former contents replaced and its storage reused.
void ReadFileBytes(const std::filesystem::path& path, std::string& bytes, std::size_t maxBytes = SIZE_MAX);

// The text of a profile, settings or keyword file as a text in 'codePage'. Files written by other
// editors and desktops are made readable here:
//  - a leading UTF-8 byte-order mark is removed, and the UTF-8 text behind it converted to
//    'codePage' when that is not UTF-8;
//  - a text that is not valid in 'codePage' but is valid GB18030 (written on a Chinese Windows
//    desktop) is converted from GB18030, where 'codePage' holds every one of its characters;
//  - anything else is handed back unchanged.
std::string DecodeLocalText(std::string bytes, const CodePage& codePage);

} // namespace tw
