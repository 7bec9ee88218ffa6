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
    // Why the program's entry is refused (its version has not the installed version's form);
    // empty when it is not.
    QString refusal;
};

// Compares dotted versions part by part as whole numbers (a missing part counts as 0, a part
// without leading digits as 0): negative, zero or positive as a is older, equal or newer.
int CompareVersions(const QString &a, const QString &b);

// The publication date as "dd-mm-yyyy"; a text that is no date comes back unchanged.
QString PublicationDate(const QString &filedate);

// True when a published version has the installed one's form: as many dot-separated parts,
// each a whole number. Parts are compared one by one, so "3.0.45" over "3.0.0.46" would pass
// for newer (45 > 0).
bool SameVersionForm(const QString &published, const QString &installed);

// Reads the update list at path and decides with the first entry whose filename equals
// NomePrograma (upper-cased and trimmed both); a blank filever counts as "0.0.0.0". A filever
// without the installed version's form is refused, whatever it says. The file is deleted
// afterwards. A missing or unreadable file, or one without the program, gives no update.
UpdateCheck CheckUpdateList(const QString &path, const QString &NomePrograma,
                            const QString &VersaoInstalada);

} // namespace rastel
