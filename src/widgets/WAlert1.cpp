/*
 * Builds the pick-list dialog and answers a question with the number of the chosen row.
 * setQuestion and setOptions each call arrange, which lays out the label, the list and the buttons
 * again from the title and the row count, then resizes and re-centres the window. Call both before
 * ask. ask runs the dialog modally. Its result is whatever is left in m_result: GravarG_Click sets
 * it from the selected row, reject sets it to 0, and otherwise it keeps the value ask was given.
 */
#include "WAlert1.h"

#include "EDivWidgets.h"
#include "FormIcon.h"
#include "ListViewWidget.h"
#include "WindowPlacement.h"

#include "util/EDiv.h"
#include "util/ProgramGlobals.h"

#include <QLabel>
#include <QPushButton>
#include <algorithm>

using namespace util;

namespace widgets {

namespace {

int px(int twips)
{
    return twips / kTwipsPerPixel;
}

} // namespace

WAlert1::WAlert1(QWidget *parent)
    : QDialog(parent)
    , m_question(new QLabel(this))
    , m_list(new ListViewWidget(this))
    , m_cancelar(new QPushButton(QStringLiteral("&Cancelar"), this))
    , m_gravar(new QPushButton(QStringLiteral("&Selecionar"), this))
{
    // Named widgets count as the window's controls under WindowControls' rule, so each child below
    // gets a name as well.
    setObjectName(QStringLiteral("WAlert1"));
    // A fixed dialog: its title and the close box (which cancels), no minimise or maximise
    // button. The window manager's own defaults apply unless the hints are said in full.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    m_question->setObjectName(QStringLiteral("lblQuestion"));
    m_question->setWordWrap(true);
    m_question->hide();
    m_list->setObjectName(QStringLiteral("List1"));
    m_cancelar->setObjectName(QStringLiteral("CancelarG"));
    m_gravar->setObjectName(QStringLiteral("GravarG"));
    // Enter belongs to the list: neither button may take it as the default.
    for (QPushButton *const b : {m_cancelar, m_gravar}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    setTabOrder(m_list, m_cancelar);
    setTabOrder(m_cancelar, m_gravar);

    // The designed geometry only holds until setQuestion or setOptions calls arrange, which
    // replaces it.
    m_list->setGeometry(px(kListLeft), px(kListTop), px(kListWidth), px(kRowHeight));
    m_cancelar->setGeometry(px(kCancelarLeft), px(600), px(kButtonWidth), px(kButtonHeight));
    m_gravar->setGeometry(px(kGravarLeft), px(600), px(kButtonWidth), px(kButtonHeight));
    setFixedSize(px(kClientWidth), px(1095));

    // The window is not shown yet, so centre also re-centres it on its first show, once its size
    // is final.
    SetFormIcon(*this);
    centre();
    const QList<rt::Variant> column {QString(), 3600, 0};
    // A local EDiv is used only when no global one is set. It lives to the end of the constructor,
    // so it outlives the call that uses it.
    const EDiv helper;
    const EDiv *const e = globals().GlobalEDiv.get();
    EDivWidgets(e ? *e : helper).CreateListViewCol(*m_list, column);
    m_list->setHideColumnHeaders(true);

    connect(m_gravar, &QPushButton::clicked, this, &WAlert1::GravarG_Click);
    connect(m_cancelar, &QPushButton::clicked, this, &WAlert1::reject);
    // A double click counts as Selecionar, and so does Enter, which arrives as character code 13.
    // Since neither button is the default, this is the only way Enter selects. Escape goes through
    // QDialog to the overridden reject.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &WAlert1::GravarG_Click);
    connect(m_list, &ListViewWidget::keyPressAscii, this, [this](int ascii) {
        if (ascii == 13)
            GravarG_Click();
    });
}

WAlert1::~WAlert1() = default;

void WAlert1::setQuestion(const QString &question)
{
    setWindowTitle(question);
    m_question->setText(question);
    // The visibility is set before arrange runs, because arrange lays out the label only when it
    // is visible to the dialog.
    m_question->setVisible(!question.isEmpty());
    arrange();
}

void WAlert1::setOptions(const QStringList &options)
{
    m_list->clearItems();
    for (const QString &option : options)
        m_list->addItem(option);
    arrange();
}

void WAlert1::arrange()
{
    // The designed measures, or more where a larger font needs it: every option's row and
    // both buttons whole.
    const int rows = m_list->topLevelItemCount();
    // The first row's height hint is taken for every row. With no rows the list height becomes
    // twice its frame width.
    const int rowHint = rows > 0 ? m_list->sizeHintForRow(0) : 0;
    // Example: 3 rows with a 24-pixel hint and a 1-pixel frame give max(3 × 20, 72 + 2) = 74.
    const int listHeight =
        std::max(rows * px(kRowHeight), rows * rowHint + 2 * m_list->frameWidth());
    const int buttonWidth =
        std::max({px(kButtonWidth), m_gravar->sizeHint().width(), m_cancelar->sizeHint().width()});
    const int buttonHeight = std::max(
        {px(kButtonHeight), m_gravar->sizeHint().height(), m_cancelar->sizeHint().height()});
    // Gap: (2040 − 120 − 1815) / 15 = 7 pixels.
    const int gap = px(kCancelarLeft - kGravarLeft - kButtonWidth);
    // The question is the title too: the title bar shows it whole, within the screen.
    const int titleRoom =
        std::min(WindowPlacement::titleWidth(*this), WindowPlacement::largestSize(*this).width())
        - px(kClientWidth - kListWidth);
    // The designed buttons are 121 pixels each, and 2 × 121 + 7 = 249 is exactly the list's
    // designed width. A title needing 400 pixels on a wide screen leaves titleRoom 382 after the
    // 18 pixels of side margin, so the list becomes 382 wide and the window 400.
    const int listWidth = std::max({px(kListWidth), 2 * buttonWidth + gap, titleRoom});

    int top = px(kListTop);
    if (m_question->isVisibleTo(this)) {
        const int height = m_question->heightForWidth(listWidth);
        m_question->setGeometry(px(kListLeft), top, listWidth, height);
        top += height + px(kListTop);
    }
    m_list->setGeometry(px(kListLeft), top, listWidth, listHeight);
    // The buttons sit 100 / 15 = 6 pixels below the list (integer division).
    const int buttonsTop = top + m_list->height() + px(100);
    m_gravar->setGeometry(px(kGravarLeft), buttonsTop, buttonWidth, buttonHeight);
    m_cancelar->setGeometry(px(kGravarLeft) + buttonWidth + gap, buttonsTop, buttonWidth,
                            buttonHeight);
    setFixedSize(px(kClientWidth - kListWidth) + listWidth,
                 buttonsTop + buttonHeight + px(kBottomMargin));
    // The size has just changed, so the window is centred again. Before its first show, this also
    // replaces the re-centring still waiting for the show.
    centre();
}

int WAlert1::ask(int previous)
{
    // Kept as the answer when Selecionar finds no selected row.
    m_result = previous;
    exec();
    return m_result;
}

void WAlert1::reject()
{
    // The close box cancels too: an earlier answer must never come back from it.
    m_result = 0;
    QDialog::reject();
}

void WAlert1::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Selects row 1 (rows are counted from 1, as ask's answer is) and focuses the list, so that
    // Enter and the arrows act on it at once.
    if (QTreeWidgetItem *const first = m_list->item(1))
        m_list->setSelectedItem(first);
    m_list->setFocus();
}

void WAlert1::GravarG_Click()
{
    // indexOf gives the 1-based number that ask returns.
    if (QTreeWidgetItem *const selected = m_list->selectedItem())
        m_result = m_list->indexOf(selected);
    accept();
}

void WAlert1::centre()
{
    WindowPlacement::centre(*this);
}

} // namespace widgets
