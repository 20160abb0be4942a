// ticketwatch.exe: the Windows window over the search engine.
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

#include <clocale>
#include <memory>
#include <string>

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

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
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
