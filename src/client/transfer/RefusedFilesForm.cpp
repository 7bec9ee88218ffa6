#include "RefusedFilesForm.h"

#include "runtime/Services.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dravik {

namespace {

// The first line of the file, which says what it is and in which form. The first form had no
// reason on a name's line, and the hour's budget as spent since the hour began; the second had
// neither what the listing told of the file nor what its header named, and two purses.
constexpr char kHeader[] = "Dravik refused transfer files 3";
constexpr char kSecondHeader[] = "Dravik refused transfer files 2";
constexpr char kFirstHeader[] = "Dravik refused transfer files 1";
// The line of the budget earned and not spent, of the first form's hour, of a listing whose
// names the file could not keep whole (its filter), and the second form's lines for the same
// (names as a digest each, and a listing of which even those did not all fit).
constexpr char kBudgetLine[] = "budget";
constexpr char kHourLine[] = "hour";
constexpr char kFilterLine[] = "filter";
constexpr char kBeyondLine[] = "beyond";
constexpr char kDigestLine[] = "digests";
// What the whole names may take of the file: the rest is room for the filters of the listed
// names that do not fit whole, so that a listing of refused names far beyond the cap still
// leaves a new name new after a restart.
constexpr qint64 kMostNameBytes = 3 * 1024 * 1024;
constexpr qsizetype kDigestsPerLine = 1000;
// A filter has at most 64 bits a name: a name not put in is then taken for one that was about
// once in ten thousand million.
constexpr qsizetype kMostFilterBytesPerName = 8;
// A name's reason, as written; a name of an older form is written as one not judged yet.
constexpr char kAddress[] = "site";
constexpr char kContent[] = "content";
constexpr char kSlow[] = "slow";
constexpr char kUnjudged[] = "unjudged";
// A name or a mask longer than this, or holding a control character, is none the listings
// give this program; it is kept in memory but not written.
constexpr qsizetype kLongestName = 255;
constexpr int kMostRefusals = 1000;
constexpr qint64 kForget = RefusedFilesPolicy::kForgetAfterSeconds;

bool writable(const QString &text)
{
    return !text.isEmpty() && text.size() <= kLongestName
        && std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 32; });
}

bool toNumber(const QString &text, qint64 *value)
{
    bool ok = false;
    *value = text.toLongLong(&ok);
    return ok;
}

// A listed time's digest as written: 16 hexadecimal digits, or nothing when none was told.
QString timeText(quint64 time)
{
    return time == 0 ? QString() : QString::number(time, 16).rightJustified(16, u'0');
}

bool toTime(const QString &text, quint64 *time)
{
    bool ok = text.isEmpty() || text.size() == 16;
    *time = text.isEmpty() ? 0 : text.toULongLong(&ok, 16);
    return ok && (text.isEmpty() || *time != 0);
}

// What stands at the path instead of a file, for the log.
QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("uma pasta");
    if (S_ISFIFO(mode))
        return QStringLiteral("um pipe com nome");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("um dispositivo");
    if (S_ISSOCK(mode))
        return QStringLiteral("um socket");
    return QStringLiteral("outra coisa que não um ficheiro");
}

// Why the program may not trust a regular file in its memory's place, for the log: one another
// user owns, or that others may write, holds what they chose. Empty when it may.
QString distrust(const struct stat &st)
{
    if (st.st_uid != ::geteuid())
        return QStringLiteral("pertence a outro utilizador");
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("pode ser alterado por outros utilizadores");
    return {};
}

// The whole of a regular file's descriptor, up to one byte more than most.
QByteArray readAtMost(int fd, qint64 most)
{
    QByteArray bytes;
    char buffer[65536];
    while (bytes.size() <= most) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.append(buffer, n);
    }
    return bytes;
}

