#include "GuiFixture.h"

#include "client/core/Scheduler.h"
#include "client/gui/GuiNotifier.h"
#include "util/gui/SystemTrayIcon.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTest>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

const char ChildVariable[] = "DRAVIK_TRAY_CHILD";

} // namespace

// Runs inside the X server that TrayHost starts, with trayer as the notification area:
// the icon shows, and a double click on it shows the window with the last cycle's log.
TEST(TrayChild, DoubleClickOnTheIconShowsTheWindow)
{
    if (!qEnvironmentVariableIsSet(ChildVariable))
        GTEST_SKIP() << "runs only under TrayHost";
    if (!waitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }))
        GTEST_SKIP() << "no notification area came up";

    MainWindowFixture site(QStringLiteral("0"), QStringLiteral("1"));
    GuiNotifier gui;
    rt::setNotifier(&gui);
    SystemTrayIcon tray;
    frmMain w(tray, fakeCycles(site.cycle), site.dialer);
    w.setEndProcedure([] {});
    gui.attach(&w);
    w.Load();
    ASSERT_TRUE(tray.shown());
    EXPECT_EQ(tray.systemIcon()->toolTip(), QStringLiteral("Dravik"));
    EXPECT_FALSE(w.isVisible());

    w.scheduler().tick();
    ASSERT_TRUE(waitFor([&] {
        return !w.scheduler().cycleRunning()
            && w.rtfLog->toPlainText().contains(QStringLiteral("Processo Terminado a "));
    }));

    // The icon's own window in the notification area takes the double click.
    QWidget *iconWindow = nullptr;
    waitFor([&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (QLatin1String(widget->metaObject()->className()) == "QSystemTrayIconSys"
                && widget->isVisible())
                iconWindow = widget;
        }
        return iconWindow != nullptr;
    });
    ASSERT_NE(iconWindow, nullptr);
    QTest::mouseDClick(iconWindow, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return w.isVisible(); }));
    EXPECT_TRUE(w.rtfLog->toPlainText().startsWith(QStringLiteral("Processo Iniciado a ")));
    rt::setNotifier(&site.notifier);
}

// Starts an X server with trayer and runs TrayChild in it; skips when either is missing
// or the notification area does not come up.
TEST(TrayHost, IconAndDoubleClickUnderXvfb)
{
    if (qEnvironmentVariableIsSet(ChildVariable))
        GTEST_SKIP();
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
    if (xvfbRun.isEmpty() || trayer.isEmpty())
        GTEST_SKIP() << "xvfb-run or trayer is not installed";

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(ChildVariable), QStringLiteral("1"));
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
                                "\"$2\" --gtest_filter=TrayChild.*; code=$?; "
                                "kill $tray; exit $code"),
                 QStringLiteral("sh"), trayer, QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());
    if (output.contains(QStringLiteral("[  SKIPPED ]")))
        GTEST_SKIP() << "no notification area came up under Xvfb";
    if (!output.contains(QStringLiteral("[ RUN      ]")))
        GTEST_SKIP() << "the X server could not start: " << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}
