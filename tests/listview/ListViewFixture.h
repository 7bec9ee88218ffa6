#pragma once

// A manager bound to a fresh list widget, with the message boxes recorded.
#include "listview/CListViewManager.h"
#include "runtime/RtError.h"
#include "support/TestDoubles.h"
#include "support/program/ProgramState.h"
#include "util/ModDiversos.h"
#include "util/ProgramGlobals.h"
#include "util/RegionalSource.h"

#include <QMap>
#include <QSignalSpy>
#include <gtest/gtest.h>

// Reads the manager's private column model.
class CListViewManagerInspector
{
public:
    struct Slot
    {
        QString caption;
        int subItem;
        int type;
        int source;
        bool sortKey;
        bool inUse;
        int width;
        QString field;
        int align;
    };
    static QList<Slot> columns(const listview::CListViewManager &m)
    {
        QList<Slot> out;
        for (const auto &c : m.m_columns)
            out.append({c.Caption, c.SubItemIndex, c.ColumnType, c.SourceColumn, c.IsSortKey,
                        c.InUse, c.ColumnWidth, c.FieldName, c.ColumnAlign});
        return out;
    }
    static QStringList fieldNames(const listview::CListViewManager &m) { return m.m_fieldNames; }
};

class ListViewFixture : public testing_support::ProgramStateTest
{
protected:
    void SetUp() override { manager.setListView(&lvw); }

    // The transfer client's file list, on the fixture's manager or on another.
    static void defineFileList(listview::CListViewManager &m)
    {
        m.AppendColumns(QStringLiteral("FileName"), 2500, 0, 0, 0, QString(),
                        QStringLiteral("FileName"));
        m.AppendColumns(QStringLiteral("FileSize"), 1500, 0, 1, 0, QString(),
                        QStringLiteral("FileSize"));
    }
    void defineFileList() { defineFileList(manager); }
    // Rows with the given file names, appended through the manager.
    void addFiles(const QStringList &names)
    {
        for (const QString &n : names) {
            const int r = manager.AddNewItem();
            manager.SetColumnValue(QStringLiteral("FileName"), n, r);
        }
    }
    QList<CListViewManagerInspector::Slot> slotList() const
    {
        return CListViewManagerInspector::columns(manager);
    }
    QString text(int row, int column = 0) const { return lvw.item(row)->text(column); }
    // The first column's texts, top to bottom.
    QStringList names() const
    {
        QStringList out;
        for (int r = 1; r <= lvw.count(); ++r)
            out.append(text(r));
        return out;
    }
    bool bold(int row, int column = 0) const
    {
        return widgets::ListViewWidget::isBold(lvw.item(row), column);
    }

    testing_support::RecordingNotifier notifier;
    rt::ScopedNotifier notifierScope {&notifier};
    widgets::ListViewWidget lvw;
    listview::CListViewManager manager;
};

// Portuguese regional values: "." thousands, "," decimals, groups of three, "dd-MM-yyyy",
// ":" between hours and minutes.
class PortugueseRegion final : public util::RegionalSource
{
public:
    rt::Variant value(std::int32_t setting) const override
    {
        static const QMap<std::int32_t, QString> values {
            {14, QStringLiteral(",")}, {15, QStringLiteral(".")},
            {16, QStringLiteral("3")}, {29, QStringLiteral("-")},
            {30, QStringLiteral(":")}, {31, QStringLiteral("dd-MM-yyyy")}};
        return values.contains(setting) ? rt::Variant(values.value(setting)) : rt::Variant();
    }
};

// The same under Portuguese regional settings, read as the program reads them at start.
class PortugueseListViewFixture : public ListViewFixture
{
protected:
    void SetUp() override
    {
        ListViewFixture::SetUp();
        util::CheckRegionalSettings();
    }

    PortugueseRegion region;
    util::ScopedRegionalSource regionScope {&region};
    testing_support::MemorySettings store;
    rt::ScopedSettings storeScope {&store};
};
