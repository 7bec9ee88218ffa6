#pragma once

#include "support/TestDoubles.h"
#include "support/program/ProgramState.h"
#include "util/EDiv.h"
#include "util/ProgramGlobals.h"

#include "runtime/Regional.h"

#include <gtest/gtest.h>

// A program started with Portuguese regional values ("." thousands, "," decimals, groups
// of three, "dd-MM-yyyy" with "-"), today 2026-12-07, and recorded message boxes.
class ProgramFixture : public testing_support::ProgramStateTest
{
protected:
    ProgramFixture() { setRegional(QStringLiteral("dd-MM-yyyy"), QStringLiteral("-")); }

    // The regional fields as the regional check leaves them, for the program and runtime.
    void setRegional(const QString &format, const QString &dateSep,
                     const QString &thousands = QStringLiteral("."),
                     const QString &decimal = QStringLiteral(","),
                     const QString &grouping = QStringLiteral("3"))
    {
        util::ProgramGlobals &g = util::globals();
        g.RegionalFormatoData = format;
        g.RegionalSepData = dateSep;
        g.RegionalSepDataCopia = dateSep;
        g.RegionalSepMilhares = thousands;
        g.RegionalSepDecimal = decimal;
        g.RegionalAgrupamento = grouping;
        g.RegionalSepHora = QStringLiteral(":");
        rt::Regional r;
        r.decimalSeparator = decimal;
        r.thousandsSeparator = thousands;
        r.dateSeparator = dateSep;
        r.shortDateFormat = format;
        r.timeSeparator = QStringLiteral(":");
        rt::setRegional(r);
    }

    util::EDiv &e() { return *util::globals().GlobalEDiv; }

    testing_support::FixedClock clock; // 2026-12-07 14:30:15
    rt::ScopedClock installedClock {&clock};
    testing_support::RecordingNotifier notifier;
    rt::ScopedNotifier installedNotifier {&notifier};
};
