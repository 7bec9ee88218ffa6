#pragma once

#include <QString>

namespace dravik {

// The name of a transfer file: "E" sender "R" receiver "T" type "N" number ".plw", 32
// characters when every part has its usual width. The reader takes the parts by position.
class TransferFileName
{
public:
    explicit TransferFileName(const QString &name);

    // "E" & Emissor & "R" & Receptor & "T" & Tipo & "N" & number & ".plw", the number chosen
    // by the type (see MakeNumber). Fields longer than their width are kept whole. A request
    // given the name it was sent under before (earlierName, when it is one of this request's
    // names) keeps it: sent again, it is the same request and not a second one.
    static TransferFileName Build(const QString &Emissor, const QString &Receptor,
                                  const QString &Tipo, const QString &NumRegisto,
                                  const QString &Contribuinte,
                                  const QString &earlierName = QString());
    // The 12-character number: NumRegisto padded with "0", or for a request the taxpayer
    // number padded to 9 and three digits from the program's random source.
    static QString MakeNumber(const QString &Tipo, const QString &NumRegisto,
                              const QString &Contribuinte);
    // Three digits from the text form of a fresh random number between 0 and 1.
    static QString RandomDigits();

    QString Name() const { return m_name; }
    // The name less its last four characters.
    QString BaseName() const;
    // The text file inside the package: the base name and ".txt".
    QString TextFileName() const;
    // The name no receiver's mask matches: a package goes up under it and is given its own
    // name once complete, and a receiver renames a file to it once the document is stored.
    QString HiddenName() const { return kHiddenPrefix + m_name; }
    QString Emissor() const; // characters 2-5
    QString Receptor() const; // characters 7-10
    QString Tipo() const; // characters 12-15
    QString Numero() const; // characters 17-28

    static constexpr qsizetype kNumberStart = 17; // 1-based, as SQL's SubString counts
    static constexpr qsizetype kNumberWidth = 12;
    // Every transfer file ends so.
    static inline const QString kExtension = QStringLiteral(".plw");
    static inline const QString kHiddenPrefix = QStringLiteral("x_");

    // The listing mask of the files addressed to a client code, whatever their sender, type
    // and number.
    static QString ReceiveMask(const QString &code);
    // The listing mask of the replies (type 9001) to a request, by its number part.
    static QString ReplyMask(const QString &numberPart);
    // A name's number part to its end (number and extension), as a request's replies carry it.
    static QString NumberPart(const QString &name);
    // SQL Server's SubString of a column holding a transfer file name that gives its number;
    // the separator stands between the column and the start, as each statement has it.
    static QString NumberInSql(const QString &column, const QString &separator = QString());

private:
    QString m_name;
};

} // namespace dravik
