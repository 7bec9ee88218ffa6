#include "RefusedFiles.h"

#include "runtime/Services.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace dravik {

namespace {

constexpr qint64 kHour = 3600;
// The first line of the file, which says what it is and in which form. The first form had no
// reason on a name's line, and the hour's budget as spent since the hour began.
constexpr char kHeader[] = "Dravik refused transfer files 2";
constexpr char kFirstHeader[] = "Dravik refused transfer files 1";
// The line of the budget earned and not spent, of the first form's hour, of a listing whose
// refused names the file could not all keep, and of names it keeps as a digest each.
constexpr char kBudgetLine[] = "budget";
constexpr char kHourLine[] = "hour";
constexpr char kBeyondLine[] = "beyond";
constexpr char kDigestLine[] = "digests";
// What the whole names may take of the file: the rest is room for the digests of the listed
// names that do not fit whole (a digest line holds many, 17 bytes each), so that a listing of
// refused names far beyond the cap still leaves a new name new after a restart.
constexpr qint64 kMostNameBytes = 3 * 1024 * 1024;
constexpr qsizetype kDigestsPerLine = 1000;
// A name's reason, as written.
constexpr char kAddress[] = "site";
constexpr char kContent[] = "content";
// What the hour's budget may keep unspent: a cycle's worth, in 3600ths.
constexpr qint64 kMostFileCredit = RefusedFiles::kRetriesPerCycle * kHour;
constexpr qint64 kMostByteCredit = RefusedFiles::kRetryBytesPerCycle * kHour;
// A name or a mask longer than this, or holding a control character, is none the listings
// give this program; it is kept in memory but not written.
constexpr qsizetype kLongestName = 255;
constexpr int kMostRefusals = 1000;

bool writable(const QString &text)
{
    return !text.isEmpty() && text.size() <= kLongestName
        && std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 32; });
}

// A name's digest: 64 bits of its SHA-256, the same in every run.
quint64 digestOf(const QString &name)
{
    const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256);
    return qFromBigEndian<quint64>(hash.constData());
}

// The lines that keep a listing's digests, as the file holds them.
QByteArray digestLines(const QString &mask, qint64 at, const QSet<quint64> &digests)
{
    QByteArray lines;
    const QList<quint64> all(digests.cbegin(), digests.cend());
    for (qsizetype i = 0; i < all.size(); i += kDigestsPerLine) {
        QByteArray words;
        for (qsizetype k = i; k < std::min(i + kDigestsPerLine, all.size()); ++k)
            words += (k > i ? " " : "") + QByteArray::number(all.at(k), 16).rightJustified(16, '0');
        lines += QStringLiteral("%1\t%2\t%3\t%4\n")
                     .arg(QLatin1String(kDigestLine), mask, QString::number(at),
                          QString::fromLatin1(words))
                     .toUtf8();
    }
    return lines;
}

bool toNumber(const QString &text, qint64 *value)
{
    bool ok = false;
    *value = text.toLongLong(&ok);
    return ok;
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

} // namespace

qint64 RefusedFiles::waitAfter(int refusals)
{
    if (refusals <= 1)
        return 0;
    qint64 wait = kFirstWaitSeconds;
    for (int i = 2; i < refusals && wait < kLongestWaitSeconds; ++i)
        wait *= 2;
    return std::min(wait, kLongestWaitSeconds);
}

qint64 RefusedFiles::now()
{
    return rt::clock().now().toSecsSinceEpoch();
}

void RefusedFiles::useFile(const QString &path)
{
    if (path == m_path)
        return;
    m_path = path;
    m_names.clear();
    m_listedMasks.clear();
    m_beyond.clear();
    m_held.clear();
    m_earnedAt = 0;
    for (Budget &b : m_budgets)
        b = Budget {};
    m_changed = false;
    if (!m_path.isEmpty())
        load();
}

void RefusedFiles::startCycle()
{
    for (Budget &b : m_budgets) {
        b.cycleRetries = 0;
        b.cycleBytes = 0;
    }
    m_saveFailureSaid = false;
}

void RefusedFiles::note(const QString &line)
{
    m_notes.append(line);
}

QStringList RefusedFiles::notes()
{
    return std::exchange(m_notes, {});
}

