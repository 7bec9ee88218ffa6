#include "ProgramFolder.h"

#include "support/twosites/TwoSites.h"

#include <gtest/gtest.h>

// The main job through the real programs: A's pending document reaches B's inbox intact,
// driven by the two programs' own schedulers, and both end through the close channel.
TEST(TwoSitesTest, ADocumentTravelsBetweenTwoRunningPrograms)
{
    testing_support::TwoSites sites(QString::fromUtf8(ProgramFolder::kPath));
    QString error;
    ASSERT_TRUE(sites.prepare(error)) << error.toStdString();
    ASSERT_TRUE(sites.run(std::chrono::seconds(120), error)) << error.toStdString();
    sites.stop();
    const QString report = sites.report().join(QLatin1Char('\n'));
    EXPECT_TRUE(sites.arrivedIntact()) << report.toStdString() << '\n'
                                       << sites.programOutput().toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("A yes (exit 0), B yes (exit 0)")))
        << report.toStdString();
}
