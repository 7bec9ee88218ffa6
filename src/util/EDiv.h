#pragma once

#include "runtime/Currency.h"
#include "runtime/Variant.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

namespace ado {
class Connection;
class Recordset;
} // namespace ado

namespace util {

class PictureControl;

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

    // Pick-list prompt and the development-environment test
    std::int16_t Alert(const QString &question, const QList<rt::Variant> &options);
    bool ISDesign() const;

    // Strings and key-and-text lists. In/out overloads write back the defaults they pick;
    // the value overloads serve callers that keep nothing. Zerar and FastStripString need no
    // instance: the transfer names and headers, built on any thread, use them.
    static QString Zerar(const QString &Texto, std::int16_t &Nchar, QString &Caracter);
    static QString Zerar(const QString &Texto, int Nchar, const QString &Caracter = QString());
    static bool FastStripString(const QString &StringToStrip, const QString &Character,
                                QList<rt::Variant> &aReturn);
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

    // Dates: texts in the regional short-date order read and written as year-month-day.
    QString CreateStrPos() const;
    QString pData(const QString &strData) const;
    QString GData(const QString &strData) const;
    bool FormataData(const QString &strData, QString &strFormatoO, QString &strDataTrocada,
                     QString &strDataCerta) const;
    QString DataAdd(const QString &Interval, const rt::Variant &nDias,
                    const QString &strData) const;
    QString GetDate() const;
    void DivideDiasMesesAnos(const QString &strDataAMD1, const rt::Variant &strDataAMD2,
                             rt::Currency &Anos, rt::Currency &Meses, rt::Currency &NDias) const;
    rt::Variant DateDiffAnos(const QString &NaoInteressa, const QString &DataIni,
                             const QString &DataFim) const;
    QString DataExtenso(const QString &DataAMD) const;
    QString meses(std::int16_t Index, bool Completo = false) const;
    QString Dias(std::int16_t Index, bool Completo = false) const;
    QString MesesStr(std::int16_t Mes) const;
    std::int32_t DataToMinutes(const rt::Variant &mdata) const;

    // Rounding and number formatting. In/out overloads write back the separators they pick.
    rt::Currency ArredondaVal(rt::Currency curVal, std::int32_t lngCasasDec,
                              std::int32_t lngTipo) const;
    rt::Currency OldArredondaVal(rt::Currency curVal, std::int32_t lngCasasDec,
                                 std::int32_t lngTipo) const;
    rt::Variant ArredondaValDecimal(const rt::Variant &varVal, std::int32_t lngCasasDec,
                                    std::int32_t lngTipo) const;
    rt::Currency Arredonda(rt::Currency Num, std::int16_t NumCasas, std::int16_t &Comp) const;
    rt::Currency Arredonda(rt::Currency Num, std::int16_t NumCasas) const;
    rt::Variant ArredondaDez(rt::Currency Numero, std::int16_t UpDown) const;
    QString FDNum(rt::Currency Numero, std::int16_t NumDec, std::int16_t Align,
                  std::int16_t MCompRet, QString &SMil, QString &SDec) const;
    QString FDNum(rt::Currency Numero, std::int16_t NumDec, std::int16_t Align = 0,
                  std::int16_t MCompRet = 0, const QString &SMil = QString(),
                  const QString &SDec = QString()) const;
    QString OldFDNum(const rt::Variant &Numero, std::int16_t NumDec, std::int16_t Align,
                     std::int16_t MCompRet, QString &SMil, QString &SDec) const;
    QString OldFDNum(const rt::Variant &Numero, std::int16_t NumDec, std::int16_t Align = 0,
                     std::int16_t MCompRet = 0) const;
    QString NumToVBNum(const QString &strText, std::int16_t NumCasasDec) const;
    rt::Currency StrToCurr(const QString &strValue, QString &MilSep, QString &DecSep) const;
    rt::Currency StrToCurr(const QString &strValue, const QString &MilSep = QString(),
                           const QString &DecSep = QString()) const;
    float StrToSng(const QString &strValue, QString &MilSep, QString &DecSep) const;
    float StrToSng(const QString &strValue, const QString &MilSep = QString(),
                   const QString &DecSep = QString()) const;
    double StrToDbl(const QString &strValue, QString &MilSep, QString &DecSep) const;
    double StrToDbl(const QString &strValue, const QString &MilSep = QString(),
                    const QString &DecSep = QString()) const;
    std::int16_t BoolToInt(bool MValor) const;
    bool IntToBool(std::int16_t MValor) const;

