/*
 * Turns a stored colour number into a QColor. A negative number picks a palette colour of the
 * widget by its low byte; any other number is read as red, green and blue bytes.
 */
#include "OleColor.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace controls {

namespace {

QPalette::ColorRole systemRole(int index)
{
    switch (index) {
    case 5: // window background
        return QPalette::Base;
    case 8: // window text
        return QPalette::Text;
    case 7: // menu text
    case 18: // button text
        return QPalette::WindowText;
    case 15: // button face
        return QPalette::Button;
    case 13: // highlight
        return QPalette::Highlight;
    case 14: // highlighted text
        return QPalette::HighlightedText;
    // Any other system colour index falls back to the window colour.
    default:
        return QPalette::Window;
    }
}

} // namespace

QColor OleColor::toColor(std::int32_t ole, const QWidget &widget)
{
    const auto bits = static_cast<std::uint32_t>(ole);
    if (isSystemColor(ole))
        return QApplication::palette(&widget).color(systemRole(int(bits & 0xFF)));
    // Example: 0x0080FF gives red 255, green 128, blue 0.
    return QColor(int(bits & 0xFF), int((bits >> 8) & 0xFF), int((bits >> 16) & 0xFF));
}

} // namespace controls
