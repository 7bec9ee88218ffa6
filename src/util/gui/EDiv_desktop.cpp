/*
 * Desktop forms of two utility members: a plain bell in place of a tone, and a folder chooser
 * started at the home folder.
 */
#include "util/EDiv.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

rt::Variant EDiv::Bip(std::int32_t, std::int32_t) const
{
    // A desktop bell has no pitch or length of the program's choosing.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::beep();
    return rt::Variant();
}

QString EDiv::BrowseForFolder(QWidget *owner, const QString &strPrompt) const
{
    QFileDialog dialog(owner, strPrompt, QDir::homePath());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // Cancelling or closing the dialog gives an empty string.
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList chosen = dialog.selectedFiles();
    // Separators are converted to the platform's own, so backslashes on Windows.
    return chosen.isEmpty() ? QString() : QDir::toNativeSeparators(chosen.first());
}
