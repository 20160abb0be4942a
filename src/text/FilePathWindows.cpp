/*
 * Converts between ANSI code page bytes and wide path names, and finds the program's folder. Each
 * conversion calls the system twice: once to measure, once to fill a string of that size.
 */
#include "text/FilePath.hpp"

#include <climits>
#include <windows.h>

namespace tw {

std::filesystem::path PathFromText(std::string_view text) {
    // The system takes an int length, so longer text is cut at INT_MAX. An explicit length also
    // means no terminating zero is counted or written.
    const int n = static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX));
    std::wstring wide(static_cast<std::size_t>(::MultiByteToWideChar(CP_ACP, 0, text.data(), n, nullptr, 0)), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), n, wide.data(), static_cast<int>(wide.size()));
    return std::filesystem::path(std::move(wide));
}

std::string PathToText(const std::filesystem::path& path) {
    const std::wstring& wide = path.native();
    const int n = static_cast<int>(std::min<std::size_t>(wide.size(), INT_MAX));
    std::string text(
        static_cast<std::size_t>(::WideCharToMultiByte(CP_ACP, 0, wide.data(), n, nullptr, 0, nullptr, nullptr)), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, wide.data(), n, text.data(), static_cast<int>(text.size()), nullptr, nullptr);
    return text;
}

std::filesystem::path ProgramFolder() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (n == 0)
            return {};
        // On success n leaves out the terminating zero, so it is below the buffer size; n equal to
        // the size means a cut-off name.
        if (n < name.size()) {
            name.resize(n);
            return std::filesystem::path(name).parent_path();
        }
        name.resize(name.size() * 2); // cut off: a longer name than MAX_PATH
    }
}

} // namespace tw
