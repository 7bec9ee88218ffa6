#pragma once

#include "cDownloadCOL.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace rastel {

// The updater's program-wide values, set once at start-up from the argument string that the
// program to update passes, and only read afterwards.
struct ProgramValues
{
    bool ModoAutomatico = false;
    bool VerificarNoArranque = true;
    bool DownloadAutomatico = false;
    bool InstalacaoAutomatica = false;
    // Caption of the window through which the program is closed.
    QString CaptionPrograma;
    // Name of the program: its executable in PastaInstalacao and its entry in the update list.
    QString NomePrograma;
    // Absolute folder of the program, without a trailing separator.
    QString PastaInstalacao;
    QString VersaoInstalada;
    QString ParametrosArranque;
    QString Pacotes;
    cDownloadCOL ListaDownloads;
};

// Splits Text at each occurrence of Delimiter (exact, taken from the left without overlap)
// and trims blanks from each field; a Text without the delimiter is one field. Always True.
bool SplitFields(const QString &Text, const QString &Delimiter, QStringList &Fields);

// The values of an argument string: mode, caption, program name, folder and version are
// required, then the restart parameters and the packages ("<@>" between fields, "<#>" between
// packages; empty package names are left out). Every field is trimmed but the folder, taken
// exactly as written. nullopt when the updater must end without a word: fewer fields, no
// package, a program or package name that is not a plain file name, or a folder that is not
// an existing, absolute and clean one.
std::optional<ProgramValues> ReadArguments(const QString &commandLine);

// True for a name that can only mean a file in a given folder: not empty, "." or "..", not
// starting with ":", and without "/", "\" or NUL.
bool IsPlainFileName(const QString &name);

// True when one of this user's processes runs the executable Name: with Folder empty, one of
// that exact file name anywhere; otherwise Folder/Name itself.
bool IsProcessRunning(const QString &Name, const QString &Folder = QString());

// Returns once the clock has passed Seconds whole-second boundaries (between Seconds - 1 and
// Seconds seconds).
void DelaySeconds(std::int16_t Seconds);

} // namespace rastel
