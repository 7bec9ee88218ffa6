#include "support/tray/TrayHost.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

namespace testing_support {

TrayChildRun runUnderTrayHost(const char *childVariable, const QString &filter)
{
    TrayChildRun run;
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
    if (xvfbRun.isEmpty() || trayer.isEmpty()) {
        run.skipped = true;
        run.reason = QStringLiteral("xvfb-run or trayer is not installed");
        return run;
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // No session bus: the icon goes to the X notification area that trayer provides.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(xvfbRun,
                {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 800x600x24"),
                 QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("\"$1\" --edge top --expand false --width 10 & tray=$!; "
                                "\"$2\" --gtest_filter=\"$3\"; code=$?; "
                                "kill $tray; exit $code"),
                 QStringLiteral("sh"), trayer, QCoreApplication::applicationFilePath(), filter});
    if (!child.waitForStarted() || !child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        run.output = QString::fromUtf8(child.readAll());
        return run;
    }
    run.output = QString::fromUtf8(child.readAll());
    if (run.output.contains(QStringLiteral("[  SKIPPED ]"))) {
        run.skipped = true;
        run.reason = QStringLiteral("no notification area came up under Xvfb");
    } else if (!run.output.contains(QStringLiteral("[ RUN      ]"))) {
        run.skipped = true;
        run.reason = QStringLiteral("the X server could not start: ") + run.output;
    }
    run.passed = !run.skipped && child.exitCode() == 0
        && run.output.contains(QStringLiteral("[  PASSED  ] 1 test"));
    return run;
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
