#include "EDivWidgets.h"

#include "platform/desktop/TonePlayer.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

using namespace util;

namespace widgets {

rt::Variant EDivWidgets::Bip(std::int32_t Frequency, std::int32_t Duration) const
{
    // Without a sound output the desktop's bell stands in, with a pitch and length of its
    // own.
    if (platform::TonePlayer::play(Frequency, Duration) == platform::TonePlayer::Result::NoOutput
        && qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::beep();
    return rt::Variant();
}

QString EDivWidgets::BrowseForFolder(QWidget *owner, const QString &strPrompt) const
{
    QFileDialog dialog(owner, strPrompt, QDir::homePath());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : QDir::toNativeSeparators(chosen.first());
}

} // namespace widgets
