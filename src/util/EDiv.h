#pragma once

#include "runtime/Currency.h"
#include "runtime/Variant.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

// The program's general-purpose utility object. One instance lives in
// globals().GlobalEDiv from start-up to the end routine; its members are spread over
// topic files (EDiv_strings.cpp, EDiv_dates.cpp, ...).
class EDiv
{
public:
    EDiv();
    ~EDiv();
    EDiv(const EDiv &) = delete;
    EDiv &operator=(const EDiv &) = delete;

    // System helpers
    // Blocks until NSec second boundaries of rt::clock() have passed (NSec <= 0: returns
    // at once). Sleeps between its checks instead of spinning the processor.
    void Espera(std::int16_t NSec) const;

    // Strings and key-and-text lists. In/out overloads write back the defaults they pick;
    // the value overloads serve callers that keep nothing.
    QString Zerar(const QString &Texto, std::int16_t &Nchar, QString &Caracter) const;
    QString Zerar(const QString &Texto, int Nchar, const QString &Caracter = QString()) const;
    bool FastStripString(const QString &StringToStrip, const QString &Character,
                         QList<rt::Variant> &aReturn) const;
    bool StripString(const QString &SString, const QString &sChar, QList<rt::Variant> &ARR) const;
    QString StripVBCRLFString(const QString &xString, const QString &ReplaceChar = QString()) const;
    std::int16_t ContaCHR(const QString &strString, const QString &strCHR) const;
    void GetArg(const QString &MCommand, QStringList &Argv, std::int16_t &Argc) const;
    void SortArray(QList<rt::Variant> &aArray, std::int32_t ordType) const;
    rt::Variant IsNulo(const rt::Variant &VAR, const rt::Variant &Default) const;
    QString eselChave(const QString &Chave, const QString &Lista) const;
    // Rows of key (column 0) and text (column 1).
    void eselToArray(const QString &Lista, QList<std::array<QString, 2>> &aArray) const;

    // Regional settings: the user's values as this program keeps them.
    rt::Variant Get_locale(std::int32_t LocalSetting) const;
    void Set_locale(std::int32_t Setting, const QString &Symbol) const;

private:
    // Zero-terminated texts (strings topic).
    static QString CortaNulo(QString &Texto);
    static QString ArrayToStr(const QByteArray &Bytes);

    // Month names, index 1 to 12 (index 0 unused).
    std::array<QString, 13> m_meses;
};
