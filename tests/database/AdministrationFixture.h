/*
 * Points the program's globals at a scripted database registered as "admin", so that CSql's
 * administration calls run against scripted answers and every statement they send is recorded.
 * SetUp points the globals at the fixture's own CSql and server, registers the script and records
 * each busy-pointer change. TearDown removes the handler and the registration. The helpers script
 * the sysadmin rows, open a connection of the caller's, and read back the statements sent and the
 * texts of the boxes shown.
 */
#pragma once

// A program whose database server is the scripted stand-in "admin": every connection the
// administration members open reaches it, whatever database they name.

#include "database/CSql.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "support/TestDoubles.h"
#include "support/program/ProgramState.h"
#include "support/scripteddb/ScriptedDatabase.h"
#include "util/BusyPointer.h"
#include "util/ProgramGlobals.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

class Administration : public testing_support::ProgramStateTest
{
protected:
    void SetUp() override
    {
        util::ProgramGlobals &g = util::globals();
        // The program reaches the fixture's member sql through this pointer, so administration
        // code and tests share one CSql object.
        g.GlobalCSql = &sql;
        g.SqlServer = QStringLiteral("scripted:admin");
        g.SqlLogin = QStringLiteral("sa");
        g.SqlPassword = QStringLiteral("pw");
        // The name "admin" pairs with the "scripted:admin" server above, and it must be registered
        // before any connection opens.
        testing_support::ScriptedDatabase::registerDatabase(QStringLiteral("admin"), db);
        // Each change is appended in order, so tests can check a sequence such as Hourglass
        // followed by Default.
        util::BusyPointer::setHandler(
            [this](util::BusyPointer::Pointer pointer) { pointers.append(pointer); });
    }
    void TearDown() override
    {
        // Clearing the handler here leaves no handler holding this fixture's pointer once the
        // fixture is gone.
        util::BusyPointer::setHandler({});
        testing_support::ScriptedDatabase::unregisterDatabase(QStringLiteral("admin"));
    }

    // The members of the server role sysadmin, as the server lists them.
    void sysadmins(const QStringList &members)
    {
        // Each member becomes one (ServerRole, MemberName) row, so {"sa", "x"} gives two rows,
        // both with "sysadmin".
        QList<QList<rt::Variant>> rows;
        for (const QString &m : members)
            rows.append({rt::Variant("sysadmin"), rt::Variant(m)});
        db->on(QStringLiteral("sp_helpsrvrolemember 'sysadmin'"),
               testing_support::ScriptedDatabase::rows({"ServerRole", "MemberName"}, rows));
    }
    // A connection of the caller's to the stand-in.
    std::unique_ptr<ado::Connection> callerConnection(const QString &database = "Parlow")
    {
        auto c = std::make_unique<ado::Connection>();
        // The password is passed as its own argument, outside the connection text.
        c->Open(QStringLiteral("Provider=SQLOLEDB.1;User ID=sa;Initial Catalog=%1;"
                               "Data Source=scripted:admin")
                    .arg(database),
                QString(), QStringLiteral("pw"));
        return c;
    }
    QStringList sent() const { return db->statements(); }
    QStringList messages() const
    {
        QStringList texts;
        for (const auto &b : notifier.boxes)
            texts.append(b.text);
        return texts;
    }

    std::shared_ptr<testing_support::ScriptedDatabase> db =
        std::make_shared<testing_support::ScriptedDatabase>();
    testing_support::RecordingNotifier notifier;
    // Members are destroyed in reverse order, so this scope ends before notifier is destroyed.
    rt::ScopedNotifier notifierScope {&notifier};
    QList<util::BusyPointer::Pointer> pointers;
    database::CSql sql;
};

// A statement the server rejects, with the provider's number.
inline testing_support::ScriptedDatabase::Answer rejected(const QString &text)
{
    // The answer carries ado::ErrCommandFailed and the given text, and it fails the statement it
    // is scripted for.
    return testing_support::ScriptedDatabase::error(ado::ErrCommandFailed, text);
}
