// Shared main of every test executable: the application object, then gtest. The libraries
// without windows are tested under a QCoreApplication, so that a widget used by accident fails
// there; the executables of windows (DRAVIK_TEST_WIDGETS) get an offscreen QApplication.
#include "support/TestChild.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#ifdef DRAVIK_TEST_WIDGETS
#include <QApplication>
using Application = QApplication;
#else
#include <QCoreApplication>
using Application = QCoreApplication;
#endif

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // User settings of this test process's own, which the programs it starts share: the
    // settings file is locked while it is written, and test processes running side by side
    // would otherwise queue for one file, a loser waiting longer at each try.
    std::optional<QTemporaryDir> settings;
    if (qEnvironmentVariableIsEmpty("DRAVIK_TEST_SETTINGS") && settings.emplace().isValid()) {
        qputenv("DRAVIK_TEST_SETTINGS", QFile::encodeName(settings->path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings->path()));
    }
    // Started as a child routine of one of its tests: that routine is its only test.
    const QString child = testing_support::takeChildArgument(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (!child.isEmpty() && !testing_support::selectChild(child))
        return 2;
    Application app(argc, argv);
    return RUN_ALL_TESTS();
}
