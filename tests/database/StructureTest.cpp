// Field lists and table structure scripts.
#include "AdministrationFixture.h"
#include "platform/ado/Recordset.h"

using namespace util;

using testing_support::ScriptedDatabase;

namespace {

class Structure : public Administration
{
protected:
    // The server's description of a table: its results in the order sp_help gives them.
    void describe(const QString &table, const QList<ado::ResultTable> &results)
    {
        // The answer matches only the exact text "sp_help " plus the table as given, so callers
        // must pass the name in the form the code under test sends, as with "[Ta]]bela]" for
        // "Ta]bela".
        ScriptedDatabase::Answer a;
        a.results = results;
        db->on("sp_help " + table, a);
    }
    // rows() builds an answer holding one result set; only that set is kept, so several can be
    // chained into one answer by describe().
    static ado::ResultTable table(const QStringList &columns, const QList<QList<rt::Variant>> &rows)
    {
        return ScriptedDatabase::rows(columns, rows).results.first();
    }
    static QList<rt::Variant> column(const char *name, const char *type, int length,
                                     const char *prec, const char *scale, const char *nullable)
    {
        // Values follow the order of columnList in description(); Computed is always "no", and
        // Prec and Scale come padded with blanks, all blank for the types that take no precision,
        // so the code under test must trim them.
        return {rt::Variant(name), rt::Variant(type),  rt::Variant("no"),    rt::Variant(length),
                rt::Variant(prec), rt::Variant(scale), rt::Variant(nullable)};
    }
    QList<ado::ResultTable> description() const
    {
        const QStringList columnList = {"Column_name", "Type",  "Computed", "Length",
                                        "Prec",        "Scale", "Nullable"};
        // The results stand in the order sp_help returns them, and the empty count between the
        // filegroup and the indexes must be passed over without shifting the results after it.
        return {
            table({"Name", "Owner", "Type", "Created_datetime"},
                  {{"Tabela", "dbo", "user table", "2026-01-01"}}),
            table(columnList,
                  {column("NumRegisto", "numeric", 9, "18   ", "0    ", "no"),
                   column("Nome", "nvarchar", 100, "     ", "     ", "yes"),
                   column("Codigo", "char", 10, "     ", "     ", "no"),
                   column("Texto", "nvarchar", -1, "     ", "     ", "yes"),
                   column("Guid", "uniqueidentifier", 16, "     ", "     ", "no"),
                   column("Valor", "money", 8, "19   ", "4    ", "yes"),
                   column("NomeCurto", "varchar", 20, "     ", "     ", "yes"),
                   column("Id", "int", 4, "10   ", "0    ", "no"),
                   column("de", "char", 1, "     ", "     ", "yes"),
                   column("Valid", "bit", 1, "     ", "     ", "no")}),
            table({"Identity", "Seed", "Increment", "Not For Replication"},
                  {{"NumRegisto", rt::Variant(1), rt::Variant(1), rt::Variant(0)}}),
            table({"RowGuidCol"}, {{"Guid"}}),
            table({"Data_located_on_filegroup"}, {{"PRIMARY"}}),
            // A driver may report counts between the results: they count for nothing.
            ado::ResultTable::noRows(0),
            table({"index_name", "index_description", "index_keys"},
                  {{"PK_Tabela", "nonclustered, unique, primary key", "NumRegisto"}}),
            table({"constraint_type", "constraint_name", "constraint_keys"},
                  {{"DEFAULT on column NomeCurto", "DF_Tabela_NomeCurto", "('abc')"},
                   {"DEFAULT on column Valid", "DF_Tabela_Valid", "((1))"},
                   {"PRIMARY KEY (non-clustered)", "PK_Tabela", "NumRegisto"},
                   {"UNIQUE (non-clustered)", "UQ_Tabela", "Codigo, Nome"}}),
            table({"Table is referenced by foreign key"}, {}),
        };
    }
};

} // namespace

TEST_F(Structure, FieldListsJoinTheNamesAndLeaveOutPartsOfTheExclusions)
{
    // Only the column names matter here, so the answer has no rows.
    db->on("select", ScriptedDatabase::rows({"NumRegisto", "Num", "Registo2", "x"}, {}));
    auto conn = callerConnection();
    auto rs = conn->Execute("select");
    EXPECT_EQ(sql.CreateFieldList(*rs, ","), "NumRegisto,Num,Registo2,x");
    EXPECT_EQ(sql.CreateFieldList(*rs, ", "), "NumRegisto, Num, Registo2, x");
    // Without a separator the names are joined with nothing between them.
    EXPECT_EQ(sql.CreateFieldList(*rs), "NumRegistoNumRegisto2x");
    // A field is left out when its name, case ignored, occurs inside the exclusion text:
    // "NumRegisto" and "Num" both do, while "Registo2" does not because of its "2".
    EXPECT_EQ(sql.CreateFieldList(*rs, ",", "numregisto"), "Registo2,x");
    // An exclusion made only of blanks contains none of the names, so every field stays.
    EXPECT_EQ(sql.CreateFieldList(*rs, ",", "   "), "NumRegisto,Num,Registo2,x");
    db->on("select none", ScriptedDatabase::rows({"NumRegisto"}, {}));
    // Excluding the only field gives an empty string, not a lone separator.
    EXPECT_EQ(sql.CreateFieldList(*conn->Execute("select none"), ",", "NumRegisto"), "");
}

