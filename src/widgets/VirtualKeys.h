#pragma once

#include <QString>
#include <cstdint>

class QKeyEvent;

namespace widgets {

// The program's key numbers beside Qt's keys: the character code of a key press
// (KeyAscii, Windows-1252) and the virtual-key code of a key going down or up (KeyCode).
class VirtualKeys
{
public:
    enum Code : int {
        Backspace = 8,
        Tab = 9,
        Enter = 13,
        Shift = 16,
        Control = 17,
        Alt = 18,
        Escape = 27,
        Space = 32,
        PageUp = 33,
        PageDown = 34,
        End = 35,
        Home = 36,
        Left = 37,
        Up = 38,
        Right = 39,
        Down = 40,
        Insert = 45,
        Delete = 46,
    };

    // The character a key press types: 8 for backspace, 13 for Enter, 27 for Escape,
    // otherwise the Windows-1252 code of its one character (the Unicode value where the
    // code page has none). 0 for a press that types nothing (arrows, Tab, modifiers).
    static std::int16_t keyAscii(const QKeyEvent &event);
    // The text a character code types.
    static QString text(int keyAscii);
    // The virtual-key code of a key; 0 for a key that has none.
    static int keyCode(const QKeyEvent &event);
    // The Qt key of a virtual-key code; 0 for a code that has none.
    static int qtKey(int keyCode);
};

} // namespace widgets
