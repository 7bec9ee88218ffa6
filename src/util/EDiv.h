#pragma once

#include "runtime/Variant.h"

#include <QList>
#include <QString>
#include <array>
#include <cstdint>

class ListViewWidget;
class QTreeWidgetItem;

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

private:
    // Month names, index 1 to 12 (index 0 unused).
    std::array<QString, 13> m_meses;
};
