#pragma once

class QWidget;

namespace widgets {

// Gives a window the main window's icon. The main window is the top-level window named
// "frmMain"; while it does not exist the application's icon stands in for it.
void SetFormIcon(QWidget &form);

} // namespace widgets
