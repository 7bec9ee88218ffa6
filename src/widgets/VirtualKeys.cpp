/*
 * Translates between Qt key events and the program's two key numbers: the character code that a
 * press types and the virtual-key code of the key. Letters and digits keep Qt's own numbers. Every
 * other key with a virtual-key code goes through the one table kNamedKeys, which keyCode reads one
 * way and qtKey the other.
 */
#include "VirtualKeys.h"

#include "runtime/CodePage1252.h"

#include <QKeyEvent>
#include <array>
#include <utility>

namespace widgets {

namespace {

// Keys whose virtual-key code is not their letter or digit.
constexpr std::array<std::pair<int, int>, 33> kNamedKeys = {{
    {Qt::Key_Backspace, VirtualKeys::Backspace},
    {Qt::Key_Tab, VirtualKeys::Tab},
    {Qt::Key_Backtab, VirtualKeys::Tab},
    {Qt::Key_Return, VirtualKeys::Enter},
    {Qt::Key_Enter, VirtualKeys::Enter},
    {Qt::Key_Shift, VirtualKeys::Shift},
    {Qt::Key_Control, VirtualKeys::Control},
    {Qt::Key_Alt, VirtualKeys::Alt},
    {Qt::Key_Escape, VirtualKeys::Escape},
    {Qt::Key_Space, VirtualKeys::Space},
    {Qt::Key_PageUp, VirtualKeys::PageUp},
    {Qt::Key_PageDown, VirtualKeys::PageDown},
    {Qt::Key_End, VirtualKeys::End},
    {Qt::Key_Home, VirtualKeys::Home},
    {Qt::Key_Left, VirtualKeys::Left},
    {Qt::Key_Up, VirtualKeys::Up},
    {Qt::Key_Right, VirtualKeys::Right},
    {Qt::Key_Down, VirtualKeys::Down},
    {Qt::Key_Insert, VirtualKeys::Insert},
    {Qt::Key_Delete, VirtualKeys::Delete},
    {Qt::Key_F1, 112},
    {Qt::Key_F2, 113},
    {Qt::Key_F3, 114},
    {Qt::Key_F4, 115},
    {Qt::Key_F5, 116},
    {Qt::Key_F6, 117},
    {Qt::Key_F7, 118},
    {Qt::Key_F8, 119},
    {Qt::Key_F9, 120},
    {Qt::Key_F10, 121},
    {Qt::Key_F11, 122},
    {Qt::Key_F12, 123},
    {Qt::Key_Pause, 19},
}};

} // namespace

std::int16_t VirtualKeys::keyAscii(const QKeyEvent &event)
{
    // Backspace, Enter and Escape are answered by key first, because their text is a control
    // character that the test below would turn into 0.
    switch (event.key()) {
    case Qt::Key_Backspace:
        return Backspace;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return Enter;
    case Qt::Key_Escape:
        return Escape;
    default:
        break;
    }
    const QString typed = event.text();
    // Text longer or shorter than one UTF-16 unit, or a control character (below 32, or 127),
    // types nothing.
    if (typed.size() != 1 || typed.at(0).unicode() < 32 || typed.at(0).unicode() == 127)
        return 0;
    const int code = rt::cp1252Byte(typed.at(0));
    return std::int16_t(code >= 0 ? code : typed.at(0).unicode());
}

QString VirtualKeys::text(int keyAscii)
{
    if (keyAscii >= 0 && keyAscii < 256)
        return QString(rt::cp1252Char(static_cast<unsigned char>(keyAscii)));
    // Above 255 the number is taken as one UTF-16 unit. A negative number, which keyAscii's
    // int16_t gives for units above 32767, wraps back to the same unit through char16_t.
    return QString(QChar(char16_t(keyAscii)));
}

int VirtualKeys::keyCode(const QKeyEvent &event)
{
    const int key = event.key();
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        return key; // the same numbers as the virtual keys
    for (const auto &[qt, vk] : kNamedKeys) {
        if (qt == key)
            return vk;
    }
    return 0;
}

int VirtualKeys::qtKey(int keyCode)
{
    if ((keyCode >= '0' && keyCode <= '9') || (keyCode >= 'A' && keyCode <= 'Z'))
        return keyCode;
    for (const auto &[qt, vk] : kNamedKeys) {
        // Some codes are shared by two Qt keys (Tab and Backtab, Return and Enter). Skipping
        // Backtab and Enter makes those codes map back to Key_Tab and Key_Return, whatever the
        // table's order.
        if (vk == keyCode && qt != Qt::Key_Backtab && qt != Qt::Key_Enter)
            return qt;
    }
    return 0;
}

} // namespace widgets
