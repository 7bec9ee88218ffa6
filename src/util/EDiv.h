#pragma once

#include "runtime/Currency.h"
#include "runtime/Variant.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

class QTreeWidgetItem;
class QWidget;
namespace ado {
class Connection;
class Recordset;
} // namespace ado

namespace util {

class ListViewWidget;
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

    // Pick-list prompt, list-view helpers and the development-environment test (the
    // list-view helpers are defined in util_gui, with the widgets they work on)
    std::int16_t Alert(const QString &question, const QList<rt::Variant> &options);
    void CreateListViewCol(ListViewWidget &lstView, const QList<rt::Variant> &aData);
    void RowListview(ListViewWidget &lstView);
    bool IsTodosChecked(ListViewWidget &lvwListView);
    void CheckListView(ListViewWidget &lvwList, bool blnValue);
    void MoveListViewItem(ListViewWidget &lvwListView, QTreeWidgetItem *Item, std::int32_t UpDown);
    bool ISDesign() const;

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

    // -- Window helpers (EDiv_window.cpp, in util_gui with the windows they place) --
    // Centres W on the screen when P is null, otherwise over P; a window larger than P is
    // aligned with P's top or left edge instead. Always returns Empty.
    rt::Variant CenterForm(QWidget &W, QWidget *P = nullptr) const;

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

    // -- User access rights (EDiv_access.cpp; AccCheckAcesso opens the main database
    // and lives in util_gui, EDiv_accesscheck.cpp) --
    // The application name of the rights rows is "Dravik". Site super-users
    // (globals().AccessSuperUsers) pass both checks without a lookup.
    bool AccCheckAcesso(const QString &uID, QString Empresa, const QString &appName = QString(),
                        const QString &frmName = QString(),
                        const QString &ctrlName = QString()) const;
    bool AccCheckUtilizApp(ado::Connection &connActiva, const QString &uID, QString Empresa) const;
    void AccCreateAPP(ado::Connection &connActiva, const QString &uID,
                      const QString &Empresa) const;
    void AccCopiaAcessosBase(ado::Connection &connActiva, const QString &uID,
                             const QString &Empresa, bool SoSenaoExiste = false) const;
    void AccApagaTodososAcessos(ado::Connection &connActiva,
                                const QString &strUtilizador = QString(),
                                const QString &Empresa = QString()) const;
    // Does nothing.
    void AccGetBotoes(ado::Connection &connActiva, const QString &Empresa, const QString &uID,
                      QWidget *frmForm, const QString &CapForm = QString(),
                      const QString &strNew = QString()) const;
    // The principal company's code, or empty.
    QString GetAcessoPrincipal(ado::Connection &gconnConfig) const;
    // 0: the company uses the principal company's rights; otherwise its own apply. Every
    // failure gives 0.
    std::int16_t GetAcessoIndependente(ado::Connection &gconnConfig,
                                       QString Empresa = QString()) const;

    // -- System helpers, the rest (EDiv_host.cpp; Bip and BrowseForFolder in util_gui,
    // EDiv_desktop.cpp) --
    // Free bytes of the disk that holds strDisco: unit 0 bytes, 1 bytes / 1024, 2 bytes /
    // 1 024 000; any other unit or a path that does not exist: 0.
    double FreeSpace(const QString &strDisco, std::int32_t enumUnidades) const;
    // Gives the main display a mode of Comprimento x Altura pixels for this session (X11
    // with RandR). False, with nothing changed, where the display has no such mode, offers
    // no mode switching or is no X display.
    bool MudaResolucao(std::int32_t Comprimento, std::int32_t Altura) const;
    QString BrowseForOutLookContacts() const;
    // A tone of Frequency hertz for Duration milliseconds on the sound output, returning
    // when it ends; the desktop's bell where there is no sound output. Always Empty.
    rt::Variant Bip(std::int32_t Frequency, std::int32_t Duration) const;
    // The chosen folder, or empty when the user cancels.
    QString BrowseForFolder(QWidget *owner, const QString &strPrompt) const;

    // -- Printing helpers (util_gui, EDiv_print.cpp) --
    // Paper size (Windows code) and orientation (1 portrait, 2 landscape) of a printer;
    // False and both 0 when there is no printer of that name.
    bool GetPrinterSettings(const QString &szPrinterName, std::int32_t hdc, std::int16_t &PaperSize,
                            std::int16_t &PaperOrientation) const;
    // Prints nVias copies of a cheque on the default printer, one page each; positions in
    // millimetres from the page's top left corner. Refuses (error 5, nothing printed) an
    // amount below 0 or of 10^9 or more. The font arguments are accepted and not used.
    void ImpCheques(float Alt_cm, float Comp_cm, rt::Currency SValor, std::int32_t xValor,
                    std::int32_t yValor, const QString &sLocEmi, std::int32_t xLocEmi,
                    std::int32_t yLocEmi, const QString &sData, const QString &xData,
                    const QString &yData, std::int32_t xExtenso, std::int32_t yExtenso,
                    const rt::Variant &sOrdem, std::int32_t xOrdem, std::int32_t yOrdem,
                    std::int16_t nVias, const rt::Variant &NFont = rt::Variant(),
                    const rt::Variant &FBold = rt::Variant(),
                    const rt::Variant &FSize = rt::Variant()) const;
    QString FillListaPrinterPaperSize() const;
    bool SetImpressoraDefault(const QString &PrinterName = QString()) const;
    std::int16_t FastPSizeofString(const rt::Variant &FastP, const QString &strString) const;

