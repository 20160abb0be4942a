// ticketwatch.exe: the Windows window over the search engine.
//   ticketwatch.exe              the window, with the site profile and settings beside the program
//   ticketwatch.exe /end FOLDER  no window: asks the window of FOLDER to close as 退出 does (the
//                                installer, before it replaces the program files); status 0 when it
//                                was asked or none runs, 1 when a report of it is open
#include "net/HttpClient.hpp"
#include "search/RunErrors.hpp"
#include "text/CodePage.hpp"
#include "text/Collation.hpp"
#include "text/FilePath.hpp"
#include "window/EngineSearch.hpp"
#include "window/OneWatcher.hpp"
#include "window/WindowLogic.hpp"
#include "winui/Application.hpp"
#include "winui/MainFrm.hpp"

#include <windows.h>

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <clocale>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

std::u16string ProgramFilePath() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (n < name.size()) {
            name.resize(n);
            return std::u16string(name.begin(), name.end());
        }
        name.resize(name.size() * 2);
    }
}

// The arguments after the program's name.
std::vector<std::wstring> Arguments() {
    int count = 0;
    LPWSTR* args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::wstring> out;
    for (int i = 1; args && i < count; ++i)
        out.emplace_back(args[i]);
    ::LocalFree(args);
    return out;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    if (const std::vector<std::wstring> args = Arguments(); args.size() == 2 && args[0] == L"/end") {
        const std::u16string folder(args[1].begin(), args[1].end());
        return tw::winui::AskToEnd(tw::FolderKey(std::filesystem::path(folder))) == tw::winui::EndVerdict::Refused ? 1
                                                                                                                   : 0;
    }
    std::setlocale(LC_ALL, "");
    // The shell's opener may need COM on this thread.
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);

    const std::u16string title = tw::winui::ApplicationTitle(ProgramFilePath());
    const auto showError = [&title](const std::u16string& text) {
        ::MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text.c_str()),
                      reinterpret_cast<const wchar_t*>(title.c_str()), MB_OK | MB_ICONERROR | MB_TASKMODAL);
    };
    int status = 0;
    try {
        const tw::CodePage codePage = tw::CodePage::FromLocale();
        const tw::Collation collation = tw::Collation::FromLocale(codePage);
        tw::net::HttpClient client(codePage);
        tw::winui::MainFrmSetup setup;
        setup.Instance = instance;
        // The site profile and the settings file lie beside the program file.
        setup.ProgramDir = tw::ProgramFolder();
        // One watcher per folder: a later window brings the running one to the front and ends; a
        // folder held by a command-line watcher, or by a window that does not answer, is reported.
        setup.FolderKey = tw::FolderKey(setup.ProgramDir);
        const tw::FolderClaim claim(setup.FolderKey, tw::Claimant::Window);
        const tw::window::StartSteps steps{
            [&claim] { return claim.Held(); }, [&claim] { return claim.Holder() == tw::Claimant::Watch; },
            [&setup] { return tw::winui::AskToFront(setup.FolderKey); }, [] { ::Sleep(100); }};
        const tw::window::StartVerdict verdict = tw::window::DecideStart(steps);
        if (verdict == tw::window::StartVerdict::FrontAsked) {
            ::CoUninitialize();
            return 0;
        }
        if (const auto message = tw::window::StartMessage(verdict, setup.ProgramDir.u16string())) {
            showError(*message);
            ::CoUninitialize();
            return 1;
        }
        setup.Title = title;
        setup.Code = codePage;
        // Searches and the profile's push go over the one client, whose waits let the window's
        // messages through.
        setup.Run = tw::window::MakeEngineRunner(client, codePage, collation, setup.ProgramDir);
        setup.Push = tw::window::MakeEnginePusher(client);
        // Released before the client it runs searches and pushes with.
        const auto frm = std::make_unique<tw::winui::TMainFrm>(std::move(setup));
        if (!frm->Start()) {
            status = 1;
        } else {
            MSG msg;
            while (::GetMessageW(&msg, nullptr, 0, 0) > 0)
                frm->Dispatch(msg);
        }
    } catch (...) {
        // Whatever ended the start, out of memory included, is reported; a stop request is not.
        if (!tw::HandlingStop()) {
            const tw::CodePage codePage = tw::CodePage::FromLocale();
            showError(tw::window::ErrorReportText(codePage.ToUtf16(tw::CurrentErrorMessage())));
        }
        status = 1;
    }
    ::CoUninitialize();
    return status;
}
