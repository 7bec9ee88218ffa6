#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace database {

// The script forms the administration members run, read as the server's own tools read
// them: batches separated by a line that holds only "GO" (in any case, blanks around it),
// which may add how many times the batch runs ("GO 3") and a "--" comment. A "GO" inside a
// comment (block comments nest), a literal or a quoted name separates nothing. Lines end in
// a carriage return and line feed, or a line feed alone.
class ScriptText
{
public:
    struct Batch
    {
        QString text;
        int times = 1;
    };

    // The batches of the script, in order, each with its line breaks as written; blank ones
    // are left out. Raises rt::Error for a line that starts with "GO" followed by anything
    // else, so that nothing of such a script runs.
    static QList<Batch> batches(const QString &script);

    // Runs each batch in order, as many times as it says, and stops at the first failure: its
    // error keeps its number and says which batch it was, by its place and its first line.
    static void runBatches(const QString &script, const std::function<void(const QString &)> &run);
    static void runBatches(const QList<Batch> &batches,
                           const std::function<void(const QString &)> &run);

    // Where the first `word` outside comments, literals and quoted names starts; -1 for none.
    static qsizetype wordAt(const QString &text, QLatin1String word);
};

} // namespace database
