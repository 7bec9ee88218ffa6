#pragma once

#include <QString>
#include <QStringList>

namespace database {

// The script forms the administration members run: lines separated by a line break (a
// carriage return and line feed; in a text without any, a line feed alone, as text boxes
// on this platform give it), batches separated by a line "GO".
class ScriptText
{
public:
    // The whole script as one batch: every line break followed by "GO" is taken out
    // (what follows it stays, untested).
    static QString withoutGoSeparators(const QString &script);
    // The pieces between separator lines, for CreateStoredProcedures: the separator is a
    // line break, "GO" and a line break.
    static QString procedureSeparator(const QString &script);
    // The batches of the script: the text between lines that read exactly "GO". Blank
    // batches are left out.
    static QStringList batches(const QString &script);
};

} // namespace database