// The lines of the file at path, when it is a regular file of a size this program writes; what
// stands there otherwise is said in notes. Through a descriptor that follows no link and waits
// for no writer (a named pipe). Empty when there is nothing to read.
QStringList fileLines(const QString &path, QStringList &notes)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP)
            notes.append(QStringLiteral("O ficheiro \"%1\" é uma ligação simbólica: não foi lido, "
                                        "e a memória dos ficheiros recusados não será guardada "
                                        "nele.")
                             .arg(path));
        else if (error != ENOENT)
            notes.append(QStringLiteral("Não foi possível ler a memória dos ficheiros recusados "
                                        "\"%1\": %2.")
                             .arg(path, QString::fromLocal8Bit(std::strerror(error))));
        return {};
    }
    struct stat st = {};
    QByteArray bytes;
    bool regular = false;
    QString distrusted;
    if (::fstat(fd, &st) == 0) {
        regular = S_ISREG(st.st_mode);
        distrusted = regular ? distrust(st) : QString();
        if (regular && distrusted.isEmpty() && st.st_size <= RefusedFilesForm::kMostFileBytes)
            bytes = readAtMost(fd, RefusedFilesForm::kMostFileBytes);
    }
    ::close(fd);
    if (!regular) {
        notes.append(QStringLiteral("\"%1\" é %2 e não um ficheiro: não foi lido, e a memória dos "
                                    "ficheiros recusados não será guardada nele.")
                         .arg(path, kindOf(st.st_mode)));
        return {};
    }
    if (!distrusted.isEmpty()) {
        notes.append(QStringLiteral("O ficheiro \"%1\" %2: não foi lido, e a memória dos ficheiros "
                                    "recusados não será guardada nele.")
                         .arg(path, distrusted));
        return {};
    }
    const QStringList lines = st.st_size <= RefusedFilesForm::kMostFileBytes
            && bytes.size() <= RefusedFilesForm::kMostFileBytes
        ? QString::fromUtf8(bytes).split(u'\n')
        : QStringList();
    for (const char *header : {kHeader, kSecondHeader, kFirstHeader})
        if (lines.value(0) == QLatin1String(header))
            return lines;
    // Not this program's: kept for whoever put it there, and a new memory begun.
    const QString aside = path + QStringLiteral(".bad");
    if (::rename(name.constData(), QFile::encodeName(aside).constData()) == 0)
        notes.append(QStringLiteral("O ficheiro \"%1\" não é uma memória de ficheiros recusados "
                                    "deste programa: guardado como \"%2\".")
                         .arg(path, aside));
    else
        notes.append(QStringLiteral("O ficheiro \"%1\" não é uma memória de ficheiros recusados "
                                    "deste programa: não foi lido.")
                         .arg(path));
    return {};
}

// Reads the lines of a memory file. Every number is one this program could have written: a
// time later than now (a clock set back since) or before anything it keeps is now, a count no
// larger than its bound.
class Reader
{
public:
    Reader(const QStringList &lines, RefusedFilesForm::Read &read)
        : m_form(lines.value(0) == QLatin1String(kFirstHeader)        ? 1
                     : lines.value(0) == QLatin1String(kSecondHeader) ? 2
                                                                      : 3)
        , m_read(read)
    {
        // What an older form lacks is judged once more, and written in the present form.
        m_read.rewrite = m_form < 3;
    }

