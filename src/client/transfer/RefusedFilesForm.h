#pragma once

#include "RefusedFilesBudgets.h"
#include "RefusedFilesPolicy.h"
#include "RefusedNamesFilter.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace dravik {

// The file the memory of refused files lives in, and its form: a first line that says what it
// is, then a line for the budgets, one for each name kept whole, and for each listing whose
// refused names it could not all keep whole, a filter that holds the others. It is read only
// when it is a regular file, never through a link or by waiting on a pipe, and only what this
// program could have written; it is written never over a link or anything but a regular file,
// readable by its owner only.
class RefusedFilesForm
{
public:
    // Names the file keeps whole at most.
    static constexpr qsizetype kMostNames = 10000;
    // The largest file the memory writes, and reads: whole names take at most three quarters
    // of it (a file at the cap with names of the listings' own length, about a quarter), the
    // rest holds the filters of the listed names that do not fit whole, whatever their number.
    static constexpr qint64 kMostFileBytes = 4 * 1024 * 1024;

    // The names of a listing the file could not keep whole, with when that was written: a
    // filter of each name with what the listing told of it (the second form kept a digest of
    // each name, and when even those did not fit, marked the whole listing).
    struct Held
    {
        qint64 at = 0;
        QList<RefusedNamesFilter> filters;
        QSet<quint64> digests;
        bool all = false;
        // Whether the name, listed so, may be one of those names.
        bool holds(const QString &name, const ListedState &state) const;
    };
    // What the memory keeps.
    struct Contents
    {
        QHash<QString, RefusedName> names;
        // By mask, the names of a listing not kept whole.
        QHash<QString, Held> held;
        RefusedFilesBudgets budgets;
    };

    // What a file read gave: its contents, and whether it must be written anew (it held an
    // older form, or lines left out).
    struct Read
    {
        Contents contents;
        bool rewrite = false;
    };
    // Reads the memory at path (a missing file is an empty memory); what it found in place of
    // its file, or left out, is added to notes, a log line each.
    static Read read(const QString &path, QStringList &notes);

    // The file's text for what the memory holds: the names of the listings of this run
    // (listedMasks) first, whole or in their listing's filter, within the file's bounds.
    static QByteArray text(const Contents &contents, const QSet<QString> &listedMasks, qint64 now);
    // Writes the text at path, never through a link or over anything but a regular file. Empty
    // when it was written; otherwise why not, for the log.
    static QString write(const QString &path, const QByteArray &text);

    // A name's digest, as the second form kept it: 64 bits of its SHA-256.
    static quint64 digestOf(const QString &name);
    // What a filter holds of a listed name: the name with what the listing told of it, so that
    // a file changed since is not held.
    static QString filterKey(const QString &name, const ListedState &state);
};

} // namespace dravik