    // -- Text-box line helpers (util_gui, EDiv_textbox.cpp) --
    // Positions are 1-based and count a line break as two characters (CR LF), as callers
    // of these members have always counted.
    // Puts the text on the clipboard and, unless it is blank, pastes it into ctrl.
    void InsertTexto(const QString &StrToInsert, QWidget &ctrl) const;
    // Info 0 to 9: line count, caret position, caret line, its start, end and length,
    // caret column, start, end and length of line lineNumber; 0 for any other Info.
    std::int32_t txtgetLineInfo(QWidget &txtObj, std::int32_t Info,
                                std::int32_t lineNumber = 0) const;
    // Selects line lineNumber (0: the caret's line, written back) with its line break and
    // returns it.
    QString txtGetLineText(QWidget &txtObj, std::int32_t &lineNumber) const;

    // -- Keyboard and focus helpers (EDiv_keyboard.cpp, in util_gui) --
    // Key filter of a window that previews its keys: an apostrophe becomes a backtick,
    // the accent keys are dropped, and Enter or Escape in a control whose tag is numeric
    // moves the focus to the next or previous control (after the key handler returns)
    // and is swallowed. KeyAscii 0 drops the key.
    void ControlEnter(std::int16_t &KeyAscii, const QString &Tag) const;
    // Gives the edit control the focus and selects its whole text (caret at the end).
    void Sel(QWidget *hWnd) const;
    // One press of the virtual key in the control that has the focus; End and Home move
    // the caret at once. A code outside 0 to 255 raises Overflow (6) before anything.
    void MandaTeclas(std::int32_t Key) const;

    // -- Window and container helpers (EDiv_containers.cpp, in util_gui) --
    // Places the window at the position kept in the per-user settings (application = the
    // program's name, section = the window's name, keys "X" and "Y" in twips) and keeps
    // it above other windows.
    void FormAlwaysOnTop(QWidget &mForm) const;
    // Enables or disables the controls directly inside fraFrame and, with
    // blnRecurseContainers, those inside its inner frames (the frames themselves stay as
    // they are). Controls tagged "0" and the buttons cmdFechar and cmdCancelar are left
    // alone. Failures are ignored.
    void EnableFrame(QWidget &frmForm, QWidget &fraFrame, bool blnValue,
                     bool blnRecurseContainers = false, const rt::Variant &Index = {}) const;
    // Enables the control and every container around it but the outermost one. Always
    // returns Empty.
    rt::Variant EnableControlContainer(QWidget &xForm, QWidget &xControl) const;
    // The enabled control with the lowest (Indice 1) or highest (Indice 2) tab position
    // between the two, among those whose first three name letters occur in the prefix
    // list and whose tag is not "0"; nullptr otherwise.
    QWidget *GetControlDisponivel(QWidget &frmForm, std::int16_t TabIndexInicial,
                                  std::int16_t TabIndexFinal, std::int32_t Indice,
                                  const QString &strCtrlNameIncludeLeft3 = QString()) const;
    // Whether the control belongs to a control array (carries an "Index").
    bool ControlIsArray(QWidget &ctrlControl) const;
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

    // -- Bulk settings and fingerprint of input controls (EDiv_bulk.cpp, in util_gui) --
    // The controls are reached by their names and their properties by name, so these
    // work on any window. ctrlName "Todos" takes every control of the member's prefix
    // (case as written); any other text names one control.
    // Decimais := NumCasas and Comprimento := 18 on the "eval" (or "deci") boxes. A chosen
    // control without those properties raises error 438 and stops the walk.
    void SetCasasDecimaisEmValores(QWidget &xForm, std::int16_t NumCasas,
                                   const QString &ctrlName = QString()) const;
    void SetCasasDecimaisEmDecimais(QWidget &xForm, std::int16_t NumCasas,
                                    const QString &ctrlName = QString()) const;
    // Minimo, then Maximo, then (SetValCtrlToMin) Valor := Minimo on the "eint" boxes;
    // failures are ignored.
    void SetMinMaxEmInteiros(QWidget &xForm, std::int16_t Minimo, std::int16_t Maximo,
                             bool SetValCtrlToMin = false,
                             const QString &ctrlName = QString()) const;
    // One text of the names and values of the window's controls, leaving out those whose
    // names begin with a prefix of the comma-separated list (without regard to case; an
    // empty list leaves none out). Equal texts: nothing was changed.
    QString CreateCheckSumForm(QWidget &mForm, const QString &StripExclude) const;

private:
    // Zero-terminated texts (strings topic).
    static QString CortaNulo(QString &Texto);
    static QString ArrayToStr(const QByteArray &Bytes);
    // Whether the site names uID as a super-user of the access rights.
    static bool isSuperUser(const QString &uID);
    // Whether uID already holds the template key in Empresa, and that row's window name.
    bool AccExisteCopiaBase(ado::Connection &conn, const QString &chave, const QString &uID,
                            const QString &Empresa, QString &form) const;

    // Month names, index 1 to 12 (index 0 unused).
    std::array<QString, 13> m_meses;
};

} // namespace util