    // False when the line is none this program writes.
    bool line(const QString &text)
    {
        const QStringList f = text.split(u'\t');
        return hourLine(f) || budgetLine(f) || filterLine(f) || beyondLine(f) || digestLine(f)
            || nameLine(f);
    }

private:
    qint64 present(qint64 time, qint64 latest) const
    {
        return time > m_now + latest || time < m_now - kForget ? m_now : time;
    }
    bool hourLine(const QStringList &f)
    {
        // What that hour spent is not what is left of a budget earned as it goes: the budgets
        // start as new ones do, with a cycle's worth and no more.
        qint64 a = 0, b = 0, c = 0;
        return m_form == 1 && f.size() == 4 && f.at(0) == QLatin1String(kHourLine)
            && toNumber(f.at(1), &a) && toNumber(f.at(2), &b) && toNumber(f.at(3), &c);
    }
    bool budgetLine(const QStringList &f)
    {
        const qsizetype purses = m_form == 2 ? 2 : RefusedFilesBudgets::kPurses;
        qint64 at = 0;
        if (m_form == 1 || f.size() != 2 + 2 * purses || f.at(0) != QLatin1String(kBudgetLine)
            || !toNumber(f.at(1), &at))
            return false;
        QList<RefusedFilesBudgets::Credit> credits(purses);
        for (qsizetype k = 0; k < purses; ++k)
            if (!toNumber(f.at(2 + 2 * k), &credits[k].files)
                || !toNumber(f.at(3 + 2 * k), &credits[k].bytes))
                return false;
        m_read.contents.budgets.restore(present(at, 0), credits);
        return true;
    }
    // The names of a listing the file holds in a filter, or, in the second form, as digests
    // or not at all; those older than anything the file keeps are left out.
    RefusedFilesForm::Held *held(const QString &mask, qint64 at)
    {
        if (at < m_now - kForget)
            return nullptr;
        RefusedFilesForm::Held &h = m_read.contents.held[mask];
        const bool first = h.filters.isEmpty() && h.digests.isEmpty() && !h.all;
        h.at = first ? std::min(at, m_now) : std::min(h.at, at);
        return &h;
    }
    bool filterLine(const QStringList &f)
    {
        qint64 at = 0;
        bool ok = false;
        if (m_form < 3 || f.size() != 5 || f.at(0) != QLatin1String(kFilterLine)
            || !writable(f.at(1)) || !toNumber(f.at(2), &at))
            return false;
        const int hashes = f.at(3).toInt(&ok);
        const QByteArray::FromBase64Result bits = QByteArray::fromBase64Encoding(
            f.at(4).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        const std::optional<RefusedNamesFilter> filter =
            ok && bits ? RefusedNamesFilter::fromBits(hashes, *bits) : std::nullopt;
        if (!filter)
            return false;
        if (RefusedFilesForm::Held *h = held(f.at(1), at))
            h->filters.append(*filter);
        return true;
    }
    bool beyondLine(const QStringList &f)
    {
        qint64 at = 0;
        if (f.size() != 3 || f.at(0) != QLatin1String(kBeyondLine) || !writable(f.at(1))
            || !toNumber(f.at(2), &at))
            return false;
        if (RefusedFilesForm::Held *h = held(f.at(1), at))
            h->all = true;
        return true;
    }
    bool digestLine(const QStringList &f)
    {
        qint64 at = 0;
        if (m_form == 1 || f.size() != 4 || f.at(0) != QLatin1String(kDigestLine)
            || !writable(f.at(1)) || !toNumber(f.at(2), &at))
            return false;
        QList<quint64> digests;
        for (const QStringView word : QStringView(f.at(3)).split(u' ')) {
            bool ok = word.size() == 16;
            const quint64 digest = ok ? word.toULongLong(&ok, 16) : 0;
            if (!ok)
                return false;
            digests.append(digest);
        }
        if (RefusedFilesForm::Held *h = held(f.at(1), at))
            h->digests.unite(QSet<quint64>(digests.cbegin(), digests.cend()));
        return true;
    }
    // The reason of a name's line, and what the present form adds to it.
    bool whyOf(const QStringList &f, RefusedName &e) const
    {
        if (m_form == 1)
            return f.size() == 5; // no reason: judged once more
        const QString why = f.value(5);
        const bool address = why == QLatin1String(kAddress);
        const bool content = why == QLatin1String(kContent);
        const bool slow = why == QLatin1String(kSlow);
        e.kind = address ? RefusalKind::Address : slow ? RefusalKind::Slow : RefusalKind::Content;
        if (m_form == 2)
            return f.size() == 6 && (address || content);
        e.judged = address || content || slow;
        return f.size() == 10 && (e.judged || why == QLatin1String(kUnjudged)) && stateOf(f, e);
    }
    // What the listing told of the file, and what its header named.
    static bool stateOf(const QStringList &f, RefusedName &e)
    {
        e.headerCode = f.at(8);
        e.headerTaxpayer = f.at(9);
        return toNumber(f.at(6), &e.state.size) && e.state.size >= 0
            && toTime(f.at(7), &e.state.time) && (e.headerCode.isEmpty() || writable(e.headerCode))
            && (e.headerTaxpayer.isEmpty() || writable(e.headerTaxpayer));
    }
    bool nameLine(const QStringList &f)
    {
        RefusedName e;
        qint64 refusals = 0, notBefore = 0, seen = 0;
        if (!whyOf(f, e) || !writable(f.at(0)) || !writable(f.at(4))
            || !toNumber(f.at(1), &refusals) || !toNumber(f.at(2), &notBefore)
            || !toNumber(f.at(3), &seen) || refusals < 1)
            return false;
        // A name no listing showed for this long is forgotten, as in a run.
        if (seen < m_now - kForget)
            return true;
        e.refusals = int(std::min<qint64>(refusals, kMostRefusals));
        e.notBefore = present(notBefore, RefusedFilesPolicy::kLongestWaitSeconds);
        e.lastSeen = std::min(seen, m_now);
        e.lastTried = e.notBefore - RefusedFilesPolicy::waitAfter(e.refusals);
        e.mask = f.at(4);
        m_read.contents.names.insert(f.at(0), e);
        return true;
    }

    const qint64 m_now = rt::clock().now().toSecsSinceEpoch();
    const int m_form;
    RefusedFilesForm::Read &m_read;
};

// The lines that keep a listing's digests, as the second form held them.
QByteArray digestLines(const QString &mask, qint64 at, const QSet<quint64> &digests)
{
    QByteArray lines;
    const QList<quint64> all(digests.cbegin(), digests.cend());
    for (qsizetype i = 0; i < all.size(); i += kDigestsPerLine) {
        QByteArray words;
        for (qsizetype k = i; k < std::min(i + kDigestsPerLine, all.size()); ++k)
            words += (k > i ? " " : "") + QByteArray::number(all.at(k), 16).rightJustified(16, '0');
        lines += QByteArray(kDigestLine) + '\t' + mask.toUtf8() + '\t' + QByteArray::number(at)
            + '\t' + words + '\n';
    }
    return lines;
}

QByteArray filterLine(const QString &mask, qint64 at, const RefusedNamesFilter &filter)
{
    return QByteArray(kFilterLine) + '\t' + mask.toUtf8() + '\t' + QByteArray::number(at) + '\t'
        + QByteArray::number(filter.hashes()) + '\t' + filter.bits().toBase64() + '\n';
}

// The lines of names the file held otherwise than whole, as it read them.
QByteArray heldLines(const QString &mask, const RefusedFilesForm::Held &h)
{
    QByteArray lines;
    for (const RefusedNamesFilter &filter : h.filters)
        lines += filterLine(mask, h.at, filter);
    if (!h.digests.isEmpty())
        lines += digestLines(mask, h.at, h.digests);
    if (h.all)
        lines +=
            QByteArray(kBeyondLine) + '\t' + mask.toUtf8() + '\t' + QByteArray::number(h.at) + '\n';
    return lines;
}

QByteArray budgetLine(const RefusedFilesBudgets &budgets)
{
    QStringList fields = {QLatin1String(kBudgetLine), QString::number(budgets.earnedAt())};
    for (int k = 0; k < RefusedFilesBudgets::kPurses; ++k) {
        const RefusedFilesBudgets::Credit credit = budgets.credit(RefusedFilesBudgets::Purse(k));
        fields << QString::number(credit.files) << QString::number(credit.bytes);
    }
    return (fields.join(u'\t') + u'\n').toUtf8();
}

// A name's line, or nothing when it is none the file keeps whole.
QByteArray nameLine(const QString &name, const RefusedName &e)
{
    if (e.refusals < 1 || !writable(name) || !writable(e.mask))
        return {};
    const char *why = !e.judged          ? kUnjudged
        : e.kind == RefusalKind::Address ? kAddress
        : e.kind == RefusalKind::Slow    ? kSlow
                                         : kContent;
    const auto kept = [](const QString &value) {
        return writable(value) ? value : QString();
    };
    const QStringList fields = {name,
                                QString::number(e.refusals),
                                QString::number(e.notBefore),
                                QString::number(e.lastSeen),
                                e.mask,
                                QLatin1String(why),
                                QString::number(e.judged ? e.state.size : 0),
                                timeText(e.judged ? e.state.time : 0),
                                kept(e.headerCode),
                                kept(e.headerTaxpayer)};
    return (fields.join(u'\t') + u'\n').toUtf8();
}

// Writes a memory's text within the file's bounds.
class Writer
{
public:
    Writer(const RefusedFilesForm::Contents &contents, const QSet<QString> &listedMasks, qint64 now)
        : m_contents(contents)
        , m_listedMasks(listedMasks)
        , m_now(now)
    {
    }

