#pragma once

#include <QColor>
#include <cstdint>

class QWidget;

namespace controls {

// Colours as the windows store them (OLE colours): red + 256 * green + 65536 *
// blue, or, with the high bit set, the number of a system colour (&H80000005 the window
// background, &H80000008 the window text, ...), which follows the widget's palette.
class OleColor
{
public:
    static QColor toColor(std::int32_t ole, const QWidget &widget);
    static bool isSystemColor(std::int32_t ole) { return ole < 0; }
};

} // namespace controls
