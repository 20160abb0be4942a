// A Qt plugin that the package test loads into the installed window (QT_QPA_GENERIC_PLUGINS=twprobe,
// QT_PLUGIN_PATH=<this build folder>/plugins), so that the program itself is tested unchanged. Once
// a message box is on screen it writes "box <text>" to $TW_PROBE_REPORT and dismisses the box; once
// the main window is on screen it writes "window <departure box text>", types $TW_PROBE_DEPARTURE
// into the departure box, removes the folder $TW_PROBE_REMOVE when that is set, and closes the window
// as its close button does.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGenericPlugin>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

namespace {

class WindowProbe : public QObject {
public:
    WindowProbe() {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &WindowProbe::Poll);
        timer->start(50);
    }

private:
    static void Report(const QString& line) {
        QFile report(qEnvironmentVariable("TW_PROBE_REPORT"));
        if (report.open(QIODevice::WriteOnly | QIODevice::Append))
            report.write((line + u'\n').toUtf8());
    }

    void Poll() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible())
                continue;
            if (auto* box = qobject_cast<QMessageBox*>(widget)) {
                Report(QStringLiteral("box ") + box->text());
                box->accept();
            } else if (widget->objectName() == QStringLiteral("MainFrm") && !closed_) {
                auto* departure = widget->findChild<QLineEdit*>(QStringLiteral("Edit_From"));
                Report(QStringLiteral("window ") + (departure ? departure->text() : QStringLiteral("?")));
                if (departure)
                    departure->setText(qEnvironmentVariable("TW_PROBE_DEPARTURE"));
                if (const QString remove = qEnvironmentVariable("TW_PROBE_REMOVE"); !remove.isEmpty())
                    QDir(remove).removeRecursively();
                closed_ = true;
                widget->close();
            }
        }
    }

    bool closed_ = false;
};

} // namespace

class WindowProbePlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "WindowProbe.json")
public:
    QObject* create(const QString& name, const QString&) override {
        return name.compare(QStringLiteral("twprobe"), Qt::CaseInsensitive) == 0 ? new WindowProbe : nullptr;
    }
};

#include "WindowProbe.moc"
