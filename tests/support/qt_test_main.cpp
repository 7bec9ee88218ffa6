// Shared main of every test executable: the application object, then gtest. The libraries
// without windows are tested under a QCoreApplication, so that a widget used by accident fails
// there; the executables of windows (DRAVIK_TEST_WIDGETS) get an offscreen QApplication.
#include "support/TestChild.h"

#include <gtest/gtest.h>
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
    // Started as a child routine of one of its tests: that routine is its only test.
    const QString child = testing_support::takeChildArgument(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (!child.isEmpty() && !testing_support::selectChild(child))
        return 2;
    Application app(argc, argv);
    return RUN_ALL_TESTS();
}