void RefusedFiles::load()
{
    // Read through a descriptor that follows no link and waits for no writer (a named pipe),
    // and only when it is a regular file of a size this program writes.
    const QByteArray path = QFile::encodeName(m_path);
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return;
        if (error == ELOOP) {
            note(QStringLiteral("O ficheiro \"%1\" é uma ligação simbólica: não foi lido, e a "
                                "memória dos ficheiros recusados não será guardada nele.")
                     .arg(m_path));
            return;
        }
        note(QStringLiteral("Não foi possível ler a memória dos ficheiros recusados \"%1\": %2.")
                 .arg(m_path, QString::fromLocal8Bit(std::strerror(error))));
        return;
    }
    struct stat st = {};
    QByteArray bytes;
    bool regular = false;
    if (::fstat(fd, &st) == 0) {
        regular = S_ISREG(st.st_mode);
        if (regular && st.st_size <= kMostFileBytes)
            bytes = readAtMost(fd, kMostFileBytes);
    }
    ::close(fd);
    if (!regular) {
        note(QStringLiteral("\"%1\" é %2 e não um ficheiro: não foi lido, e a memória dos "
                            "ficheiros recusados não será guardada nele.")
                 .arg(m_path, kindOf(st.st_mode)));
        return;
    }
    const QStringList lines = st.st_size <= kMostFileBytes && bytes.size() <= kMostFileBytes
        ? QString::fromUtf8(bytes).split(u'\n')
        : QStringList();
    if (lines.value(0) != QLatin1String(kHeader) && lines.value(0) != QLatin1String(kFirstHeader)) {
        // Not this program's: kept for whoever put it there, and a new memory begun.
        const QString aside = m_path + QStringLiteral(".bad");
        if (::rename(path.constData(), QFile::encodeName(aside).constData()) == 0)
            note(QStringLiteral("O ficheiro \"%1\" não é uma memória de ficheiros recusados "
                                "deste programa: guardado como \"%2\".")
                     .arg(m_path, aside));
        else
            note(QStringLiteral("O ficheiro \"%1\" não é uma memória de ficheiros recusados "
                                "deste programa: não foi lido.")
                     .arg(m_path));
        return;
    }
    readLines(lines);
}

bool RefusedFiles::readDigests(const QString &mask, qint64 at, const QString &text)
{
    QList<quint64> digests;
    for (const QStringView word : QStringView(text).split(u' ')) {
        bool ok = word.size() == 16;
        const quint64 digest = ok ? word.toULongLong(&ok, 16) : 0;
        if (!ok)
            return false;
        digests.append(digest);
    }
    const qint64 t = now();
    if (at < t - kForgetAfterSeconds)
        return true;
    Held &held = m_held[mask];
    held.at = held.digests.isEmpty() ? std::min(at, t) : std::min(held.at, at);
    held.digests.unite(QSet<quint64>(digests.cbegin(), digests.cend()));
    return true;
}

