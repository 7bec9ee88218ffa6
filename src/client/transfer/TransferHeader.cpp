#include "TransferHeader.h"

#include "client/core/TransferTipo.h"
#include "runtime/RtError.h"
#include "runtime/Strings.h"
#include "runtime/Variant.h"

#include <QStringList>

namespace dravik {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The header's fields as every receiver splits them (EDiv.FastStripString at "|"): an empty
// piece gives its place to the next one, so later fields move up; a blank header has none.
// Done here, as the package workers read headers and need no program-wide object.
QStringList fieldsOf(const QString &line)
{
    QStringList fields;
    if (rt::trim(line).isEmpty())
        return fields;
    const QChar separator = u'|';
    for (qsizetype from = 0; from < line.size();) {
        qsizetype to = line.indexOf(separator, from);
        if (to < 0)
            to = line.size();
        const QString piece = line.mid(from, to - from);
        if (fields.isEmpty() || !fields.last().isEmpty())
            fields.append(piece);
        else
            fields.last() = piece;
        from = to + 1;
    }
    return fields;
}

} // namespace

QString TransferHeader::Text(const QString &content, const QString &Contribuinte,
                             const QString &Modulo)
{
    return content.left(4) + u'|' + Contribuinte + QStringLiteral("|0|") + Modulo + kCrLf + content;
}

TransferHeader TransferHeader::Read(const QString &text)
{
    const qsizetype end = text.indexOf(kCrLf);
    if (end < 0)
        throw rt::Error(rt::ErrInvalidCall);
    const QStringList fields = fieldsOf(text.left(end));
    if (fields.size() < 2)
        throw rt::Error(rt::ErrSubscript);

    TransferHeader h;
    h.Codigo = fields.at(0);
    h.Contribuinte = fields.at(1);
    if (fields.size() >= 3)
        h.IntegracaoAutomatica = rt::cint(rt::val(fields.at(2)));
    if (fields.size() >= 4)
        h.Modulo = rt::Variant(fields.at(3)).toInt32();
    h.Body = text.mid(end + kCrLf.size());
    return h;
}

bool TransferHeader::IsValidFor(const QString &codigo, const QString &contribuinte) const
{
    return Codigo == TransferTipo::CodigoSistema || Codigo == codigo
        || Contribuinte == contribuinte;
}

} // namespace dravik
