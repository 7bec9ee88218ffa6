#pragma once

#include "runtime/Variant.h"

#include <QString>
#include <memory>

namespace util {
class clsMSXML;
} // namespace util

namespace dravik {

// The operator's settings file "Config.xml" in the program folder (globals().AppPath): a
// root element "Configura" with one child element per key, the value as its text.

// The file's name in the program folder.
QString ConfigFilePath();

// Makes sure the file exists and holds every key, adding each missing one with its
// default, and saves it. True when a usable file already existed; False when it was just
// made (also when an unreadable file, or one that is not a "Configura" document, was set
// aside as "Config.xml.bad" and replaced). A failure to write raises rt::Error.
bool EnsureConfigFile();

// Whether the file reads as the operator's settings (a "Configura" document), whether or not it
// could be written.
bool ConfigFileReadable();

// The file holds the database's and the mail's passwords, which the network's key deciphers: a
// file that others may read is made its owner's alone (0600) and the log says so, or says that
// it could not be. A link is left as it is, and the log says so: the file is changed through a
// descriptor opened without following one.
void MakeConfigFilePrivate();

// The file read as UTF-8 into a new document; a text that does not parse, or whose document
// does not read again from its own text, gives an empty document. nullptr when the file
// cannot be read.
std::unique_ptr<util::clsMSXML> LoadXmlFile(const QString &FileName);

// Every writer of "Config.xml" goes through here: the document replaces the file only when its
// text reads back as the same document and it keeps every key the file on disk holds;
// otherwise rt::Error says why and the file is left as it is. A new file is readable by its
// owner only (0600); a file that exists keeps its mode.
void SaveConfigDocument(const util::clsMSXML &doc, const QString &path);

// The text of the key's element in "Config.xml": an empty text when the file cannot be
// read, Empty when no element has that name.
rt::Variant GetConfigValue(const QString &Key);

// Reads every key into globals() as the main window's load does: the numbers, the texts,
// "actualizaauto" as a Boolean, and the two passwords deciphered (Blowfish, code 0, with
// ChaveCifra). A missing key, or a number key whose text is not a number of its field's
// range, gives 0 or an empty text. The file is read once.
void LoadConfigValues();

// A password as "Config.xml" stores it: the cipher text (code 0, ChaveCifra) of a
// non-empty password; an empty one stays empty.
QString ConfigPasswordText(const QString &plain);
// The plain password of a stored text (an empty text stays empty).
QString ConfigPasswordPlain(const QString &stored);

// The text a key is given when the file lacks it ("180" for "tempoverificacao"); an empty
// text for a key the file has no default for.
QString ConfigKeyDefault(const QString &key);

} // namespace dravik
