/*
 * Shows message boxes and passes log, status and progress updates to the main window on the thread
 * this object belongs to. Log lines that arrive before attach are held in m_pending, and attach
 * hands them over in the order they came. A messageBox called from another thread does not wait
 * for the operator. It schedules a non-modal box on the owning thread, logs the text as a failure,
 * and returns the style's default answer at once. A style value packs three choices: the low four
 * bits choose the button set, bits 4-6 the icon, and bits 8-11 the default button.
 */
#include "GuiNotifier.h"

#include "frmMain.h"

#include "client/core/LogColour.h"
#include "platform/thread/WindowThread.h"

#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <cstdio>

namespace dravik {

namespace {

// The buttons of a style (rt::mb), in their order, with the answer each gives.
QList<std::pair<QMessageBox::StandardButton, int>> buttonsOf(int style)
{
    using B = QMessageBox::StandardButton;
    // Any value that no case names falls back to a single OK button.
    switch (style & 0xF) {
    case rt::mb::OkCancel:
        return {{B::Ok, rt::mb::Ok}, {B::Cancel, rt::mb::Cancel}};
    case rt::mb::AbortRetryIgnore:
        return {{B::Abort, rt::mb::Abort}, {B::Retry, rt::mb::Retry}, {B::Ignore, rt::mb::Ignore}};
    case rt::mb::YesNoCancel:
        return {{B::Yes, rt::mb::Yes}, {B::No, rt::mb::No}, {B::Cancel, rt::mb::Cancel}};
    case rt::mb::YesNo:
        return {{B::Yes, rt::mb::Yes}, {B::No, rt::mb::No}};
    case rt::mb::RetryCancel:
        return {{B::Retry, rt::mb::Retry}, {B::Cancel, rt::mb::Cancel}};
    default:
        return {{B::Ok, rt::mb::Ok}};
    }
}

// 0 for the first button, 1 for the second (DefaultButton2), 2 for the third.
int defaultIndex(int style, int count)
{
    // For example 0x100 gives index 1; an index beyond the buttons, such as 2 for YesNo's two,
    // falls back to the first.
    const int index = (style >> 8) & 0xF;
    return index < count ? index : 0;
}

QMessageBox::Icon iconOf(int style)
{
    // A combination of icon bits that no case names shows no icon.
    switch (style & 0x70) {
    case rt::mb::Critical:
        return QMessageBox::Critical;
    case rt::mb::Question:
        return QMessageBox::Question;
    case rt::mb::Exclamation:
        return QMessageBox::Warning;
    case rt::mb::Information:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

GuiNotifier::GuiNotifier() = default;
GuiNotifier::~GuiNotifier() = default;

void GuiNotifier::attach(frmMain *window)
{
    m_window = window;
    if (!m_window)
        return;
    // After handing the lines over, the queue is cleared so that a later attach does not repeat
    // them. Attaching null keeps new lines queued.
    for (const auto &[text, colour] : std::as_const(m_pending))
        m_window->AppendToLog(text, colour);
    m_pending.clear();
}

bool GuiNotifier::onOwnThread() const
{
    // thread() is the thread this QObject belongs to, not the caller's.
    return QThread::currentThread() == thread();
}

int GuiNotifier::defaultAnswer(int style)
{
    const auto buttons = buttonsOf(style);
    return buttons.at(defaultIndex(style, int(buttons.size()))).second;
}

std::unique_ptr<QMessageBox> GuiNotifier::buildBox(const QString &text, const QString &title,
                                                   int style)
{
    auto box = std::make_unique<QMessageBox>();
    // An empty title falls back to the application title.
    box->setWindowTitle(title.isEmpty() ? rt::applicationTitle() : title);
    box->setText(text);
    box->setIcon(iconOf(style));
    const auto buttons = buttonsOf(style);
    for (const auto &[button, answer] : buttons)
        box->addButton(button);
    box->setDefaultButton(buttons.at(defaultIndex(style, int(buttons.size()))).first);
    return box;
}

int GuiNotifier::messageBox(const QString &text, const QString &title, int style)
{
    if (!onOwnThread()) {
        platform::runOnThreadOf(this,
                                [this, text, title, style] { showUnattended(text, title, style); });
        // This answer is returned before the box is even shown, so the caller never blocks on the
        // operator.
        return defaultAnswer(style);
    }
    const std::unique_ptr<QMessageBox> box = buildBox(text, title, style);
    // exec runs a nested event loop until the operator answers or closes the box.
    box->exec();
    const QAbstractButton *const clicked = box->clickedButton();
    for (const auto &[button, answer] : buttonsOf(style)) {
        if (clicked == box->button(button))
            return answer;
    }
    // Closed without a button: the cancel answer where there is one, else the default.
    const int buttonStyle = style & 0xF;
    // A YesNo box closed without a click gives its default button's answer, since it has no
    // Cancel; every other set with a Cancel answers Cancel.
    return buttonStyle == rt::mb::OkOnly || buttonStyle == rt::mb::YesNo ? defaultAnswer(style)
                                                                         : rt::mb::Cancel;
}

void GuiNotifier::showUnattended(const QString &text, const QString &title, int style)
{
    // The text is logged before the duplicate check, so a repeated message still reaches the log.
    addLogLine(text, LogColour::kFailure);
    std::unique_ptr<QMessageBox> box = buildBox(text, title, style);
    // A QPointer goes null once its box deletes itself on close; dropping those leaves only open
    // boxes in the list.
    m_unattended.removeAll(nullptr);
    // When a box with the same text and title is already open, the new one is freed on return and
    // not shown.
    for (const QPointer<QMessageBox> &open : std::as_const(m_unattended)) {
        if (open->text() == box->text() && open->windowTitle() == box->windowTitle())
            return;
    }
    // The box deletes itself once the operator closes it.
    QMessageBox *const shown = box.release();
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->setModal(false);
    shown->show();
    m_unattended.append(shown);
    // Tests of the whole program wait for the message to be open.
    if (qEnvironmentVariableIsSet("DRAVIK_TEST_SAY_MESSAGES")) {
        std::fputs(
            QStringLiteral("Dravik: mensagem aberta: %1\n").arg(text).toLocal8Bit().constData(),
            stderr);
        std::fflush(stderr);
    }
}

void GuiNotifier::logLine(const QString &text, int colour)
{
    // addLogLine reads m_window and m_pending, which attach also changes, so it is sent through
    // this object's thread.
    platform::runOnThreadOf(this, [this, text, colour] { addLogLine(text, colour); });
}

void GuiNotifier::addLogLine(const QString &text, int colour)
{
    if (m_window)
        m_window->AppendToLog(text, colour);
    else
        m_pending.append({text, colour});
}

void GuiNotifier::statusText(const QString &text)
{
    platform::runOnThreadOf(this, [this, text] {
        // Before a window is attached, status text and progress are dropped rather than queued as
        // log lines are.
        if (m_window)
            m_window->SetStatus(text);
    });
}

void GuiNotifier::progress(qint64 done, qint64 total)
{
    platform::runOnThreadOf(this, [this, done, total] {
        if (m_window)
            m_window->Ftp_Progress(done, total);
    });
}

} // namespace dravik
