#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace database {

// The script forms the administration members run: lines separated by a line break (a
// carriage return and line feed, or a line feed alone, as text boxes on this platform give
// it), batches separated by a line that holds only "GO".
class ScriptText
{
public:
    // The pieces between separator lines, for CreateStoredProcedures: the separator is a
    // line break, "GO" and a line break.
    static QString procedureSeparator(const QString &script);

    // The batches of the script, in order: the text between lines that hold only "GO", in
    // any case and with blanks around it, as the server's own tools read a script. Each keeps
    // its line breaks as written; blank ones are left out.
    static QStringList batches(const QString &script);

    // Runs each batch in order and stops at the first that fails: its error keeps its number
    // and says which batch it was, by its place and its first line.
    static void runBatches(const QString &script, const std::function<void(const QString &)> &run);
};

} // namespace database
