#include "RefusedFiles.h"

#include "runtime/Services.h"

#include <algorithm>
#include <utility>

namespace dravik {

namespace {

constexpr qint64 kHour = 3600;
constexpr int kMostRefusals = 1000;

} // namespace

qint64 RefusedFiles::now()
{
    return rt::clock().now().toSecsSinceEpoch();
}

void RefusedFiles::useFile(const QString &path)
{
    if (path == m_path)
        return;
    m_path = path;
    m_memory = {};
    m_listedMasks.clear();
    m_changed = false;
    if (m_path.isEmpty())
        return;
    RefusedFilesForm::Read read = RefusedFilesForm::read(m_path, m_notes);
    m_memory = std::move(read.contents);
    m_changed = read.rewrite;
    trim();
}

void RefusedFiles::startCycle()
{
    m_memory.budgets.startCycle();
}

QStringList RefusedFiles::notes()
{
    return std::exchange(m_notes, {});
}

bool RefusedFiles::save()
{
    if (!m_changed || m_path.isEmpty())
        return true;
    trim();
    const QString why =
        RefusedFilesForm::write(m_path, RefusedFilesForm::text(m_memory, m_listedMasks, now()));
    if (why.isNull()) {
        m_changed = false;
        m_saveFailureSaid.clear();
        return true;
    }
    // Said once, not at every cycle, while its cause stays the same.
    if (why != m_saveFailureSaid)
        m_notes.append(QStringLiteral("Não foi possível guardar a memória dos ficheiros recusados "
                                      "em \"%1\": %2")
                           .arg(m_path, why));
    m_saveFailureSaid = why;
    return false;
}

QList<RefusedFiles::Decision> RefusedFiles::plan(const Listing &listing, const QList<Listed> &files)
{
    const qint64 t = now();
    const QString &mask = listing.mask;
    QList<Decision> decisions(files.size(), Decision::New);
    m_listedMasks.insert(mask);
    const QList<qsizetype> due = dueNames(listing, files, t);
    for (qsizetype i = 0; i < files.size(); ++i)
        if (m_memory.names.contains(files.at(i).name))
            decisions[i] = Decision::Wait;
    if (listing.complete)
        forgetGone(mask, files);
    m_memory.budgets.earn(t);
    retryInTurn(files, due, decisions);
    trim();
    return decisions;
}

QList<qsizetype> RefusedFiles::dueNames(const Listing &listing, const QList<Listed> &files,
                                        qint64 t)
{
    const QString &mask = listing.mask;
    // The refused names this listing showed before a restart that the file could not keep
    // whole: a name it holds so may be one of them, and is judged once more; any other is new.
    // Read once, at the listing's first complete showing; one cut short leaves them for it.
    const RefusedFilesForm::Held held =
        listing.complete ? m_memory.held.take(mask) : m_memory.held.value(mask);
    m_changed = m_changed || !held.filters.isEmpty() || !held.digests.isEmpty() || held.all;
    QList<qsizetype> due;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString &name = files.at(i).name;
        const ListedState state = ListedState::of(files.at(i).size, files.at(i).time);
        auto it = m_memory.names.find(name);
        if (it == m_memory.names.end()) {
            if (!held.holds(name, state))
                continue;
            it = m_memory.names.insert(name, RefusedName {});
        }
        // Not judged yet: it is as listed now, and is held so if it cannot be kept whole.
        if (!it->judged)
            it->state = state;
        // Written again now and then, so that a name still listed is not taken for a gone one.
        m_changed = m_changed || t - it->lastSeen > kHour || it->mask != mask;
        it->lastSeen = t;
        it->mask = mask;
        if (RefusedFilesPolicy::due(*it, state, listing.polled, t) != RefusedFilesPolicy::Due::No)
            due.append(i);
    }
    return due;
}

void RefusedFiles::forgetGone(const QString &mask, const QList<Listed> &files)
{
    QSet<QString> shown;
    shown.reserve(files.size());
    for (const Listed &f : files)
        shown.insert(f.name);
    for (auto it = m_memory.names.begin(); it != m_memory.names.end();) {
        if (it->mask == mask && !shown.contains(it.key())) {
            it = m_memory.names.erase(it);
            m_changed = true;
        } else {
            ++it;
        }
    }
}

void RefusedFiles::retryInTurn(const QList<Listed> &files, const QList<qsizetype> &due,
                               QList<Decision> &decisions)
{
    // In turn within each reason's budget: the file left untried longest first, and of those
    // tried at one moment, the one refused most often. A new name was tried when it came, so it
    // waits behind them all.
    QList<std::pair<const RefusedName *, qsizetype>> turns;
    turns.reserve(due.size());
    for (const qsizetype i : due)
        turns.append({&m_memory.names.constFind(files.at(i).name).value(), i});
    std::stable_sort(turns.begin(), turns.end(), [](const auto &x, const auto &y) {
        return x.first->lastTried != y.first->lastTried ? x.first->lastTried < y.first->lastTried
                                                        : x.first->refusals > y.first->refusals;
    });
    // A due file its budget cannot pay for yet keeps its turn: the files after it wait too.
    bool waiting[RefusedFilesBudgets::kPurses] = {};
    for (const auto &[name, index] : turns) {
        if (name->judged && name->kind == Why::Slow) {
            if (m_memory.budgets.takeSlowTurn())
                decisions[index] = Decision::RetryLast;
            continue;
        }
        const qint64 cost = files.at(index).cost;
        if (cost > 0) {
            const RefusedFilesBudgets::Purse purse = RefusedFilesBudgets::purseOf(*name);
            bool &held = waiting[int(purse)];
            if (held || !m_memory.budgets.pay(purse, cost)) {
                held = true;
                continue;
            }
            m_changed = true; // what the budget spent outlives a restart
        }
        decisions[index] = Decision::Retry;
    }
}

void RefusedFiles::refused(const QString &name, const QString &mask, const Refusal &refusal)
{
    const qint64 t = now();
    RefusedName &e = m_memory.names[name];
    e.refusals = std::min(e.refusals + 1, kMostRefusals);
    e.notBefore = t + RefusedFilesPolicy::waitAfter(e.refusals);
    e.lastSeen = t;
    e.lastTried = t;
    e.mask = mask;
    e.kind = refusal.why;
    e.judged = true;
    e.state = ListedState::of(refusal.size, refusal.time);
    const bool address = refusal.why == Why::Address;
    e.headerCode = address ? refusal.headerCode : QString();
    e.headerTaxpayer = address ? refusal.headerTaxpayer : QString();
    // Refused from a listing: its name is on the server.
    m_listedMasks.insert(mask);
    m_changed = true;
}

void RefusedFiles::forget(const QString &name)
{
    if (m_memory.names.remove(name) > 0)
        m_changed = true;
}

void RefusedFiles::trim()
{
    // Only names no listing of this run shows make room, those seen longest ago first.
    if (m_memory.names.size() <= kMostNames)
        return;
    QList<std::pair<qint64, QString>> unlisted;
    for (auto it = m_memory.names.cbegin(); it != m_memory.names.cend(); ++it)
        if (!listed(*it))
            unlisted.append({it->lastSeen, it.key()});
    std::sort(unlisted.begin(), unlisted.end());
    const qsizetype over = std::min(m_memory.names.size() - kMostNames, unlisted.size());
    for (qsizetype i = 0; i < over; ++i)
        m_memory.names.remove(unlisted.at(i).second);
    m_changed = m_changed || over > 0;
}

} // namespace dravik
