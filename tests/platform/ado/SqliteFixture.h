#pragma once

#include "OdbcDriver.h"
#include "platform/ado/Connection.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

// A temporary folder with one SQLite database file "site.sqlite", prepared through Qt SQL
// directly, and the provider text that opens it through the stand-in.
class SqliteFixture : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString file() const { return dir.filePath("site.sqlite"); }
    QString connectionText() const
    {
        return "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;"
               "Initial Catalog=site;Data Source=sqlite:";
    }
    // Runs statements on the file with Qt SQL directly (creating it).
    void prepare(const std::function<void(QSqlQuery &)> &work)
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fixture");
            db.setDatabaseName(file());
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            work(q);
        }
        QSqlDatabase::removeDatabase("fixture");
    }
    // Through the embedded backend, or through the SQLite3 ODBC driver.
    void openThrough(ado::Connection &c, bool odbc)
    {
        if (odbc)
            c.Open("Driver=" + sqliteOdbcDriver() + ";Database=" + file());
        else
            open(c);
    }
    void open(ado::Connection &c)
    {
        c.setProgramFolder(dir.path());
        c.Open(connectionText(), QString(), "secret");
    }

    QTemporaryDir dir;
};
