#pragma once
// Reading and replacing the settings file (config.dat), behind a small seam so the window logic can
// be tested with a store that fails. The file is replaced atomically by ReplaceFileBytes: the new
// bytes go to a temporary file in the same directory, which is flushed to disk and then renamed
// over the old file, so a crash while saving never leaves a truncated file behind. A config.dat
// that is a symbolic link stays one: the save replaces the file the link leads to. Tested by
// SettingsStoreTest.cpp.
#include "text/FileReplace.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tw::window {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // The whole file, or nullopt when there is none. Throws Error when it cannot be read.
    virtual std::optional<std::string> Read() = 0;
    // Replaces the file by 'bytes'. Throws Error when it cannot; the old file is then left as it was.
    virtual void Write(std::string_view bytes) = 0;
};

// The whole file, or nullopt when no file exists at 'path'. Throws Error
// "Cannot open file "<path>". <reason>" when it exists but cannot be read.
std::optional<std::string> ReadSettingsFile(const std::filesystem::path& path);

// Replaces the file at 'path' (or, where 'path' is a symbolic link, the file it leads to) by
// 'bytes'. Throws Error "Cannot create file "<path>". <reason>" when the file is marked read-only
// (no write permission bit) or cannot be created in its directory, and "Stream write error" when
// writing the bytes fails. The old file is then left as it was.
inline void WriteSettingsFile(const std::filesystem::path& path, std::string_view bytes) {
    ReplaceFileBytes(path, bytes);
}

// The settings file at a path.
class SettingsFileStore : public SettingsStore {
public:
    explicit SettingsFileStore(std::filesystem::path path) : path_(std::move(path)) {}
    std::optional<std::string> Read() override { return ReadSettingsFile(path_); }
    void Write(std::string_view bytes) override { WriteSettingsFile(path_, bytes); }

private:
    std::filesystem::path path_;
};

} // namespace tw::window