    QByteArray text()
    {
        m_text = QByteArray(kHeader) + '\n';
        if (m_contents.budgets.earnedAt() != 0)
            m_text += budgetLine(m_contents.budgets);
        writeNames();
        // What the file held of listings not made in this run is still theirs, after this run's
        // own, when there is room.
        QByteArray unread;
        for (auto it = m_contents.held.cbegin(); it != m_contents.held.cend(); ++it)
            if (writable(it.key()))
                unread += heldLines(it.key(), it.value());
        const qint64 room = RefusedFilesForm::kMostFileBytes - m_text.size();
        writeFilters(unread.size() <= room / 2 ? room - unread.size() : room);
        if (m_text.size() + unread.size() <= RefusedFilesForm::kMostFileBytes)
            m_text += unread;
        return m_text;
    }

private:
    using Name = QHash<QString, RefusedName>::const_iterator;

    bool listed(const RefusedName &e) const { return m_listedMasks.contains(e.mask); }

    // The names of the listings first, the latest seen first. A name refused for what the site
    // may mend is retried when the site mends only when it is kept whole, with what its header
    // named: those come first of a listing's names.
    QList<Name> order() const
    {
        QList<Name> names;
        names.reserve(m_contents.names.size());
        for (auto it = m_contents.names.cbegin(); it != m_contents.names.cend(); ++it)
            names.append(it);
        std::sort(names.begin(), names.end(), [this](const Name &x, const Name &y) {
            if (listed(*x) != listed(*y))
                return listed(*x);
            if (x->kind != y->kind)
                return x->kind == RefusalKind::Address;
            return x->lastSeen != y->lastSeen ? x->lastSeen > y->lastSeen : x.key() < y.key();
        });
        return names;
    }

