/*
 * Form-level control helpers built on WindowControls: placing a form on top at a saved position,
 * enabling the controls of a container, and finding a control by its tab order. Tab positions come
 * from Qt's focus chain through tabPositions; GetControlDisponivel then filters them by name
 * prefix, tag and enabled state. Controls tagged "0" are skipped by both EnableFrame and
 * GetControlDisponivel.
 */
#include "WindowControls.h"

#include "EDivWidgets.h"

#include "Twips.h"
#include "runtime/Services.h"
#include "runtime/Strings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QWidget>
#include <cmath>
#include <exception>

using namespace util;

namespace widgets {

namespace {

// A setting in twips as a whole number of pixels; a text that is no number gives 0.
int settingInPixels(const QString &text)
{
    double twips = 0;
    // Non-finite or out-of-range values give 0, so the llround result fits in int; the division
    // then truncates toward zero.
    if (!rt::parseNumber(text, &twips) || !std::isfinite(twips) || std::fabs(twips) > 2e9)
        return 0;
    return int(std::llround(twips)) / kTwipsPerPixel;
}

// The position of each control in the window's tab order.
QHash<const QWidget *, int> tabPositions(QWidget &window, const QList<QWidget *> &controls)
{
    QHash<const QWidget *, int> controlSet;
    for (QWidget *const c : controls)
        controlSet.insert(c, 0);
    QHash<const QWidget *, int> positions;
    int next = 0;
    // The chain is followed from the widget after the window until it comes back to the window or
    // ends. Positions count only the listed controls, so they run 0, 1, 2 among them, and a
    // control outside the chain gets no entry.
    for (QWidget *w = window.nextInFocusChain(); w && w != &window; w = w->nextInFocusChain()) {
        if (controlSet.contains(w) && !positions.contains(w))
            positions.insert(w, next++);
    }
    return positions;
}

} // namespace

void EDivWidgets::FormAlwaysOnTop(QWidget &mForm) const
{
    try {
        // Settings are looked up under the executable's base name and the form's object name; a
        // missing X or Y gives 0.
        const QString app = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
        const QString section = mForm.objectName();
        const int x = settingInPixels(
            rt::settings().value(app, section, QStringLiteral("X"), QStringLiteral("0")));
        const int y = settingInPixels(
            rt::settings().value(app, section, QStringLiteral("Y"), QStringLiteral("0")));
        const bool shown = mForm.isVisible();
        mForm.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        mForm.move(x, y);
        // Changing a window's flags hides it.
        if (shown)
            mForm.show();
    } catch (const std::exception &) {
    }
}

void EDivWidgets::EnableFrame(QWidget &frmForm, QWidget &fraFrame, bool blnValue,
                              bool blnRecurseContainers, const rt::Variant & /*Index*/) const
{
    for (QWidget *const k : WindowControls::of(frmForm)) {
        try {
            if (WindowControls::tag(*k) == QLatin1String("0"))
                continue;
            // Only direct children of fraFrame are handled here; nested containers are reached
            // through the recursion.
            if (WindowControls::containerOf(frmForm, *k) != &fraFrame)
                continue;
            if (WindowControls::isContainer(*k)) {
                if (blnRecurseContainers)
                    EnableFrame(frmForm, *k, blnValue, true);
                continue;
            }
            const QString name = k->objectName().toUpper();
            if (name == QLatin1String("CMDFECHAR") || name == QLatin1String("CMDCANCELAR"))
                continue;
            WindowControls::setEnabled(*k, blnValue);
        } catch (const std::exception &) {
        }
    }
}

rt::Variant EDivWidgets::EnableControlContainer(QWidget &xForm, QWidget &xControl) const
{
    // Each step enables the control, then repeats for its container. A control whose container is
    // not found is not enabled, so the outermost container keeps its state.
    QWidget *const container = WindowControls::containerOf(xForm, xControl);
    if (container) {
        WindowControls::setEnabled(xControl, true);
        EnableControlContainer(xForm, *container);
    }
    return rt::Variant();
}

QWidget *EDivWidgets::GetControlDisponivel(QWidget &frmForm, std::int16_t TabIndexInicial,
                                           std::int16_t TabIndexFinal, std::int32_t Indice,
                                           const QString &strCtrlNameIncludeLeft3) const
{
    const QList<QWidget *> controls = WindowControls::of(frmForm);
    const QHash<const QWidget *, int> positions = tabPositions(frmForm, controls);
    int highest = 0;
    int lowest = 32767;
    QWidget *highestControl = nullptr;
    QWidget *lowestControl = nullptr;
    for (QWidget *const k : controls) {
        const QString prefix = k->objectName().left(3);
        // This is a substring test: with "txtcmb", the prefixes "txt", "cmb" and "xtc" all pass.
        // An empty filter lets nothing through.
        if (strCtrlNameIncludeLeft3.isEmpty() || !strCtrlNameIncludeLeft3.contains(prefix))
            continue;
        if (WindowControls::tag(*k) == QLatin1String("0") || !k->isEnabled())
            continue;
        const int position = positions.value(k, -1);
        if (position < TabIndexInicial || position > TabIndexFinal)
            continue;
        // highest starts at 0 and lowest at 32767, so a control at position 0 can only ever be the
        // lowest, and ties keep the first control met.
        if (position > highest) {
            highest = position;
            highestControl = k;
        }
        if (position < lowest) {
            lowest = position;
            lowestControl = k;
        }
    }
    // 1 returns the first control in tab order and 2 the last; any other value gives nullptr.
    if (Indice == 1)
        return lowestControl;
    if (Indice == 2)
        return highestControl;
    return nullptr;
}

bool EDivWidgets::ControlIsArray(QWidget &ctrlControl) const
{
    bool ok = false;
    // An unset property fails the conversion; a converted value must also fit the 16-bit signed
    // range.
    const int index = ctrlControl.property("Index").toInt(&ok);
    return ok && index >= -32768 && index <= 32767;
}

} // namespace widgets
