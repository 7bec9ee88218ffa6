#pragma once

#include "runtime/Services.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <memory>
#include <utility>

class QMessageBox;

namespace dravik {

class frmMain;

// What GUI-free code shows, brought to the main window. Any thread may call it: on the
// window's thread it acts at once; from the cycle's worker thread everything is queued
// to the window, and a message box neither waits for the operator nor blocks the worker:
// it is logged, shown without a modal wait, and answered at once with its default button,
// so an unattended site never stalls on a dialog. A box whose text is already open is only
// logged, so a failure repeated at every cycle does not pile windows up.
class GuiNotifier final : public QObject, public rt::Notifier
{
    Q_OBJECT

public:
    // Lives on the thread that creates it, the window's thread.
    GuiNotifier();
    ~GuiNotifier() override;

    // The window that log lines, status and progress go to; lines logged before it is
    // attached are added to it then.
    void attach(frmMain *window);

    int messageBox(const QString &text, const QString &title, int style) override;
    void logLine(const QString &text, int colour) override;
    void statusText(const QString &text) override;
    void progress(qint64 done, qint64 total) override;

    // The answer of a box that nobody waits for: its default button.
    static int defaultAnswer(int style);
    // The message box of a style and its text, not yet shown.
    static std::unique_ptr<QMessageBox> buildBox(const QString &text, const QString &title,
                                                 int style);

private:
    bool onOwnThread() const;
    void showUnattended(const QString &text, const QString &title, int style);
    void addLogLine(const QString &text, int colour);

    QPointer<frmMain> m_window;
    QList<std::pair<QString, int>> m_pending;
    QList<QPointer<QMessageBox>> m_unattended; // open boxes of the worker
};

} // namespace dravik
