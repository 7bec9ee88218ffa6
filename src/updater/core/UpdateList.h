#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

namespace rastel {

// The file that the publisher keeps in the update account's folder, naming each program with
// its current version and the packages of that version, and its Ed25519 signature beside it.
inline const QString kUpdateListName = QStringLiteral("ListaActualizacoes.xml");
inline const QString kUpdateListSignatureName = QStringLiteral("ListaActualizacoes.xml.sig");

// One package of a published version, as a "pacote" element inside its program's entry binds
// it: its file name, its size in bytes and its SHA-256 (64 hex digits).
struct UpdatePackage
{
    QString nome;
    qint64 tamanho = -1;
    QByteArray sha256;
};

// One program of the update list: the attributes of an "aplicacoes" element; a missing
// attribute reads as empty, a filesize that is no 32-bit whole number as 0.
struct UpdateListEntry
{
    QString filename;
    QString descricao;
    std::int32_t filesize = 0;
    QString filedate;
    QString filetime;
    QString filever;
    // The packages of that version; an element without a name, a whole size or a 64-digit
    // hash is left out, so such a package is never installed.
    QList<UpdatePackage> pacotes;

    // The package of that name (exact), or nullptr.
    const UpdatePackage *package(const QString &name) const;
};

// What a fetched update list says for the installed program.
struct UpdateCheck
{
    // The list names the program with a greater version.
    bool update = false;
    // The first entry for the program (empty when the list has none).
    UpdateListEntry entry;
    // The announcement of the update ("Existe uma actualização programa (…)"); empty without one.
    QString announcement;
    // Why the program's entry is refused (its version, or the installed one, is not of the
    // program's form); empty when it is not.
    QString refusal;
};

// Compares dotted versions part by part as whole numbers (a missing part counts as 0, a part
// without leading digits as 0): negative, zero or positive as a is older, equal or newer.
int CompareVersions(const QString &a, const QString &b);

// The publication date as "dd-mm-yyyy"; a text that is no date comes back unchanged.
QString PublicationDate(const QString &filedate);

// The largest number a part of a version may hold: the program's version resource keeps each
// part in 16 bits.
inline constexpr int kMaxVersionPart = 65535;

// True when a version has the one form the program reports, major.minor.0.revision: four
// dot-separated parts (blanks around each are trimmed), the third 0, each a decimal number of
// ASCII digits without a sign or leading zeros, at most kMaxVersionPart. Any other form could
// compare wrongly against the installed version ("3.0.45.0" would pass for newer than
// "3.0.0.46") and be installed again at every notice.
bool IsProgramVersion(const QString &version);

// Reads the update list at path and decides with the first entry whose filename equals
// NomePrograma (upper-cased and trimmed both); a blank filever counts as "0.0.0.0". A filever,
// or an installed version, that is not of the program's form is refused, whatever it says. The file
// is deleted afterwards. A missing or unreadable file, or one without the program, gives no update.
UpdateCheck CheckUpdateList(const QString &path, const QString &NomePrograma,
                            const QString &VersaoInstalada);

} // namespace rastel
