#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;

namespace widgets {

class ListViewWidget;

// The pick-list window: the question as its title and, whole, above the options, which
// stand in a one-column list, then "&Selecionar" and "&Cancelar". It grows with the
// question and the number of options and stands in the middle of the screen. Each question
// loads a new window, which is dropped afterwards.
class WAlert1 : public QDialog
{
    Q_OBJECT

public:
    explicit WAlert1(QWidget *parent = nullptr);
    ~WAlert1() override;

    // The question, as the title and above the list; the window is wide enough for the whole
    // title, as far as the screen allows.
    void setQuestion(const QString &question);
    // Fills the list and sizes the window for it.
    void setOptions(const QStringList &options);
    // Shows the window modally; the 1-based row chosen, 0 for cancel, or `previous` when
    // "&Selecionar" finds no row selected.
    int ask(int previous);

    ListViewWidget *List1() const { return m_list; }
    QLabel *Question() const { return m_question; }
    QPushButton *CancelarG() const { return m_cancelar; }
    QPushButton *GravarG() const { return m_gravar; }

    // Measures of the window, in twips as the window was designed.
    static constexpr int kListLeft = 120;
    static constexpr int kListTop = 120;
    static constexpr int kListWidth = 3735;
    static constexpr int kRowHeight = 300;
    static constexpr int kButtonWidth = 1815;
    static constexpr int kButtonHeight = 375;
    static constexpr int kCancelarLeft = 2040;
    static constexpr int kGravarLeft = 120;
    static constexpr int kClientWidth = 4005;
    static constexpr int kBottomMargin = 120;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void GravarG_Click();
    void centre();
    // Places the question, the list and the buttons below one another and sizes the window.
    void arrange();

    QLabel *m_question;
    ListViewWidget *m_list;
    QPushButton *m_cancelar;
    QPushButton *m_gravar;
    int m_result = 0;
};

} // namespace widgets
