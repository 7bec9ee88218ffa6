// The folder picker and the bell.
#include "support/program/ProgramState.h"

#include <QApplication>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

namespace {

// Runs against the program state of ProgramStateTest, and e() reaches the EDiv held in its
// globals.
class EDivDesktop : public testing_support::ProgramStateTest
{
protected:
    EDiv &e() { return *globals().GlobalEDiv; }

    // Acts on the picker once it is open.
    void whenOpen(std::function<void(QFileDialog &)> act)
    {
        // The picker runs its own modal loop, so the action is queued on a timer that fires inside
        // that loop. It retries every 10 ms until a visible QFileDialog appears.
        QTimer::singleShot(10, [this, act] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QFileDialog *>(w);
                if (dialog && dialog->isVisible()) {
                    act(*dialog);
                    return;
                }
            }
            whenOpen(act);
        });
    }
};

} // namespace

TEST_F(EDivDesktop, BrowseForFolderGivesTheChosenFolderOrNothing)
{
    const QTemporaryDir dir;
    QString title;
    whenOpen([&](QFileDialog &d) {
        title = d.windowTitle();
        d.setDirectory(dir.path());
        d.selectFile(dir.path());
        static_cast<QDialog &>(d).accept(); // as the Open button does
    });
    // The chosen folder comes back as the result, and the second argument becomes the dialog's
    // title.
    EXPECT_EQ(e().BrowseForFolder(nullptr, QStringLiteral("Escolha a pasta")), dir.path());
    EXPECT_EQ(title, QStringLiteral("Escolha a pasta"));

    whenOpen([](QFileDialog &d) { d.reject(); });
    // Cancelling the picker gives an empty string.
    EXPECT_EQ(e().BrowseForFolder(nullptr, QStringLiteral("Escolha a pasta")), QString());
}

TEST_F(EDivDesktop, BipIsAlwaysEmpty)
{
    EXPECT_TRUE(e().Bip(440, 100).isEmpty());
}
