/*
 * Finds and classifies the controls of a window by walking its widget tree. of collects controls
 * depth first, with each parent before its children. It skips separate windows and does not walk
 * into input controls. containerOf and controlOf walk up parents and stop at the window.
 */
#include "WindowControls.h"

#include <QFrame>
#include <QGroupBox>
#include <QTabWidget>
#include <QVariant>
#include <QWidget>

namespace widgets {

namespace {

void collect(const QWidget &parent, QList<QWidget *> &out)
{
    for (QObject *const child : parent.children()) {
        auto *const w = qobject_cast<QWidget *>(child);
        // A child that is a window of its own, such as a dialog parented here, is not walked, and
        // neither are its controls.
        if (!w || w->isWindow())
            continue;
        if (WindowControls::isControl(*w))
            out.append(w);
        // Unnamed widgets are still walked, so the named controls inside them are found.
        if (!WindowControls::isInputControl(*w))
            collect(*w, out);
    }
}

} // namespace

QList<QWidget *> WindowControls::of(QWidget &window)
{
    QList<QWidget *> out;
    collect(window, out);
    return out;
}

bool WindowControls::isControl(const QWidget &widget)
{
    const QString name = widget.objectName();
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
}

bool WindowControls::isInputControl(const QWidget &widget)
{
    // indexOfClassInfo also searches base classes, so a subclass of an input control counts as one
    // too.
    return widget.metaObject()->indexOfClassInfo("InputControl") >= 0;
}

bool WindowControls::isContainer(const QWidget &control)
{
    const QMetaObject *const m = control.metaObject();
    // The class must match exactly. QLabel, for example, derives from QFrame but is not a
    // container.
    return m == &QGroupBox::staticMetaObject || m == &QFrame::staticMetaObject
        || m == &QTabWidget::staticMetaObject || m == &QWidget::staticMetaObject;
}

QWidget *WindowControls::containerOf(const QWidget &window, const QWidget &widget)
{
    for (QWidget *p = widget.parentWidget(); p && p != &window; p = p->parentWidget()) {
        if (isControl(*p))
            return p;
    }
    return nullptr;
}

QWidget *WindowControls::controlOf(const QWidget &window, QWidget *widget)
{
    QWidget *found = nullptr;
    for (QWidget *w = widget; w && w != &window; w = w->parentWidget()) {
        // An input control takes the place of any inner widget, named or not.
        if (isInputControl(*w))
            return w;
        // The first named widget is kept, but the walk goes on upward, because an input control
        // further out replaces it.
        if (!found && isControl(*w))
            found = w;
    }
    return found;
}

QString WindowControls::tag(const QWidget &control)
{
    return control.property("Tag").toString();
}

void WindowControls::setEnabled(QWidget &control, bool enabled)
{
    // Property names are case-sensitive, so "Enabled" only matches a property the control declares
    // itself, never QWidget's own "enabled".
    if (control.metaObject()->indexOfProperty("Enabled") >= 0)
        control.setProperty("Enabled", enabled);
    else
        control.setEnabled(enabled);
}

} // namespace widgets
