/*
 * Attaches to a ListViewWidget and turns its signals into list behaviour. setListView drops the
 * connections to any previous widget and its model. It then wires the new widget's signals and the
 * model's row-removal and reset signals to the handlers, and applies grid lines, column
 * reordering, full-row selection, multi-select and report view. Every event handler calls
 * EnsureEventsDefault first, so events stay on unless setWithListViewEvents turned them off.
 * m_lastItemClicked is cleared whenever its row may go. control() raises ErrObjectNotSet when no
 * widget is attached.
 */
#include "CListViewManager.h"

#include "runtime/RtError.h"
#include "util/EDiv.h"
#include "util/ProgramGlobals.h"
#include "widgets/ListViewWidget.h"

#include <QAbstractItemModel>

using namespace util;
using namespace widgets;

namespace listview {

CListViewManager::CListViewManager(QObject *parent)
    : QObject(parent)
{
}

CListViewManager::~CListViewManager()
{
    // Disconnecting here keeps the widget and its model from signalling a manager that no longer
    // exists.
    setListView(nullptr);
}

ListViewWidget &CListViewManager::control() const
{
    if (!m_listView)
        throw rt::Error(rt::ErrObjectNotSet);
    return *m_listView;
}

bool CListViewManager::designMode() const
{
    const EDiv *const e = globals().GlobalEDiv.get();
    return e && e->ISDesign();
}

void CListViewManager::setListView(ListViewWidget *listView)
{
    // Both disconnects must come before m_listView changes, because the old widget and model are
    // reached only through it.
    if (m_listView)
        m_listView->disconnect(this);
    if (m_listView && m_listView->model())
        m_listView->model()->disconnect(this);
    m_listView = listView;
    // The remembered item belonged to the old widget.
    m_lastItemClicked = nullptr;
    if (!listView)
        return;

    // Direct connections run each handler at once in the emitting thread, so m_lastItemClicked is
    // cleared before the rows are really removed.
    const auto direct = Qt::DirectConnection;
    connect(listView, &ListViewWidget::focusReceived, this, &CListViewManager::onFocusReceived,
            direct);
    connect(listView, &ListViewWidget::columnClick, this, &CListViewManager::onColumnClick, direct);
    connect(listView, &ListViewWidget::itemClick, this, &CListViewManager::onItemClick, direct);
    connect(listView, &ListViewWidget::itemCheck, this, &CListViewManager::onItemCheck, direct);
    connect(
        listView, &ListViewWidget::keyUp, this,
        [this](int key, Qt::KeyboardModifiers) { onKeyUp(key); }, direct);
    connect(listView, &ListViewWidget::keyPressAscii, this, &CListViewManager::onKeyPress, direct);
    // The last clicked item must never outlive its row, however the row goes.
    connect(
        listView->model(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
        [this](const QModelIndex &parent, int first, int last) {
            // Only top-level rows count; removals of child rows are ignored.
            if (!parent.isValid())
                onRowsAboutToBeRemoved(first, last);
        },
        direct);
    connect(
        listView->model(), &QAbstractItemModel::modelAboutToBeReset, this,
        [this] { m_lastItemClicked = nullptr; }, direct);

    listView->setGridLines(globals().VerdadeiroListView);
    listView->setAllowColumnReorder(true);
    listView->setFullRowSelect(true);
    // A choice made earlier through setMultiSelect is kept; otherwise multi-select is turned on
    // and marked as set.
    if (m_multiSelectSet)
        listView->setMultiSelect(m_multiSelect);
    else
        setMultiSelect(true);
    listView->setReportView();
}

void CListViewManager::setIdField(const QString &field)
{
    m_idField = field;
    m_idFieldSet = true;
}

void CListViewManager::setFirstSQL(const QString &sql)
{
    m_firstSql = sql;
    m_firstValues.clear();
}

void CListViewManager::setWithListViewEvents(bool value)
{
    m_withListViewEvents = value;
    m_withListViewEventsSet = true;
}

void CListViewManager::setMultiSelect(bool value)
{
    m_multiSelect = value;
    m_multiSelectSet = true;
    if (m_listView)
        m_listView->setMultiSelect(value);
}

void CListViewManager::EnsureEventsDefault()
{
    if (!m_withListViewEventsSet)
        m_withListViewEvents = true;
}

void CListViewManager::onFocusReceived()
{
    // Re-selects the current item when the list gets focus; an empty list is left alone.
    if (m_listView && m_listView->count() > 0)
        m_listView->setItemSelected(m_listView->selectedItem(), true);
}

void CListViewManager::onColumnClick(int header)
{
    EnsureEventsDefault();
    if (!m_withListViewEvents || !m_allowSorting)
        return;
    try {
        // Sorting errors are swallowed below, so the column click never reaches the widget as an
        // error.
        lvwColumnClick(header, true, 0);
    } catch (const rt::Error &) {
        // a click has no caller to report to; the list stays as it was
    }
}

void CListViewManager::onItemClick(QTreeWidgetItem *item)
{
    EnsureEventsDefault();
    if (m_withListViewEvents)
        lvwItemClick(item, false);
}

void CListViewManager::onItemCheck(QTreeWidgetItem *item)
{
    EnsureEventsDefault();
    if (m_withListViewEvents)
        lvwItemClick(item, true);
}

void CListViewManager::onKeyUp(int key)
{
    EnsureEventsDefault();
    if (m_withListViewEvents && key == Qt::Key_Delete)
        emit KeyDelete();
}

void CListViewManager::onKeyPress(int ascii)
{
    EnsureEventsDefault();
    if (!m_withListViewEvents)
        return;
    // The same multi-select default that setListView applies when the caller never chose.
    if (!m_multiSelectSet)
        m_multiSelect = true;
    // Ctrl+T selects every item.
    if (ascii == 20 && m_multiSelect) {
        // The widget numbers items from 1 to count.
        for (int r = 1; r <= m_listView->count(); ++r)
            m_listView->setItemSelected(m_listView->item(r), true);
    }
}

void CListViewManager::onRowsAboutToBeRemoved(int first, int last)
{
    // Widget positions start at 1 and model rows at 0, hence the -1; with no widget, -1 falls in
    // no removed range.
    const int row = m_listView ? m_listView->indexOf(m_lastItemClicked) - 1 : -1;
    if (row >= first && row <= last)
        m_lastItemClicked = nullptr;
}

void CListViewManager::Clear()
{
    // Unlike ItemCount, which gives 0, Clear raises when no widget is attached.
    control().clearItems();
    m_lastItemClicked = nullptr;
}

int CListViewManager::ItemCount() const
{
    return m_listView ? m_listView->count() : 0;
}

} // namespace listview
