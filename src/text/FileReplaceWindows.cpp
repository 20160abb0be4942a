// Replacing a file on Windows: wide-character names throughout, so a program folder such as
// D:\车票\ works whatever the code page. The new bytes go to a temporary file beside the file,
// are flushed to disk, and then take its place with ReplaceFileW (which keeps the old file's
// attributes and security) or, where there is no old file, MoveFileExW.
#include "text/FileReplace.hpp"

#include "text/Error.hpp"
#include "text/FilePath.hpp"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <string>

namespace tw {

namespace {

std::filesystem::path FullPath(const std::filesystem::path& path) {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute;
}

// The system's text for an error code, in the code page, without its closing line break.
std::string SystemErrorText(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD n =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = n ? std::wstring(buffer, n) : L"Error " + std::to_wstring(error);
    if (buffer)
        ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    return PathToText(std::filesystem::path(text));
}

[[noreturn]] void ThrowCannotCreate(const std::filesystem::path& path, DWORD error) {
    throw Error("Cannot create file \"" + PathToText(FullPath(path)) + "\". " + SystemErrorText(error));
}

// Closes the handle and removes the temporary file unless Keep() was called.
class TempFile {
public:
    TempFile(HANDLE handle, std::wstring path) : handle_(handle), path_(std::move(path)) {}
    ~TempFile() {
        Close();
        if (!kept_)
            ::DeleteFileW(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    HANDLE Handle() const { return handle_; }
    const std::wstring& Path() const { return path_; }
    bool Close() {
        if (handle_ == INVALID_HANDLE_VALUE)
            return true;
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return ::CloseHandle(handle) != 0;
    }
    void Keep() { kept_ = true; }

private:
    HANDLE handle_;
    std::wstring path_;
    bool kept_ = false;
};

bool WriteAll(HANDLE handle, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0)
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

} // namespace

void ReplaceFileBytes(const std::filesystem::path& shownPath, std::string_view bytes) {
    // Errors name the file as the user knows it; the bytes go where a link leads.
    const std::filesystem::path path = FullPath(LinkTarget(shownPath));
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    // A file marked read-only stays as it is; a folder in its place cannot be replaced.
    if (exists && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
        ThrowCannotCreate(shownPath, ERROR_ACCESS_DENIED);

    // A name of our own beside the file; CREATE_NEW never takes over a file that is there.
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::wstring tempPath;
    DWORD error = ERROR_FILE_EXISTS;
    for (unsigned attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
        tempPath = path.native() + L"." + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                   std::to_wstring(::GetTickCount() + attempt) + L".tmp";
        handle = ::CreateFileW(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_TEMPORARY, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            error = ::GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
                break;
        }
    }
    if (handle == INVALID_HANDLE_VALUE)
        ThrowCannotCreate(shownPath, error);
    TempFile temp(handle, tempPath);
    if (!WriteAll(temp.Handle(), bytes) || !::FlushFileBuffers(temp.Handle()) || !temp.Close())
        throw Error("Stream write error");
    ::SetFileAttributesW(temp.Path().c_str(), FILE_ATTRIBUTE_NORMAL);

    bool replaced = false;
    if (exists)
        replaced = ::ReplaceFileW(path.c_str(), temp.Path().c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                                  nullptr) != 0;
    // No old file, or one ReplaceFileW cannot take over (another volume's rules, a file system
    // without its support): a plain replacing rename, written through to the disk.
    if (!replaced &&
        !::MoveFileExW(temp.Path().c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        ThrowCannotCreate(shownPath, ::GetLastError());
    temp.Keep();
}

} // namespace tw
