#pragma once
// Reading and replacing the settings file (config.dat). The file is replaced atomically: the new
// bytes go to a temporary file in the same directory, which is flushed to disk and then renamed
// over the old file, so a crash while saving never leaves a truncated file behind.
// Tested by SettingsFileTest.cpp.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tw::ui {

// The whole file, or nullopt when no file exists at 'path'. Throws Error
// "Cannot open file "<path>". <reason>" when it exists but cannot be read.
std::optional<std::string> ReadSettingsFile(const std::filesystem::path& path);

// Replaces the file at 'path' by 'bytes'. Throws Error "Cannot create file "<path>". <reason>" when
// the file is marked read-only (no write permission bit) or cannot be created in its directory,
// and "Stream write error" when writing the bytes fails. The old file is then left as it was.
void WriteSettingsFile(const std::filesystem::path& path, std::string_view bytes);

} // namespace tw::ui
