// The folder picker and the tone.
#include "platform/desktop/TonePlayer.h"
#include "support/files/TestFiles.h"
#include "support/program/ProgramState.h"
#include "widgets/EDivWidgets.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

using namespace util;
using namespace widgets;

using platform::TonePlayer;

namespace {

class EDivWidgetsDesktop : public testing_support::ProgramStateTest
{
protected:
    EDivWidgets e() { return globalEDivWidgets(); }

    // Acts on the picker once it is open.
    void whenOpen(std::function<void(QFileDialog &)> act)
    {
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

TEST_F(EDivWidgetsDesktop, BrowseForFolderGivesTheChosenFolderOrNothing)
{
    const QTemporaryDir dir;
    QString title;
    whenOpen([&](QFileDialog &d) {
        title = d.windowTitle();
        // Into the folder, nothing typed: what the picker gives is the folder shown. (Choosing
        // it by name from its parent would depend on whether the name box has the focus yet.)
        d.setDirectory(dir.path());
        static_cast<QDialog &>(d).accept(); // as the Open button does
    });
    EXPECT_EQ(e().BrowseForFolder(nullptr, QStringLiteral("Escolha a pasta")), dir.path());
    EXPECT_EQ(title, QStringLiteral("Escolha a pasta"));

    whenOpen([](QFileDialog &d) { d.reject(); });
    EXPECT_EQ(e().BrowseForFolder(nullptr, QStringLiteral("Escolha a pasta")), QString());
}

TEST_F(EDivWidgetsDesktop, BipPlaysTheAskedToneOnTheSoundOutput)
{
    const QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bip.raw"));
    TonePlayer::setDevice("file:FILE=" + file.toUtf8() + ",FORMAT=raw");
    EXPECT_TRUE(e().Bip(880, 50).isEmpty());
    const QByteArray raw = testing_support::readFile(file);
    // 50 ms of 16-bit samples, 44 periods of 880 hertz.
    ASSERT_EQ(raw.size(), qsizetype(TonePlayer::kSampleRate / 20 * 2));
    const auto *samples = reinterpret_cast<const std::int16_t *>(raw.constData());
    int changes = 0;
    for (qsizetype i = 1; i < raw.size() / 2; ++i)
        changes += (samples[i - 1] < 0) != (samples[i] < 0);
    EXPECT_NEAR(changes, 88, 2);

    // Without a sound output the desktop's bell stands in; nothing is written anywhere.
    TonePlayer::setDevice("hw:CARD=NoSuchCard");
    QFile::remove(file);
    EXPECT_TRUE(e().Bip(880, 50).isEmpty());
    EXPECT_FALSE(QFile::exists(file));
    TonePlayer::setDevice({});
}
