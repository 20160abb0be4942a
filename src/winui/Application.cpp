/*
 * Cuts a program path down to a window title, working in place on one copy of the name.
 */
#include "winui/Application.hpp"

#include <windows.h>

namespace tw::winui {

std::u16string ApplicationTitle(std::u16string_view programFilePath) {
    const auto slash = programFilePath.find_last_of(u"\\/");
    std::u16string name(slash == std::u16string_view::npos ? programFilePath : programFilePath.substr(slash + 1));
    if (const auto dot = name.find(u'.'); dot != std::u16string::npos)
        name.resize(dot);
    // An empty name, as "C:\Tools\" or ".exe" gives, would make size() - 1 wrap around.
    if (name.size() > 1)
        ::CharLowerBuffW(reinterpret_cast<wchar_t*>(name.data() + 1), static_cast<DWORD>(name.size() - 1));
    return name;
}

} // namespace tw::winui
