#pragma once

namespace widgets {

// The busy pointer of the database members (BusyPointer) on screen: Qt's wait cursor while
// one is held. Only the window thread shows it, so a cycle on a worker thread never changes
// the cursor, and nested holders restore it only when the outermost ends.
class BusyCursor
{
public:
    // Installs the handler for the program (called at start-up).
    static void install();
    // Takes the handler away again, giving back any cursor still held.
    static void uninstall();
};

} // namespace widgets
