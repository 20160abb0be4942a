// Replacing the settings file on Windows: whole-file replacement, read-only files and folders left
// alone, no temporary file left behind, and a folder with a Chinese name.
#include "text/Error.hpp"
#include "window/SettingsStore.hpp"

#include "TestPlatform.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace tw::window;
using tw::testing::TempDir;

namespace {

// The tests' folders have Chinese names.
const fs::path kChineseFolder = L"tw-设置-";

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(SettingsStoreWindowsTest, CreatesAndReplacesTheWholeFile) {
    TempDir dir(kChineseFolder);
    const fs::path path = dir / L"config.dat";
    EXPECT_FALSE(ReadSettingsFile(path).has_value());
    WriteSettingsFile(path, "a much longer first version\r\n");
    EXPECT_EQ(Slurp(path), "a much longer first version\r\n");
    const std::string second("b\0c\r\n", 5);
    WriteSettingsFile(path, second);
    EXPECT_EQ(*ReadSettingsFile(path), second);
    EXPECT_EQ(dir.Entries(), std::vector<std::wstring>{L"config.dat"}) << "no temporary file is left";
}

TEST(SettingsStoreWindowsTest, WhatCannotBeReplacedStaysAsItWas) {
    // A file marked read-only, and a folder where the file should be.
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "folder" : "read-only file");
        TempDir dir(kChineseFolder);
        const fs::path path = dir / L"config.dat";
        if (folder) {
            fs::create_directory(path);
        } else {
            WriteSettingsFile(path, "old\r\n");
            ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
        }
        try {
            WriteSettingsFile(path, "new\r\n");
            FAIL() << "no error";
        } catch (const tw::Error& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Cannot create file \"", 0), 0u) << e.what();
        }
        if (!folder) {
            EXPECT_EQ(Slurp(path), "old\r\n");
        }
        EXPECT_EQ(dir.Entries(), std::vector<std::wstring>{L"config.dat"});
    }
}

TEST(SettingsStoreWindowsTest, MissingFolderCannotBeCreated) {
    TempDir dir(kChineseFolder);
    const fs::path path = dir / L"gone" / L"config.dat";
    EXPECT_THROW(WriteSettingsFile(path, "x\r\n"), tw::Error);
    EXPECT_FALSE(fs::exists(path));
}
