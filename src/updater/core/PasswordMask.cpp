#include "PasswordMask.h"

#include <QStringView>
#include <algorithm>
#include <utility>

namespace rastel {

namespace {

// Every way the bytes may be percent-encoded: each byte after "%" or after "%" encoded once
// more ("%2540" for "@"), in hex digits of either case (compared without regard to case).
void addEncoded(const QByteArray &bytes, QStringList &forms)
{
    QStringList partial = {QString()};
    for (const char byte : bytes) {
        const QString hex = QStringLiteral("%1").arg(uchar(byte), 2, 16, QLatin1Char('0'));
        QStringList longer;
        for (const QString &start : partial) {
            longer.append(start + u'%' + hex);
            longer.append(start + QStringLiteral("%25") + hex);
        }
        partial = longer;
    }
    forms += partial;
}

// The forms one character (a code point, as text) may take.
QStringList characterForms(const QString &character)
{
    QStringList forms = {character};
    for (const QString &variant : {character, character.toLower(), character.toUpper()}) {
        addEncoded(variant.toUtf8(), forms);
        if (variant.size() == 1 && variant.at(0).unicode() < 256)
            addEncoded(QByteArray(1, char(variant.at(0).unicode())), forms);
    }
    if (character == QLatin1String(" "))
        forms.append(QStringLiteral("+"));
    forms.removeDuplicates();
    return forms;
}

bool startsAt(const QString &text, qsizetype at, const QString &form)
{
    return QStringView(text).sliced(at).startsWith(form, Qt::CaseInsensitive);
}

} // namespace

PasswordMask::PasswordMask(const QString &password)
{
    for (qsizetype i = 0; i < password.size(); ++i) {
        const qsizetype length =
            password.at(i).isHighSurrogate() && i + 1 < password.size() ? 2 : 1;
        m_forms.append(characterForms(password.mid(i, length)));
        i += length - 1;
    }
    if (m_forms.isEmpty())
        return;
    for (const QString &form : std::as_const(m_forms.first())) {
        if (!m_firstCharacters.contains(form.at(0).toCaseFolded()))
            m_firstCharacters.append(form.at(0).toCaseFolded());
    }
}

qsizetype PasswordMask::matchAt(const QString &text, qsizetype from) const
{
    // One character's forms differ in length ("%" itself, or "%25"): every end that the
    // characters so far can reach is followed, and the longest whole match is taken.
    QList<qsizetype> reached = {from};
    for (const QStringList &forms : m_forms) {
        QList<qsizetype> next;
        for (const qsizetype at : std::as_const(reached)) {
            for (const QString &form : forms) {
                const qsizetype end = at + form.size();
                if (startsAt(text, at, form) && !next.contains(end))
                    next.append(end);
            }
        }
        if (next.isEmpty())
            return -1;
        reached = std::move(next);
    }
    return *std::max_element(reached.cbegin(), reached.cend());
}

QString PasswordMask::apply(QString text) const
{
    if (m_forms.isEmpty())
        return text;
    QString masked;
    qsizetype copied = 0;
    qsizetype at = 0;
    while (at < text.size()) {
        // Most places are passed over by their first character alone.
        const qsizetype end =
            m_firstCharacters.contains(text.at(at).toCaseFolded()) ? matchAt(text, at) : -1;
        if (end < 0) {
            ++at;
            continue;
        }
        masked += QStringView(text).sliced(copied, at - copied);
        masked += QStringLiteral("***");
        at = copied = end;
    }
    if (copied == 0)
        return text;
    masked += QStringView(text).sliced(copied);
    return masked;
}

} // namespace rastel
