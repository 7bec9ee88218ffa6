#pragma once

#include "runtime/Currency.h"
#include "runtime/Variant.h"

#include <QList>
#include <QString>
#include <cstdint>

class QTreeWidgetItem;
class QWidget;
namespace ado {
class Connection;
} // namespace ado
namespace util {
class EDiv;
} // namespace util

namespace widgets {

class ListViewWidget;

// The members of the utility object that work on windows, controls, printers and the
// desktop. It uses the utility object it is made with for texts and numbers;
// globalEDivWidgets() works with the program's own.
class EDivWidgets
{
public:
    explicit EDivWidgets(const util::EDiv &ediv);

    // -- List-view helpers (EDivWidgets_listview.cpp) --
    void CreateListViewCol(ListViewWidget &lstView, const QList<rt::Variant> &aData);
    void RowListview(ListViewWidget &lstView);
    bool IsTodosChecked(ListViewWidget &lvwListView);
    void CheckListView(ListViewWidget &lvwList, bool blnValue);
    void MoveListViewItem(ListViewWidget &lvwListView, QTreeWidgetItem *Item, std::int32_t UpDown);

    // -- Window helpers (EDivWidgets_window.cpp) --
    // Centres W's frame on the screen's available area when P is null, otherwise over P; a
    // window larger than P is aligned with P's top or left edge instead. W stays inside the
    // available area. A W not shown yet is centred again when it is shown, once its size is
    // final. Always returns Empty.
    rt::Variant CenterForm(QWidget &W, QWidget *P = nullptr) const;

    // -- User access rights (EDivWidgets_accesscheck.cpp, which opens the main database) --
    // The application name of the rights rows is "Dravik". Site super-users
    // (globals().AccessSuperUsers) pass without a lookup.
    bool AccCheckAcesso(const QString &uID, QString Empresa, const QString &appName = QString(),
                        const QString &frmName = QString(),
                        const QString &ctrlName = QString()) const;
    // Does nothing.
    void AccGetBotoes(ado::Connection &connActiva, const QString &Empresa, const QString &uID,
                      QWidget *frmForm, const QString &CapForm = QString(),
                      const QString &strNew = QString()) const;

    // -- Desktop helpers (EDivWidgets_desktop.cpp) --
    // A tone of Frequency hertz for Duration milliseconds on the sound output, returning
    // when it ends; the desktop's bell where there is no sound output. Always Empty.
    rt::Variant Bip(std::int32_t Frequency, std::int32_t Duration) const;
    // The chosen folder, or empty when the user cancels.
    QString BrowseForFolder(QWidget *owner, const QString &strPrompt) const;

    // -- Printing helpers (EDivWidgets_print.cpp) --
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

    // -- Text-box line helpers (EDivWidgets_textbox.cpp) --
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

    // -- Keyboard and focus helpers (EDivWidgets_keyboard.cpp) --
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

    // -- Window and container helpers (EDivWidgets_containers.cpp) --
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

    // -- Bulk settings and fingerprint of input controls (EDivWidgets_bulk.cpp) --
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
    const util::EDiv &m_ediv;
};

// The widget members over the program's utility object; error 91 (Object required) when
// there is none, as a call on that object would raise.
EDivWidgets globalEDivWidgets();

} // namespace widgets
