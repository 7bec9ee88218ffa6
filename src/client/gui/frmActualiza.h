#pragma once

#include <QWidget>
#include <functional>

namespace dravik {

// The hidden window by whose caption, "Dravikactualiza", the updater closes the program.
// Loaded by the main window and never shown; the close message itself arrives on the
// program's close channel, which runs the same handler as a close of this window.
class frmActualiza : public QWidget
{
    Q_OBJECT

public:
    explicit frmActualiza(QWidget *parent = nullptr);

    // Form_QueryUnload: whatever the reason of the close, the program ends.
    void setCloseHandler(std::function<void()> handler) { m_handler = std::move(handler); }
    void Form_QueryUnload();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::function<void()> m_handler;
};

} // namespace dravik
