// Reading and atomically replacing the settings file.
#include "ui/SettingsFile.hpp"
#include "text/Error.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace tw::ui;

class SettingsFileTest : public QObject {
    Q_OBJECT
    static std::filesystem::path P(const QString& path) { return QFile::encodeName(path).toStdString(); }

private slots:
    void missingFileIsNoError() {
        QTemporaryDir dir;
        QVERIFY(!ReadSettingsFile(P(dir.filePath("config.dat"))).has_value());
    }

    void unreadableFile() {
        QTemporaryDir dir;
        // A folder in the file's place makes opening fail even for root, whom permission bits
        // would not stop.
        QVERIFY(QDir(dir.path()).mkdir("config.dat"));
        try {
            ReadSettingsFile(P(dir.filePath("config.dat")));
            QFAIL("no error");
        } catch (const tw::Error& e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("Cannot open file \"%1\". Is a directory").arg(dir.filePath("config.dat")));
        }
    }

    void replacesWholeFileAndKeepsItsMode() {
        QTemporaryDir dir;
        const auto path = P(dir.filePath("config.dat"));
        // The first version has 29 bytes and the second 5, so a leftover tail would show in the
        // comparison.
        WriteSettingsFile(path, std::string("a much longer first version\r\n"));
        ::chmod(path.c_str(), 0640);
        // The explicit length keeps the NUL and what follows; without it the string would end
        // after "b".
        WriteSettingsFile(path, std::string("b\0c\r\n", 5));
        QCOMPARE(*ReadSettingsFile(path), std::string("b\0c\r\n", 5));
        struct stat info {};
        QCOMPARE(::stat(path.c_str(), &info), 0);
        // 0640 differs from the 0644 a new file gets under umask 022, so a lost mode would show.
        QCOMPARE(int(info.st_mode & 0777), 0640);
        // Hidden files are listed too, so a temporary file left behind fails the test.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"config.dat"});
    }

    void newFileFollowsTheUmask() {
        QTemporaryDir dir;
        const auto path = P(dir.filePath("config.dat"));
        // The umask belongs to the whole process, so it is restored before the checks, which
        // return early on failure. 0666 without 022 leaves 0644.
        const mode_t old = ::umask(022);
        WriteSettingsFile(path, "x");
        ::umask(old);
        struct stat info {};
        QCOMPARE(::stat(path.c_str(), &info), 0);
        QCOMPARE(int(info.st_mode & 0777), 0644);
    }
};

QTEST_GUILESS_MAIN(SettingsFileTest)
#include "SettingsFileTest.moc"