// Each default goes to the column the description names in full: not to "Nome" for
// "NomeCurto", "Id" for "Valid", nor "de" for every "DEFAULT".
TEST_F(Structure, DuplicateWritesColumnsTypesDefaultsAndTheSingleColumnKey)
{
    describe("Tabela", description());
    const QString script =
        sql.DuplicateStructure("scripted:admin", "sa", "pw", "Emp1", "Tabela", "Copia");
    // The expected text shows how each part is derived: nvarchar Length 100 becomes (50), Length
    // -1 becomes (max), numeric takes its trimmed Prec and Scale as (18,0), identity and
    // ROWGUIDCOL come from their own results, constraint names swap "Tabela" for "Copia", and the
    // UNIQUE constraint on "Codigo, Nome" is not written. Every column but the last ends with ",
    // \r".
    EXPECT_EQ(script,
              "Create Table [dbo].[Copia] (\r"
              "[NumRegisto] [numeric] (18,0) IDENTITY (1,1) NOT NULL, \r"
              "[Nome] [nvarchar] (50) NULL, \r"
              "[Codigo] [char] (10) NOT NULL, \r"
              "[Texto] [nvarchar] (max) NULL, \r"
              "[Guid] [uniqueidentifier] ROWGUIDCOL NOT NULL, \r"
              "[Valor] [money]  NULL, \r"
              "[NomeCurto] [varchar] (20) NULL CONSTRAINT DF_Copia_NomeCurto DEFAULT (('abc')) , \r"
              "[Id] [int]  NOT NULL, \r"
              "[de] [char] (1) NULL, \r"
              "[Valid] [bit]  NOT NULL CONSTRAINT DF_Copia_Valid DEFAULT (((1))) "
              ")  ON [PRIMARY]\r"
              "ALTER TABLE [dbo].[Copia] WITH NOCHECK ADD CONSTRAINT [PK_Copia] PRIMARY KEY  "
              "NONCLUSTERED ( [NumRegisto] )  ON [PRIMARY]");
    // A single sp_help on one connection, opened and closed around it, is all the server sees.
    EXPECT_EQ(db->log(), QStringList({"<open Emp1>", "sp_help Tabela", "<close>"}));
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(Structure, TemporaryTablesGetConstraintNamesOfTheirOwnTime)
{
    // The fixed clock makes predictable the time stamp that temporary-table constraint names
    // carry.
    testing_support::FixedClock clock(QDateTime(QDate(2026, 12, 7), QTime(9, 5, 7)));
    rt::ScopedClock clockScope(&clock);
    // The code sends the source name bracketed with its "]" doubled, so the answer is registered
    // under that text.
    describe("[Ta]]bela]", description());
    const QString script =
        sql.DuplicateStructure("scripted:admin", "sa", "pw", "Emp1", "Ta]bela", "#Co]pia");
    // A name holding "]" is bracketed with the "]" doubled, for the table and its constraint names
    // alike.
    EXPECT_TRUE(script.startsWith("Create Table [dbo].[#Co]]pia] (\r"));
    EXPECT_TRUE(script.contains("[NomeCurto] [varchar] (20) NULL CONSTRAINT "
                                "[DF957_#Co]]pia_NomeCurto] DEFAULT (('abc')) , \r"));
    EXPECT_TRUE(script.endsWith("ALTER TABLE [dbo].[#Co]]pia] WITH NOCHECK ADD CONSTRAINT "
                                "[PK957_#Co]]pia] PRIMARY KEY  NONCLUSTERED ( [NumRegisto] )  "
                                "ON [PRIMARY]"));
    describe("Tabela", description());
    // A plain temporary name such as "#T" stays unbracketed but its constraints still get the
    // stamp.
    EXPECT_TRUE(sql.DuplicateStructure("scripted:admin", "sa", "pw", "Emp1", "Tabela", "#T")
                    .contains(" CONSTRAINT DF957_#T_NomeCurto DEFAULT"));
}

TEST_F(Structure, AConnectionThatDoesNotOpenIsShownAndServerErrorsReachTheCaller)
{
    // When opening fails the result is empty, the error number is kept in globals, and the
    // operator sees the number and the server's text joined by "\r".
    db->failOpen(ado::ErrLoginFailed, "Login failed for user 'sa'.");
    EXPECT_EQ(sql.DuplicateStructure("scripted:admin", "sa", "x", "Emp1", "Tabela", "Copia"), "");
    EXPECT_EQ(globals().UltimoErroNumero, ado::ErrLoginFailed);
    EXPECT_EQ(messages(), QStringList("-2147217843\rLogin failed for user 'sa'."));
    // failOpen(0, "") lets connections open again, so the next failure comes from the server
    // itself.
    db->failOpen(0, "");
    db->on("sp_help Nada", rejected("The object 'Nada' does not exist in database 'Emp1'."));
    // A server error after the connection is open is thrown to the caller rather than shown.
    EXPECT_THROW(sql.DuplicateStructure("scripted:admin", "sa", "pw", "Emp1", "Nada", "Copia"),
                 rt::Error);
}
