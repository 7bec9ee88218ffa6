#pragma once

#include <QtGlobal>

namespace platform {

// How slow an FTP operation may be. Each has the allowance for its commands, the server's
// waits and the opening of a connection, and one second more for each floorBytesPerSecond
// bytes it has moved: a transfer of n bytes ends by allowance + n / floor at the latest, and
// one that falls further behind that pace ends as soon as it does, so a stalled or trickling
// server never holds an operation much longer than the allowance. A command or a login moves
// no bytes and has the allowance alone. A listing, which a server may make as long as it likes
// at any pace, also ends by listingMs, whatever it has brought by then.
struct FtpPace
{
    // 512 bytes a second is 4 kbit/s: a sixth of what a 28.8 kbit/s modem line carries, so
    // the slowest line a site may have finishes a transfer even shared or degraded.
    qint64 floorBytesPerSecond = 512;
    // The 30 s the session gives a connection to open and the 60 s it waits on a silent
    // server, each once.
    qint64 allowanceMs = 90 * 1000;
    // Ten minutes: a modem line brings some 2 MB in that time (20,000 names of a listing with
    // sizes), and a listing holds the whole cycle, its sending included.
    qint64 listingMs = 10 * 60 * 1000;
};

} // namespace platform