void RefusedFiles::readLines(const QStringList &lines)
{
    // Every number is one this program could have written: a time later than now (a clock set
    // back since) or before anything it keeps is now, a count no larger than its bound.
    const qint64 t = now();
    const auto present = [t](qint64 time, qint64 latest) {
        return time > t + latest || time < t - kForgetAfterSeconds ? t : time;
    };
    const bool firstForm = lines.value(0) == QLatin1String(kFirstHeader);
    const qsizetype nameFields = firstForm ? 5 : 6;
    qsizetype unread = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines.at(i).isEmpty())
            continue;
        const QStringList f = lines.at(i).split(u'\t');
        qint64 a = 0, b = 0, c = 0;
        if (firstForm && f.size() == 4 && f.at(0) == QLatin1String(kHourLine)
            && toNumber(f.at(1), &a) && toNumber(f.at(2), &b) && toNumber(f.at(3), &c)) {
            // What that hour spent is not what is left of a budget earned as it goes: the
            // budgets start as new ones do, with a cycle's worth and no more.
            m_changed = true;
            continue;
        }
        if (!firstForm && f.size() == 6 && f.at(0) == QLatin1String(kBudgetLine)
            && toNumber(f.at(1), &a)) {
            qint64 credit[4] = {};
            bool ok = true;
            for (int k = 0; k < 4; ++k)
                ok = ok && toNumber(f.at(2 + k), &credit[k]);
            if (ok) {
                m_earnedAt = present(a, 0);
                for (int k = 0; k < 2; ++k) {
                    m_budgets[k].fileCredit = std::clamp<qint64>(credit[2 * k], 0, kMostFileCredit);
                    m_budgets[k].byteCredit =
                        std::clamp<qint64>(credit[2 * k + 1], 0, kMostByteCredit);
                }
                continue;
            }
        }
        if (f.size() == 3 && f.at(0) == QLatin1String(kBeyondLine) && writable(f.at(1))
            && toNumber(f.at(2), &a)) {
            if (a >= t - kForgetAfterSeconds)
                m_beyond.insert(f.at(1), std::min(a, t));
            continue;
        }
        if (!firstForm && f.size() == 4 && f.at(0) == QLatin1String(kDigestLine)
            && writable(f.at(1)) && toNumber(f.at(2), &a) && readDigests(f.at(1), a, f.at(3)))
            continue;
        const bool reason = firstForm
            || (f.size() == nameFields
                && (f.at(5) == QLatin1String(kAddress) || f.at(5) == QLatin1String(kContent)));
        if (f.size() != nameFields || !reason || !writable(f.at(0)) || !writable(f.at(4))
            || !toNumber(f.at(1), &a) || !toNumber(f.at(2), &b) || !toNumber(f.at(3), &c)
            || a < 1) {
            ++unread;
            continue;
        }
        // A name no listing showed for this long is forgotten, as in a run.
        if (c < t - kForgetAfterSeconds)
            continue;
        Entry e;
        e.refusals = int(std::min<qint64>(a, kMostRefusals));
        e.notBefore = present(b, kLongestWaitSeconds);
        e.lastSeen = std::min(c, t);
        e.lastTried = e.notBefore - waitAfter(e.refusals);
        e.mask = f.at(4);
        // The first form did not say why: tried as a file the site may have mended.
        e.why = firstForm || f.at(5) == QLatin1String(kAddress) ? Why::Address : Why::Content;
        m_names.insert(f.at(0), e);
    }
    if (unread > 0) {
        note(QStringLiteral("O ficheiro \"%1\" tinha %2 linha(s) que este programa não escreve: "
                            "foram deixadas de fora.")
                 .arg(m_path, QString::number(unread)));
        m_changed = true;
    }
    trim();
}

