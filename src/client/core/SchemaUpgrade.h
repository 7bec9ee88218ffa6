#pragma once

#include <QString>

namespace ado {
class Connection;
}

namespace dravik {

class CycleContext;

// Runs " alter table <table> add <column> <type>" on the open connection. False when the
// statement fails (the column exists, the table is missing) or a name is not a plain
// identifier; shows and logs nothing.
bool AddColumn(ado::Connection &conn, const QString &table, const QString &column,
               const QString &type);

// Brings the transfer tables up to date: the attachment columns of the outbox and the
// inbox, an index on the inbox's file names, and the tables DotNetRecebe and Actividade. Every
// change is simply tried, so a database already upgraded stays as it is. Does nothing without a
// database server; a database that cannot be opened shows one critical message.
void UpgradeDatabaseSchema(CycleContext &context);

// The upgrade on the job's connection, when it reaches a database that no upgrade has reached
// in this run: a database made after the start (or while the program ran) is made ready by the
// next cycle, without a restart. A database that cannot be opened is left to the job's steps,
// which say so.
void UpgradeDatabaseSchemaOnce(CycleContext &context);

} // namespace dravik
