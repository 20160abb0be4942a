// The claim on a folder on Windows: a named mutex of the session, "Local\Ticketwatch-<key>"; the
// system lets it go when the process ends, however it ends.
#include "window/OneWatcher.hpp"

#include <windows.h>

namespace tw::window {

std::filesystem::path::string_type ComparablePath(std::filesystem::path::string_type path) {
    if (!path.empty())
        ::CharUpperBuffW(path.data(), static_cast<DWORD>(path.size()));
    for (auto& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

FolderClaim::FolderClaim(const std::string& key) {
    const std::wstring name = L"Local\\Ticketwatch-" + std::wstring(key.begin(), key.end());
    handle_ = ::CreateMutexW(nullptr, FALSE, name.c_str());
    held_ = !handle_ || ::GetLastError() != ERROR_ALREADY_EXISTS;
}

FolderClaim::~FolderClaim() {
    if (handle_)
        ::CloseHandle(static_cast<HANDLE>(handle_));
}

} // namespace tw::window
