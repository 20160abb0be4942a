// A stand-in for the browser in the Windows tests (run under Wine): prints a document and then
// each argument it was given on a line of its own, in UTF-8; given the address http://sleep/ it
// waits a minute instead, and given http://fail/ it fails with a message on standard error.
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <windows.h>

namespace {

void Print(FILE* to, const std::wstring& text) {
    const int n =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n, nullptr, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), to);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    _setmode(_fileno(stdout), _O_BINARY); // the bytes as written, as a browser writes its document
    _setmode(_fileno(stderr), _O_BINARY);
    const std::wstring address = argc > 1 ? argv[argc - 1] : L"";
    if (address == L"http://sleep/") {
        ::Sleep(60000);
        return 0;
    }
    if (address == L"http://fail/") {
        Print(stderr, L"cannot draw the page\n");
        return 7;
    }
    Print(stdout, L"<html><body><div class=\"ticket\">\u5317\u4eac-\u4e0a\u6d77 2\u67085\u65e5</div>\n");
    for (int i = 1; i < argc; ++i)
        Print(stdout, std::wstring(argv[i]) + L"\n");
    return 0;
}
