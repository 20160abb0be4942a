#pragma once
// Program-wide pieces of the Windows window: the application title.
#include <string>
#include <string_view>

namespace tw::winui {

// The program file's name without its directory and without everything from its first "." on,
// the first character as it stands and the rest in small letters by the system's lower-casing:
// "C:\\Tools\\WATCHER.V2.EXE" gives "Watcher", "ticketwatch.exe" gives "ticketwatch".
std::u16string ApplicationTitle(std::u16string_view programFilePath);

} // namespace tw::winui
