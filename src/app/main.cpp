// ticketwatch: the desktop window over the search engine.
#include "net/HttpClient.hpp"
#include "search/RunErrors.hpp"
#include "search/profile/ProfileLocation.hpp"
#include "text/CodePage.hpp"
#include "text/Collation.hpp"
#include "ui/Application.hpp"
#include "ui/Desktop.hpp"
#include "ui/MainFrm.hpp"
#include "ui/WatcherLink.hpp"
#include "window/EngineSearch.hpp"
#include "window/OneWatcher.hpp"
#include "window/WindowLogic.hpp"

#include <QApplication>
#include <QFile>
#include <QThread>

#include <clocale>
#include <exception>
#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::setlocale(LC_ALL, ""); // after Qt, which may set it too: the code page follows the user's locale
    // The program ends when its window has been released, not when its last window hides: the
    // window hides itself in the notification area, and message boxes may close while it is hidden.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(tw::ui::ApplicationIcon());
    tw::ui::InstallQtChineseTexts(app);
    const QString title = tw::ui::ApplicationTitle(QCoreApplication::applicationFilePath());
    tw::ui::SystemDesktop desktop;
    try {
        const tw::CodePage codePage = tw::CodePage::FromLocale();
        const tw::Collation collation = tw::Collation::FromLocale(codePage);
        tw::net::HttpClient client(codePage);
        tw::ui::MainFrmSetup setup;
        setup.ProgramDir = tw::ProfileDirectory(QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString(),
                                                tw::ProcessEnvironment());
        // One watcher per settings folder: a later window brings the running one to the front and
        // ends; a folder held by a command-line watcher, or by a window that does not answer, is
        // reported.
        const std::string key = tw::FolderKey(setup.ProgramDir);
        const tw::FolderClaim claim(key, tw::Claimant::Window);
        const QString linkPath = QFile::decodeName(tw::ClaimPath(key, "socket").c_str());
        const tw::window::StartSteps steps{
            [&claim] { return claim.Held(); }, [&claim] { return claim.Holder() == tw::Claimant::Watch; },
            [&linkPath] { return tw::ui::WatcherLink::AskToFront(linkPath); }, [] { QThread::msleep(100); }};
        const tw::window::StartVerdict verdict = tw::window::DecideStart(steps);
        if (verdict == tw::window::StartVerdict::FrontAsked)
            return 0;
        if (const auto message =
                tw::window::StartMessage(verdict, QFile::decodeName(setup.ProgramDir.c_str()).toStdU16String())) {
            desktop.ShowError(title, QString::fromStdU16String(*message));
            return 1;
        }
        tw::ui::WatcherLink link(linkPath);
        setup.Title = title;
        setup.Code = codePage;
        setup.Run = tw::window::MakeEngineRunner(client, codePage, collation, setup.ProgramDir);
        setup.Push = tw::window::MakeEnginePusher(client);
        setup.Desk = &desktop;
        // Released before the client it runs searches with.
        const auto frm = std::make_unique<tw::ui::TMainFrm>(std::move(setup));
        QObject::connect(frm.get(), &tw::ui::TMainFrm::Released, &app, &QCoreApplication::quit, Qt::QueuedConnection);
        QObject::connect(&link, &tw::ui::WatcherLink::FrontAsked, frm.get(), &tw::ui::TMainFrm::AnotherStart);
        if (!frm->Start())
            return 1;
        return QApplication::exec();
    } catch (...) {
        // Whatever ended the start, out of memory included, is reported; a stop request is not.
        if (!tw::HandlingStop())
            desktop.ShowError(title, tw::ui::ErrorReportText(QString::fromLocal8Bit(tw::CurrentErrorMessage())));
        return 1;
    }
}