    void writeNames()
    {
        qsizetype written = 0;
        for (const Name &it : order()) {
            const QByteArray line =
                written < RefusedFilesForm::kMostNames ? nameLine(it.key(), *it) : QByteArray();
            if (!line.isEmpty() && m_text.size() + line.size() <= kMostNameBytes) {
                m_text += line;
                ++written;
            } else if (listed(*it) && writable(it->mask)) {
                // Not kept whole: a listed name is held by its listing's filter, so that after a
                // restart it is judged once more while a new name of its listing is still new.
                m_filtered[it->mask].append(RefusedFilesForm::filterKey(it.key(), it->state));
            }
        }
    }

    // A filter for each listing whose names did not fit whole, sharing the room by their
    // numbers of names.
    void writeFilters(qint64 room)
    {
        qsizetype names = 0;
        for (auto it = m_filtered.cbegin(); it != m_filtered.cend(); ++it) {
            names += it.value().size();
            // The line without its bits, and what base 64 may add to them.
            room -= filterLine(it.key(), m_now, {}).size() + 8;
        }
        for (auto it = m_filtered.cbegin(); it != m_filtered.cend(); ++it) {
            const qsizetype n = it.value().size();
            // Base 64 writes 4 characters for each 3 bytes.
            const qint64 share = std::max<qint64>(room, 0) * 3 / 4 * n / names;
            RefusedNamesFilter filter = RefusedNamesFilter::forNames(
                n, qsizetype(std::min<qint64>(share, n * kMostFilterBytesPerName)));
            for (const QString &key : it.value())
                filter.insert(key);
            const QByteArray line = filterLine(it.key(), m_now, filter);
            if (m_text.size() + line.size() <= RefusedFilesForm::kMostFileBytes)
                m_text += line;
        }
    }

    const RefusedFilesForm::Contents &m_contents;
    const QSet<QString> &m_listedMasks;
    const qint64 m_now;
    QByteArray m_text;
    // By mask, the listed names not kept whole, as their filter holds them.
    QHash<QString, QStringList> m_filtered;
};

} // namespace

bool RefusedFilesForm::Held::holds(const QString &name, const ListedState &state) const
{
    if (all || (!digests.isEmpty() && digests.contains(digestOf(name))))
        return true;
    const QString key = filterKey(name, state);
    return std::any_of(filters.cbegin(), filters.cend(),
                       [&key](const RefusedNamesFilter &f) { return f.contains(key); });
}

QString RefusedFilesForm::filterKey(const QString &name, const ListedState &state)
{
    return name + u'\t' + QString::number(state.size) + u'\t' + timeText(state.time);
}

quint64 RefusedFilesForm::digestOf(const QString &name)
{
    const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256);
    return qFromBigEndian<quint64>(hash.constData());
}

RefusedFilesForm::Read RefusedFilesForm::read(const QString &path, QStringList &notes)
{
    Read read;
    const QStringList lines = fileLines(path, notes);
    if (lines.isEmpty())
        return read;
    Reader reader(lines, read);
    qsizetype unread = 0;
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (!lines.at(i).isEmpty() && !reader.line(lines.at(i)))
            ++unread;
    if (unread > 0) {
        notes.append(QStringLiteral("O ficheiro \"%1\" tinha %2 linha(s) que este programa não "
                                    "escreve: foram deixadas de fora.")
                         .arg(path, QString::number(unread)));
        read.rewrite = true;
    }
    return read;
}

QByteArray RefusedFilesForm::text(const Contents &contents, const QSet<QString> &listedMasks,
                                  qint64 now)
{
    return Writer(contents, listedMasks, now).text();
}

QString RefusedFilesForm::write(const QString &path, const QByteArray &text)
{
    // A save file writes through a link to whatever it points at: the program writes its own
    // file or none.
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return S_ISLNK(st.st_mode) ? QStringLiteral("é uma ligação simbólica.")
                                       : QStringLiteral("é %1.").arg(kindOf(st.st_mode));
        // Another user's file is left as that user made it.
        if (const QString why = distrust(st); !why.isEmpty())
            return why + u'.';
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // It names what other sites left on the server: the program's own, like its settings.
    ::fchmod(file.handle(), S_IRUSR | S_IWUSR);
    if (file.write(text) != text.size() || !file.commit())
        return file.errorString();
    return {};
}

} // namespace dravik
