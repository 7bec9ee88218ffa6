#pragma once

#include "CycleSettings.h"
#include "PackageFolders.h"
#include "platform/ado/Connection.h"

#include <QString>
#include <cstdint>

namespace dravik {

// What one job of the cycles' thread works from, handed to every step it runs: the copy of
// the settings taken when the job was queued, the job's one connection to the site database
// and its private folders for transfer packages. The steps of a job share the connection
// (opened by the first that needs it, through SiteConnection) and the folders (made as the
// packages need them); all go when the job ends. The program runs every step inside a job; a
// step a test or a benchmark runs on its own makes a context of its own, so it opens and closes
// what it uses (tests/support/standalone).
//
// A context belongs to the thread that runs its job; it is never shared between threads, but
// for its package folders, which the package workers lease and give back.
class CycleContext
{
public:
    // A job's context, with the copy of the settings taken when the job was queued.
    explicit CycleContext(CycleSettings settings);
    ~CycleContext();
    CycleContext(const CycleContext &) = delete;
    CycleContext &operator=(const CycleContext &) = delete;

    const CycleSettings &settings() const { return m_settings; }

    // The job's database connection; use it through SiteConnection, which opens it.
    ado::Connection &connection() { return m_conn; }
    // Why the connection could not be opened the last time it was tried: kept with the job,
    // not in the program-wide record that the window's thread uses.
    std::int32_t openErrorNumber = 0;
    QString openErrorText;

    // The private folders where the job's packages are made, one for each package alive at a
    // time, made when first leased; a lease with an empty path when one cannot be made (the
    // package then makes its own, which reports the failure). Any thread may lease.
    PackageFolders &packageFolders() { return m_packages; }

private:
    CycleSettings m_settings;
    ado::Connection m_conn;
    PackageFolders m_packages;
};

} // namespace dravik
