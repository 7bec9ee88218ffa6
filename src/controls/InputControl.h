#pragma once

#include "widgets/Twips.h"

#include <QFont>
#include <QList>
#include <QWidget>
#include <cstdint>
#include <exception>

class QKeyEvent;
class QLineEdit;
class QResizeEvent;

namespace controls {

class PropertyBag;

// What the program's input controls share. A control is a composite: its face (the inner
// box the user types into or picks from) holds the colours, font and locked state, and
// its own enabled state is kept apart from the face's.
//
// - Properties by name: every control declares Q_PROPERTY for the names its hosts and the
//   utility object's bulk helpers use (Valor, Minimo, Maximo, Decimais, Comprimento,
//   ConteudoAMD, Chave, ...), so they are reached with QObject::property/setProperty.
// - Settings: ReadProperties/WriteProperties with the window's PropertyBag.
// - Keys: the face's key presses arrive as character codes (KeyPressFilter,
//   KeyAscii by reference: 0 drops the key, another code types that character instead),
//   key downs and ups as virtual-key codes. Pasted text goes through filterPastedText.
// - Focus: GotFocus on entering; on leaving for a control that causes validation (any
//   widget but one whose "CausesValidation" property is false), Validate then LostFocus.
//   All of it runs in one place with a guard, since a message box shown while leaving
//   raises focus events of its own. bounceFocus() leaves and re-enters the face as the
//   user would, which runs those steps again.
class InputControl : public QWidget
{
    Q_OBJECT
    Q_CLASSINFO("InputControl", "true")
    Q_PROPERTY(bool Acesso READ Acesso WRITE setAcesso)
    Q_PROPERTY(bool Enabled READ Enabled WRITE setControlEnabled)
    Q_PROPERTY(qint32 BackCor READ BackCor WRITE setBackCor)
    Q_PROPERTY(qint32 ForeCor READ ForeCor WRITE setForeCor)
    Q_PROPERTY(QFont Fonte READ Fonte WRITE setFonte)

public:
    explicit InputControl(QWidget *parent = nullptr);
    ~InputControl() override;

    // The control's own enabled state; when false the inner boxes take no input but keep
    // their look.
    bool Acesso() const { return m_ownEnabled; }
    void setAcesso(bool value);
    // The control's own enabled state, which also greys the inner boxes.
    bool Enabled() const { return m_ownEnabled; }
    void setControlEnabled(bool value);
    std::int32_t BackCor() const { return m_backCor; }
    void setBackCor(std::int32_t value);
    std::int32_t ForeCor() const { return m_foreCor; }
    void setForeCor(std::int32_t value);
    QFont Fonte() const;
    void setFonte(const QFont &value);
    void Refresh() { update(); }

    virtual void ReadProperties(const PropertyBag &bag) = 0;
    virtual void WriteProperties(PropertyBag &bag) const = 0;

    // Leaves the face and enters it again, as a moment's focus elsewhere would.
    void bounceFocus();

    // Runs one step of a control; a step that fails is skipped and the next one runs, as
    // the controls have always done.
    template<typename F> static void tryStep(F &&step)
    {
        try {
            step();
        } catch (const std::exception &) {
        }
    }

    // Called by the face (InnerEdit and the like).
    // The character a key press types once filtered: 0 to drop it, -1 for a key that
    // types nothing (the face handles it as usual).
    int faceKeyPress(QKeyEvent &event);
    void faceKeyRelease(QKeyEvent &event);
    void faceFocusIn(Qt::FocusReason reason);
    void faceFocusOut(Qt::FocusReason reason);
    QString facePaste(const QString &pasted);
    void facePasted();

protected:
    // The least height of a box, and the width of the spinner beside one.
    static constexpr int kMinimumHeight = 315 / widgets::kTwipsPerPixel;
    static constexpr int kSpinnerWidth = 240 / widgets::kTwipsPerPixel;

    // The inner box that holds colours, font and focus; the spinner and other inner
    // widgets that are greyed with Enabled.
    void setFace(QWidget *face);
    void addInner(QWidget *inner);
    QWidget *face() const { return m_face; }
    // The size of an edit box that shows the sample text whole in its current font, and at
    // least the designed size: a larger font gets a larger box.
    static QSize editBoxSize(const QLineEdit &edit, const QString &sample, QSize designed);
    // The resize of a control that is a box with a spinner at its right, or a box alone: a
    // control lower than kMinimumHeight grows to it, which resizes it again; otherwise the box
    // takes the width the spinner leaves, and both the whole height.
    void resizeBoxAndSpinner(QResizeEvent *event, QWidget &box, QWidget *spinner = nullptr);

    // Key down with its virtual-key code; key up likewise. keyShift() gives the state of
    // Shift (1), Ctrl (2) and Alt (4) while they run.
    virtual void onKeyDown(int keyCode) { Q_UNUSED(keyCode) }
    virtual void onKeyUp(int keyCode) { Q_UNUSED(keyCode) }
    std::int16_t keyShift() const { return m_keyShift; }
    // A typed character: may change KeyAscii, 0 drops it.
    virtual void KeyPressFilter(std::int16_t &KeyAscii) { Q_UNUSED(KeyAscii) }
    // Drops a refused key and puts the caret at the end of the face's text.
    void refuseKey(std::int16_t &KeyAscii);
    virtual void GotFocus() { }
    virtual void Validate() { }
    virtual void LostFocus() { }
    // What of a pasted text goes in; TextPasted runs once it went in.
    virtual QString filterPastedText(const QString &pasted) { return pasted; }
    virtual void TextPasted() { }

    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void leave(bool validate);
    void applyColours();
    void applyInputBlock();

    QWidget *m_face = nullptr;
    QList<QWidget *> m_inner;
    Qt::FocusPolicy m_faceFocusPolicy = Qt::StrongFocus;
    bool m_ownEnabled = true;
    std::int32_t m_backCor = 16777215;
    std::int32_t m_foreCor = 0;
    std::int16_t m_keyShift = 0;
    bool m_inBounce = false;
    bool m_leaving = false;
};

} // namespace controls
