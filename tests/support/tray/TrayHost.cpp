#include "support/tray/TrayHost.h"

#include "support/TestChild.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

namespace testing_support {

TrayChildRun runUnderXvfb(const char *childName, NotificationArea area)
{
    TrayChildRun run;
    const bool withTrayer = area == NotificationArea::Trayer;
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
    if (xvfbRun.isEmpty() || (withTrayer && trayer.isEmpty())) {
        run.skipped = true;
        run.reason = withTrayer ? QStringLiteral("xvfb-run or trayer is not installed")
                                : QStringLiteral("xvfb-run is not installed");
        return run;
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // No session bus: the icon goes to the X notification area that trayer provides.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments {QStringLiteral("-a"), QStringLiteral("-s"),
                           QStringLiteral("-screen 0 1024x768x24")};
    if (withTrayer) {
        arguments << QStringLiteral("sh") << QStringLiteral("-c")
                  << QStringLiteral("\"$1\" --edge top --expand false --width 10 & tray=$!; "
                                    "\"$2\" \"$3\"; code=$?; "
                                    "kill $tray; exit $code")
                  << QStringLiteral("sh") << trayer << QCoreApplication::applicationFilePath()
                  << childArguments(childName);
    } else {
        arguments << QCoreApplication::applicationFilePath() << childArguments(childName);
    }
    child.start(xvfbRun, arguments);
    if (!child.waitForStarted() || !child.waitForFinished(90000)) {
        child.kill();
        child.waitForFinished();
        run.output = QString::fromUtf8(child.readAll());
        return run;
    }
    run.output = QString::fromUtf8(child.readAll());
    if (run.output.contains(QStringLiteral("[  SKIPPED ]"))) {
        run.skipped = true;
        run.reason = withTrayer ? QStringLiteral("no notification area came up under Xvfb")
                                : QStringLiteral("the child run skipped under Xvfb");
    } else if (!run.output.contains(QStringLiteral("[ RUN      ]"))) {
        run.skipped = true;
        run.reason = QStringLiteral("the X server could not start: ") + run.output;
    }
    run.passed = !run.skipped && child.exitCode() == 0
        && run.output.contains(QStringLiteral("[  PASSED  ] 1 test"));
    return run;
}

TrayChildRun runUnderTrayHost(const char *child)
{
    return runUnderXvfb(child, NotificationArea::Trayer);
}

QWidget *trayIconWindow(int limitMs)
{
    const QDeadlineTimer deadline(limitMs);
    for (;;) {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (QLatin1String(widget->metaObject()->className()) == "QSystemTrayIconSys"
                && widget->isVisible())
                return widget;
        }
        if (deadline.hasExpired())
            return nullptr;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

} // namespace testing_support
