#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace widgets {

// The controls of a window as the program's helpers walk them. A control is a named child
// widget (Qt's own inner widgets, named "qt_...", and unnamed layout widgets are not);
// the inner widgets of an input control (a class that declares the class info
// "InputControl") belong to it and are not controls of the window.
//
// Controls carry what the windows keep on each control as dynamic properties:
// "Tag" (text) and "Index" (the control's number in a control array).
class WindowControls
{
public:
    // Every control inside the window, depth first in creation order (the order in which
    // the windows list their controls).
    static QList<QWidget *> of(QWidget &window);
    static bool isControl(const QWidget &widget);
    static bool isInputControl(const QWidget &widget);
    // Frames, tab widgets and plain panels: the controls that hold other controls.
    static bool isContainer(const QWidget &control);
    // The nearest control around the widget; nullptr when it sits on the window itself.
    static QWidget *containerOf(const QWidget &window, const QWidget &widget);
    // The nearest control that holds the widget, the widget itself when it is one.
    static QWidget *controlOf(const QWidget &window, QWidget *widget);
    static QString tag(const QWidget &control);
    // Sets a control's enabled state; an input control through its own "Enabled".
    static void setEnabled(QWidget &control, bool enabled);
};

} // namespace widgets
