#pragma once
// The platform the tests were built for, for the few expectations that differ between the Windows
// and the POSIX build, names for the tests' temporary files and their temporary folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>
#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

namespace tw::testing {

#if defined(_WIN32)
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

// A name for the running test's temporary file or folder, 'prefix' first: its process and its
// name. Test programs run side by side (each test on its own, and under Windows each program once
// per code page), so the name must be the process's own.
inline std::string TempName(const std::string& prefix) {
#if defined(_WIN32)
    const int process = ::_getpid();
#else
    const int process = static_cast<int>(::getpid());
#endif
    return prefix + std::to_string(process) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// A fresh folder of its own in 'parent' (the system's temporary folder unless told), removed with
// everything in it at the end, read-only files and folders too. Its name is 'prefix' (which may
// hold Chinese), the process, the running test if there is one and a number counting the process's
// folders, so test programs side by side and several folders in one test never meet.
class TempDir {
public:
    explicit TempDir(const std::filesystem::path& prefix = "tw-", const std::filesystem::path& parent = {}) {
        static std::atomic<int> made{0};
#if defined(_WIN32)
        const int process = ::_getpid();
#else
        const int process = static_cast<int>(::getpid());
#endif
        std::string name = std::to_string(process) + "-";
        if (const auto* test = ::testing::UnitTest::GetInstance()->current_test_info()) {
            for (const char c : std::string(test->name())) // "Name/0" of a test with parameters
                name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
            name += "-";
        }
        name += std::to_string(++made);
        path_ = (parent.empty() ? std::filesystem::temp_directory_path() : parent) / prefix;
        path_ += name;
        Remove(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        Remove(path_);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const {
        return path_;
    }
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return path_ / name;
    }
    // The names in the folder, sorted.
    std::vector<std::filesystem::path::string_type> Entries() const {
        std::vector<std::filesystem::path::string_type> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            names.push_back(entry.path().filename().native());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    // Write permission back on everything below (a read-only folder keeps its entries, and on
    // Windows a read-only file or folder is not deleted), then away with it.
    static void Remove(const std::filesystem::path& path) {
        MakeWritable(path);
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    static void MakeWritable(const std::filesystem::path& path) {
        std::error_code ec;
        const auto status = std::filesystem::symlink_status(path, ec);
        if (ec || status.type() == std::filesystem::file_type::not_found ||
            status.type() == std::filesystem::file_type::symlink)
            return;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        if (status.type() != std::filesystem::file_type::directory)
            return;
        for (const auto& entry : std::filesystem::directory_iterator(path, ec))
            MakeWritable(entry.path());
    }

    std::filesystem::path path_;
};

} // namespace tw::testing