QByteArray RefusedFiles::fileText() const
{
    const qint64 t = now();
    // The names of the listings first, the latest seen first, each within the file's bounds.
    QList<QHash<QString, Entry>::const_iterator> order;
    order.reserve(m_names.size());
    QSet<QString> masks(m_beyond.keyBegin(), m_beyond.keyEnd());
    for (auto it = m_names.cbegin(); it != m_names.cend(); ++it) {
        order.append(it);
        masks.insert(it->mask);
    }
    // A name refused for what the site may mend keeps its own budget only when it is kept
    // whole: those come first of a listing's names (junk cannot be refused so).
    std::sort(order.begin(), order.end(), [this](const auto &x, const auto &y) {
        if (listed(*x) != listed(*y))
            return listed(*x);
        if (x->why != y->why)
            return x->why == Why::Address;
        return x->lastSeen != y->lastSeen ? x->lastSeen > y->lastSeen : x.key() < y.key();
    });
    const auto beyondLine = [](const QString &mask, qint64 at) {
        return QStringLiteral("%1\t%2\t%3\n")
            .arg(QLatin1String(kBeyondLine), mask, QString::number(at))
            .toUtf8();
    };
    QByteArray text = QByteArray(kHeader) + '\n';
    if (m_earnedAt != 0)
        text += QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\n")
                    .arg(QLatin1String(kBudgetLine), QString::number(m_earnedAt),
                         QString::number(m_budgets[0].fileCredit),
                         QString::number(m_budgets[0].byteCredit),
                         QString::number(m_budgets[1].fileCredit),
                         QString::number(m_budgets[1].byteCredit))
                    .toUtf8();
    // Room is kept for a line of each listing that may not fit whole.
    qint64 room = kMostFileBytes - text.size();
    for (const QString &mask : masks)
        room -= beyondLine(mask, t).size();
    QHash<QString, qint64> beyond = m_beyond;
    // The digests of the file's listings not read in this run yet are still the file's.
    QHash<QString, Held> held = m_held;
    qsizetype written = 0;
    for (const auto &it : order) {
        const Entry &e = *it;
        QByteArray line;
        if (e.refusals > 0 && written < kMostNames && writable(it.key()) && writable(e.mask))
            line = QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\n")
                       .arg(it.key(), QString::number(e.refusals), QString::number(e.notBefore),
                            QString::number(e.lastSeen), e.mask,
                            QLatin1String(e.why == Why::Address ? kAddress : kContent))
                       .toUtf8();
        if (line.isEmpty() || line.size() > room - (kMostFileBytes - kMostNameBytes)) {
            // Not kept whole: a listed name is kept by its digest, so that after a restart it
            // waits its turn while a new name of its listing is still new.
            if (listed(e)) {
                Held &h = held[e.mask];
                h.at = h.digests.isEmpty() ? t : h.at;
                h.digests.insert(digestOf(it.key()));
            }
            continue;
        }
        text += line;
        room -= line.size();
        ++written;
    }
    // The listings with fewest digests first; one whose digests do not all fit has a line that
    // makes every name it shows that the file does not keep wait.
    QList<QString> heldMasks = held.keys();
    std::sort(heldMasks.begin(), heldMasks.end(), [&held](const QString &x, const QString &y) {
        const qsizetype a = held.value(x).digests.size(), b = held.value(y).digests.size();
        return a != b ? a < b : x < y;
    });
    for (const QString &mask : heldMasks) {
        const Held &h = held.value(mask);
        if (beyond.contains(mask) || !writable(mask))
            continue;
        const QByteArray lines = digestLines(mask, h.at, h.digests);
        if (lines.size() > room) {
            beyond.insert(mask, h.at);
            continue;
        }
        text += lines;
        room -= lines.size();
    }
    for (auto it = beyond.cbegin(); it != beyond.cend(); ++it)
        if (writable(it.key()))
            text += beyondLine(it.key(), it.value());
    return text;
}