    // System helpers
    // Blocks until NSec second boundaries of rt::clock() have passed (NSec <= 0: returns
    // at once). Sleeps between its checks instead of spinning the processor.
    void Espera(std::int16_t NSec) const;
    // The computer's host name: the client host database sessions send unless a workstation
    // name is configured. False, with rpsComputerName untouched, when the system has none.
    bool GetMachineName(rt::Variant &rpsComputerName) const;
    // -- SQL statement text and ADO helpers (EDiv_sql.cpp) --
    // Statement texts from column names and values (index 0 of both lists is never read).
    // Booleans are written -1/0 and replaced by those 16-bit integers in aValores; texts
    // and dates are quoted, a quote inside doubled.
    QString InsertSQL(const QString &Tabela, const QStringList &aCampos,
                      QList<rt::Variant> &aValores) const;
    QString UpdateSQL(const QString &Tabela, const QStringList &aCampos,
                      QList<rt::Variant> &aValores, const QString &sWhere) const;
    // True only when the record set is at both its beginning and its end; a flag that
    // cannot be read (closed or missing record set) counts as false.
    bool IsVazio(ado::Recordset *rstRecordset) const;
    // The column of the query's first row; Empty without a row; Null on any failure.
    rt::Variant GetFieldValue(ado::Connection &connTemp, const QString &strSQL,
                              const QString &strField) const;
    // Whether the query returns a row; failures reach the caller.
    bool VerSeExiste(ado::Connection &conn, const QString &strSQL) const;
    // Runs one statement; false on any failure, nothing shown.
    bool RunSQL(ado::Connection &conn, const QString &strSQL) const;
    // Moves a picture between a binary column and a picture control in blocks of 2048
    // bytes through a private temporary file. The results are always Empty and False.
    rt::Variant GetImagemFromTable(PictureControl &ctrlPicture, ado::Connection &connDb,
                                   const QString &strTable, const QString &strField,
                                   const QString &sqlWHERE) const;
    bool AddImagemToTable(const QString &strImgFilePath, ado::Connection &connDb,
                          const QString &strTable, const QString &strField,
                          const QString &sqlWHERE) const;

    // -- Amounts in words (EDiv_words.cpp) --
    // The amount in European Portuguese words with the names of the currency unit and of
    // its hundredth ("M": masculine, anything else feminine). Empty names come from
    // TabelaMoedas under Cambio (or MoedaPadrao). Negative amounts and amounts of 10^9
    // or more have no words: the result is then empty.
    QString Extenso(const rt::Variant &Var0, const QString &Cambio = QString(),
                    const QString &Sexo = QString(), const QString &strUnidadeSing = QString(),
                    const QString &strUnidadePlur = QString(),
                    const QString &strSubMultiploSing = QString(),
                    const QString &strSubMultiploPlur = QString()) const;

    // -- Character scrambling (EDiv_scramble.cpp) --
    // NOT a cipher: the same keyless swap of bits undoes itself. Never use it to keep a
    // secret; enciphered texts go through clsEncripta.
    QString Encrypt(const QString &Frase) const;
    QString Decrypt(const QString &Frase) const;
    // Binary digits of Num, at least eight; a positive Num is halved down to 0.
    QString DecToBin(std::int16_t &Num) const;
    // Digits inverted and the two halves of four swapped.
    QString InverteBin(const QString &Bin) const;
    // The value of the digits; overflow (6) above 32767.
    std::int16_t BinToDec(const QString &Binario) const;

    // -- User access rights (EDiv_access.cpp; the check that opens the main database
    // itself belongs to the widget tier) --
    // The application name of the rights rows is "Dravik". Site super-users
    // (globals().AccessSuperUsers, see isSuperUser) pass without a lookup.
    // Whether the site names uID as a super-user of the access rights.
    static bool isSuperUser(const QString &uID);
    bool AccCheckUtilizApp(ado::Connection &connActiva, const QString &uID, QString Empresa) const;
    void AccCreateAPP(ado::Connection &connActiva, const QString &uID,
                      const QString &Empresa) const;
    void AccCopiaAcessosBase(ado::Connection &connActiva, const QString &uID,
                             const QString &Empresa, bool SoSenaoExiste = false) const;
    void AccApagaTodososAcessos(ado::Connection &connActiva,
                                const QString &strUtilizador = QString(),
                                const QString &Empresa = QString()) const;
    // The principal company's code, or empty.
    QString GetAcessoPrincipal(ado::Connection &gconnConfig) const;
    // 0: the company uses the principal company's rights; otherwise its own apply. Every
    // failure gives 0.
    std::int16_t GetAcessoIndependente(ado::Connection &gconnConfig,
                                       QString Empresa = QString()) const;

    // -- System helpers, the rest (EDiv_host.cpp) --
    // Free bytes of the disk that holds strDisco: unit 0 bytes, 1 bytes / 1024, 2 bytes /
    // 1 024 000; any other unit or a path that does not exist: 0.
    double FreeSpace(const QString &strDisco, std::int32_t enumUnidades) const;
    // Gives the main display a mode of Comprimento x Altura pixels for this session (X11
    // with RandR). False, with nothing changed, where the display has no such mode, offers
    // no mode switching or is no X display.
    bool MudaResolucao(std::int32_t Comprimento, std::int32_t Altura) const;
    QString BrowseForOutLookContacts() const;
    // Colours as red + 256 * green + 65536 * blue.
    static constexpr std::int32_t VERDE_ESCURO = 32768;
    static constexpr std::int32_t MAGNENTA = 16711935;
    static constexpr std::int32_t CINZENTO = 12632256;
    static constexpr std::int32_t BRANCO = 16777215;
    static constexpr std::int32_t PRETO = 0;
    static constexpr std::int32_t AMARELO = 65535;
    static constexpr std::int32_t VERMELHO = 255;
    static constexpr std::int32_t VERDE = 65280;
    static constexpr std::int32_t AZUL = 12582912;

private:
    // Zero-terminated texts (strings topic).
    static QString CortaNulo(QString &Texto);
    static QString ArrayToStr(const QByteArray &Bytes);
    // Whether uID already holds the template key in Empresa, and that row's window name.
    bool AccExisteCopiaBase(ado::Connection &conn, const QString &chave, const QString &uID,
                            const QString &Empresa, QString &form) const;

    // Month names, index 1 to 12 (index 0 unused).
    std::array<QString, 13> m_meses;
};

} // namespace util
