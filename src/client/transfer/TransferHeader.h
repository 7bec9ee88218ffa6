#pragma once

#include <QString>
#include <cstdint>

namespace dravik {

// The first line of a package's text: code "|" taxpayer number "|" integration flag "|"
// module, ended by CR LF; the document's content follows it unchanged.
class TransferHeader
{
public:
    // The text the sender enciphers into the package: the first 4 characters of the deciphered
    // content, the row's Contribuinte, "0" and the row's Modulo, CR LF, then the content.
    static QString Text(const QString &content, const QString &Contribuinte, const QString &Modulo);

    // Reads the header of a deciphered text. Empty fields are dropped, so later ones move up.
    // Raises error 5 when the text has no CR LF and error 9 with fewer than two fields; the
    // flag and the module raise the conversion errors of a field that is not a number.
    static TransferHeader Read(const QString &text);

    // A package is taken for the polled code and taxpayer number when its code is the system
    // code or the polled one, or its taxpayer number is the polled one (exact comparisons).
    bool IsValidFor(const QString &codigo, const QString &contribuinte) const;

    QString Codigo;
    QString Contribuinte;
    std::int16_t IntegracaoAutomatica = 0; // not 0: the document is integrated automatically
    std::int32_t Modulo = 1;
    // Everything after the header line and its CR LF.
    QString Body;
};

} // namespace dravik