bool RefusedFiles::save()
{
    if (!m_changed || m_path.isEmpty())
        return true;
    trim();
    const auto failed = [this](const QString &why) {
        if (!m_saveFailureSaid)
            note(QStringLiteral("Não foi possível guardar a memória dos ficheiros recusados em "
                                "\"%1\": %2")
                     .arg(m_path, why));
        m_saveFailureSaid = true;
        return false;
    };
    // A save file writes through a link to whatever it points at: the program writes its own
    // file or none.
    struct stat st = {};
    if (::lstat(QFile::encodeName(m_path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return failed(S_ISLNK(st.st_mode) ? QStringLiteral("é uma ligação simbólica.")
                                          : QStringLiteral("é %1.").arg(kindOf(st.st_mode)));

    const QByteArray text = fileText();
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return failed(file.errorString());
    // It names what other sites left on the server: the program's own, like its settings.
    ::fchmod(file.handle(), S_IRUSR | S_IWUSR);
    if (file.write(text) != text.size() || !file.commit())
        return failed(file.errorString());
    m_changed = false;
    return true;
}

void RefusedFiles::earn(qint64 at)
{
    // A new memory starts with a cycle's worth; a clock set back earns nothing for the time
    // it went back, and takes nothing away.
    // An hour fills any budget: the products stay far from the bounds of the type.
    const qint64 seconds = m_earnedAt == 0 ? kHour : std::clamp<qint64>(at - m_earnedAt, 0, kHour);
    for (Budget &b : m_budgets) {
        b.fileCredit = std::min(b.fileCredit + seconds * kRetriesPerHour, kMostFileCredit);
        b.byteCredit = std::min(b.byteCredit + seconds * kRetryBytesPerHour, kMostByteCredit);
    }
    // Not written for the time alone: what was earned since the last save is earned again
    // after a restart.
    m_earnedAt = at;
}

QList<RefusedFiles::Decision> RefusedFiles::plan(const QString &mask, const QList<Listed> &files)
{
    const qint64 t = now();
    QList<Decision> decisions(files.size(), Decision::New);
    m_listedMasks.insert(mask);
    // The file could not keep all the refused names this listing showed before a restart: a
    // name it does not hold may be one of them, and waits its turn rather than come as new.
    const bool beyond = m_beyond.remove(mask) > 0;
    // Of those names, the ones it kept as a digest: a name that is none of them is new.
    const QSet<quint64> held = m_held.take(mask).digests;
    m_changed = m_changed || beyond || !held.isEmpty();
    QSet<QString> listed;
    QList<qsizetype> due;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString &name = files.at(i).name;
        listed.insert(name);
        auto it = m_names.find(name);
        if (it == m_names.end()) {
            if (!beyond && (held.isEmpty() || !held.contains(digestOf(name))))
                continue;
            it = m_names.insert(name, Entry {});
        }
        // Written again now and then, so that a name still listed is not taken for a gone one.
        m_changed = m_changed || t - it->lastSeen > kHour || it->mask != mask;
        it->lastSeen = t;
        it->mask = mask;
        decisions[i] = Decision::Wait;
        // A clock set back leaves no wait longer than the longest.
        if (t >= it->notBefore || it->notBefore - t > kLongestWaitSeconds)
            due.append(i);
    }
    // A name this listing showed before and shows no more is gone from the server.
    for (auto it = m_names.begin(); it != m_names.end();) {
        if (it->mask == mask && !listed.contains(it.key())) {
            it = m_names.erase(it);
            m_changed = true;
        } else {
            ++it;
        }
    }
    // In turn within each reason's budget: the file left untried longest first, and of those
    // tried at one moment, the one refused most often. A new name was tried when it came, so it
    // waits behind them all.
    struct Turn
    {
        qint64 lastTried;
        int refusals;
        Why why;
        qsizetype index;
    };
    QList<Turn> turns;
    turns.reserve(due.size());
    for (const qsizetype i : due) {
        const Entry &e = m_names[files.at(i).name];
        turns.append({e.lastTried, e.refusals, e.why, i});
    }
    std::stable_sort(turns.begin(), turns.end(), [](const Turn &x, const Turn &y) {
        return x.lastTried != y.lastTried ? x.lastTried < y.lastTried : x.refusals > y.refusals;
    });
    earn(t);
    // A due file its budget cannot pay for yet keeps its turn: the files after it wait too.
    bool waiting[2] = {false, false};
    for (const Turn &turn : turns) {
        const qint64 cost = files.at(turn.index).cost;
        if (cost > 0) {
            Budget &b = budgetOf(turn.why);
            bool &held = waiting[&b - m_budgets];
            if (held || b.cycleRetries >= kRetriesPerCycle
                || b.cycleBytes + cost > kRetryBytesPerCycle || b.fileCredit < kHour
                || b.byteCredit < cost * kHour) {
                held = true;
                continue;
            }
            ++b.cycleRetries;
            b.cycleBytes += cost;
            b.fileCredit -= kHour;
            b.byteCredit -= cost * kHour;
            m_changed = true; // what the budget spent outlives a restart
        }
        decisions[turn.index] = Decision::Retry;
    }
    trim();
    return decisions;
}

void RefusedFiles::refused(const QString &name, const QString &mask, Why why)
{
    const qint64 t = now();
    Entry &e = m_names[name];
    e.refusals = std::min(e.refusals + 1, kMostRefusals);
    e.notBefore = t + waitAfter(e.refusals);
    e.lastSeen = t;
    e.lastTried = t;
    e.mask = mask;
    e.why = why;
    // Refused from a listing: its name is on the server.
    m_listedMasks.insert(mask);
    m_changed = true;
}

void RefusedFiles::forget(const QString &name)
{
    if (m_names.remove(name) > 0)
        m_changed = true;
}

void RefusedFiles::trim()
{
    // Only names no listing of this run shows make room, those seen longest ago first.
    if (m_names.size() <= kMostNames)
        return;
    QList<std::pair<qint64, QString>> unlisted;
    for (auto it = m_names.cbegin(); it != m_names.cend(); ++it)
        if (!listed(*it))
            unlisted.append({it->lastSeen, it.key()});
    std::sort(unlisted.begin(), unlisted.end());
    const qsizetype over = std::min(m_names.size() - kMostNames, unlisted.size());
    for (qsizetype i = 0; i < over; ++i)
        m_names.remove(unlisted.at(i).second);
    m_changed = m_changed || over > 0;
}

} // namespace dravik
