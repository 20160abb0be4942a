#pragma once
// File names as the program's texts hold them (bytes in the code page) and as the system takes
// them. On Windows the system's wide-character names are used throughout, so a folder such as
// D:\车票\ works whatever the code page; on POSIX systems a name is its bytes.
#include <filesystem>
#include <string>
#include <string_view>

namespace tw {

// The file name for a text in the system's code page (the command line's, the settings file's).
std::filesystem::path PathFromText(std::string_view text);
// The file name as a text in the system's code page, for messages.
std::string PathToText(const std::filesystem::path& path);
// The folder that holds the running program file. Empty when the system cannot tell.
std::filesystem::path ProgramFolder();

} // namespace tw
