/*
 * Builds and parses the one-line header that precedes a package's deciphered text, and decides
 * whether a parsed header matches the polled code and taxpayer number. Text and Read are used in
 * pairs: the sender writes the line with Text, and the receiver splits it back into fields with
 * Read.
 */
#include "TransferHeader.h"

#include "client/core/TransferTipo.h"
#include "runtime/RtError.h"
#include "runtime/Strings.h"
#include "runtime/Variant.h"
#include "util/EDiv.h"

#include <QList>

using namespace util;

namespace dravik {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

} // namespace

QString TransferHeader::Text(const QString &content, const QString &Contribuinte,
                             const QString &Modulo)
{
    // With content "ABCDxyz", Contribuinte "123" and Modulo "2", the result is
    // "ABCD|123|0|2\r\nABCDxyz". Content shorter than 4 characters gives all of it as the code.
    return content.left(4) + u'|' + Contribuinte + QStringLiteral("|0|") + Modulo + kCrLf + content;
}

TransferHeader TransferHeader::Read(const QString &text)
{
    // Only the first CR LF ends the header. Any later ones belong to the body.
    const qsizetype end = text.indexOf(kCrLf);
    if (end < 0)
        throw rt::Error(rt::ErrInvalidCall);
    // As every receiver splits it: an empty field gives its place to the next one.
    QList<rt::Variant> fields;
    EDiv::FastStripString(text.left(end), QStringLiteral("|"), fields);
    if (fields.size() < 2)
        throw rt::Error(rt::ErrSubscript);

    TransferHeader h;
    h.Codigo = fields.at(0).toString();
    h.Contribuinte = fields.at(1).toString();
    if (fields.size() >= 3)
        h.IntegracaoAutomatica = rt::cint(rt::val(fields.at(2).toString()));
    if (fields.size() >= 4)
        h.Modulo = fields.at(3).toInt32();
    // The body starts right after the two characters of the first CR LF.
    h.Body = text.mid(end + kCrLf.size());
    return h;
}

bool TransferHeader::IsValidFor(const QString &codigo, const QString &contribuinte) const
{
    return Codigo == TransferTipo::CodigoSistema || Codigo == codigo
        || Contribuinte == contribuinte;
}

} // namespace dravik
