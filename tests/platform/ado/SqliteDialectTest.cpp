/*
 * Tests SqliteDialect::translate, which turns one statement in the server's dialect into a
 * Statement whose kind, sql, binds, table, keyName and columns the cases check, plus likePattern
 * and SqlTokenizer::isIdentifier. Every test calls these functions directly on literal text and
 * shares no state with the others. A refused statement is checked as a thrown rt::Error numbered
 * ErrCommandFailed, whose description either names the refused form or repeats the server's own
 * syntax message word for word.
 */
#include "platform/ado/SqliteDialect.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/SqlTokenizer.h"
#include "support/ErrorOf.h"

#include <gtest/gtest.h>

using ado::SqliteDialect;
using Kind = SqliteDialect::Statement::Kind;

// The expected texts show what translation keeps: an erased hint leaves its surrounding spaces, so
// a double space remains. A leading or trailing space of the whole statement is dropped, and N
// before a literal is removed.
TEST(SqliteDialect, RewritesTheFormsTheProgramEmits)
{
    struct Case
    {
        const char *in;
        const char *out;
    };
    // Each pair is an input and the exact text expected back. [dbo]., ON [PRIMARY] and
    // NONCLUSTERED vanish, while image becomes BLOB.
    const Case cases[] = {
        {"Select * from FicheirosEnviar With (RowLock) where Enviada='N' Order By NumRegisto Asc",
         "Select * from FicheirosEnviar  where Enviada='N' Order By NumRegisto Asc"},
        {"Select IsNull(Count(NumRegisto),0) as Contagem from FicheirosRecebe With (NoLock) Where "
         "RecebidaNomeFicheiro='a' ",
         "Select ifnull(Count(NumRegisto),0) as Contagem from FicheirosRecebe  Where "
         "RecebidaNomeFicheiro='a'"},
        {"Select  IsNull(@@Identity,0) as NumRegisto",
         "Select  ifnull(last_insert_rowid(),0) as NumRegisto"},
        {"Select IsNull(SCOPE_IDENTITY(),0) as NumRegisto",
         "Select ifnull(last_insert_rowid(),0) as NumRegisto"},
        {"select Scope_Identity ( ) as N, 'SCOPE_IDENTITY()' as T",
         "select last_insert_rowid ( ) as N, 'SCOPE_IDENTITY()' as T"},
        {"Update FicheirosEnviar Set Resposta=1 Where SubString(EnviadaNomeFicheiro, 17,12)='x'",
         "Update FicheirosEnviar Set Resposta=1 Where substr(EnviadaNomeFicheiro, 17,12)='x'"},
        {" create table Actividade ( NumRegisto numeric (18,0) identity (1,1) not null )",
         "create table Actividade ( NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT not null )"},
        {"create table T (A int, NumRegisto numeric (18,0) identity (1,1) not null, B image)",
         "create table T (A int, NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT not null, B BLOB)"},
        {" alter table FicheirosEnviar add Anexo1 image null",
         "alter table FicheirosEnviar add Anexo1 BLOB null"},
        {" alter table T add Nome varchar (128) null", "alter table T add Nome varchar (128) null"},
        {"CREATE UNIQUE INDEX [IX_A] on [dbo].[T] ( A, B ) ON [PRIMARY]",
         "CREATE UNIQUE INDEX [IX_A] on [T] ( A, B )"},
        {"CREATE NONCLUSTERED INDEX [IX_A] on dbo.T ( A )", "CREATE  INDEX [IX_A] on T ( A )"},
        // Literals and quoted names stay as they are.
        {"select 'With (NoLock) IsNull( [dbo].' as A, [IsNull] from T",
         "select 'With (NoLock) IsNull( [dbo].' as A, [IsNull] from T"},
        {"select N'Ação' as A", "select 'Ação' as A"},
    };
    for (const auto &c : cases) {
        // Both sides are read as UTF-8 because the last case holds non-ASCII text ("Ação"), which
        // must come through unchanged apart from the N prefix.
        const auto st = SqliteDialect::translate(QString::fromUtf8(c.in));
        // Every case here is rewritten in place, so its kind is Plain rather than Generated.
        EXPECT_EQ(st.kind, Kind::Plain) << c.in;
        EXPECT_EQ(st.sql, QString::fromUtf8(c.out)) << c.in;
    }
}

TEST(SqliteDialect, CatalogueProceduresBecomeQueriesWithBoundPatterns)
{
    // The pattern travels as a bound value, not pasted into the query text. The server's [_] class
    // becomes \_, a literal underscore under a backslash escape.
    auto st = SqliteDialect::translate("sp_tables @table_name = 'Ficheiros[_]Enviar'");
    EXPECT_EQ(st.kind, Kind::Generated);
    ASSERT_EQ(st.binds.size(), 1);
    EXPECT_EQ(st.binds[0].value.toString(), "Ficheiros\\_Enviar");
    EXPECT_TRUE(st.sql.contains("TABLE_NAME"));

    st = SqliteDialect::translate("sp_columns @table_name = 'T',@COLUMN_NAME='Nome'");
    EXPECT_EQ(st.kind, Kind::Generated);
    // Both named parameters become binds, in the order written: table first, then column.
    ASSERT_EQ(st.binds.size(), 2);
    EXPECT_EQ(st.binds[0].value.toString(), "T");
    EXPECT_EQ(st.binds[1].value.toString(), "Nome");
    EXPECT_TRUE(st.sql.contains("COLUMN_NAME"));

    st = SqliteDialect::translate("Select Object_Name(id) as TABLE_NAME, name as INDEX_NAME from "
                                  "sysindexes Where id = Object_Id('T') and name = 'PK_T'");
    // For a sysindexes lookup the index name is the second bind.
    EXPECT_EQ(st.kind, Kind::Generated);
    ASSERT_EQ(st.binds.size(), 2);
    EXPECT_EQ(st.binds[1].value.toString(), "PK_T");

    st = SqliteDialect::translate("ALTER TABLE [dbo].[T] WITH NOCHECK ADD  CONSTRAINT [PK_T] "
                                  "PRIMARY KEY  NONCLUSTERED  ( [NumRegisto] )  ON [PRIMARY]");
    // An added primary key is not run as text. Its table, key name and column come back stripped
    // of [ ], [dbo]. and ON [PRIMARY], so the caller can act on them.
    EXPECT_EQ(st.kind, Kind::AddPrimaryKey);
    EXPECT_EQ(st.table, "T");
    EXPECT_EQ(st.keyName, "PK_T");
    EXPECT_EQ(st.columns, "NumRegisto");
}

TEST(SqliteDialect, LikePatterns)
{
    // [_] and [%] become escaped literals, while bare _ and % stay wildcards. [[] is a plain [,
    // and a lone backslash is doubled so the escape character cannot swallow the next one.
    EXPECT_EQ(SqliteDialect::likePattern("A[_]B_%"), "A\\_B_%");
    EXPECT_EQ(SqliteDialect::likePattern("[%][[]x"), "\\%[x");
    EXPECT_EQ(SqliteDialect::likePattern("a\\b"), "a\\\\b");
}

TEST(SqliteDialect, RefusesWhatHasNoMeaningHereNamingTheForm)
{
    struct Case
    {
        const char *in;
        const char *form;
    };
    const Case cases[] = {
        {"sp_addlogin 'u', 'p'", "sp_addlogin"},
        {"sp_lock", "sp_lock"},
        {"xp_cmdshell 'dir'", "xp_cmdshell"},
        {"Kill 53", "KILL"},
        {"BACKUP DATABASE Parlow TO DISK='x'", "BACKUP"},
        {"RESTORE DATABASE Parlow FROM DISK='x'", "RESTORE"},
        {"CREATE LOGIN u WITH PASSWORD='p'", "CREATE LOGIN"},
        {"DROP USER u", "DROP USER"},
        {"CREATE ROLE r", "CREATE ROLE"},
        {"GRANT SELECT ON T TO u", "GRANT"},
        {" alter table T ALTER COLUMN A int", "ALTER COLUMN"},
        {"exec AccGetBotoes 'x'", "AccGetBotoes"},
        {"AccGetBotoes 'x'", "AccGetBotoes"},
    };
    // Each of these forms must throw, and its message must name the form. AccGetBotoes is named
    // with or without exec in front.
    for (const auto &c : cases) {
        // A try/catch is used instead of EXPECT_THROW so the error's number and text can be
        // checked. ADD_FAILURE records the case where translate returns normally.
        try {
            (void)SqliteDialect::translate(c.in);
            ADD_FAILURE() << c.in;
        } catch (const rt::Error &e) {
            EXPECT_EQ(e.number(), ado::ErrCommandFailed) << c.in;
            EXPECT_TRUE(e.description().contains(c.form)) << e.description().toStdString();
        }
    }
}

// A statement the server could not read either is refused, never run with part of it taken
// away: a table hint or identity whose ")" is missing once erased the rest of the statement.
TEST(SqliteDialect, RefusesWhatTheServerCouldNotReadEither)
{
    struct Case
    {
        const char *in;
        const char *said;
    };
    // Each description is compared whole against the server's wording. The quoted token is the one
    // after which the statement could no longer be read; a missing ")" after ROWLOCK, for example,
    // makes '5' the culprit.
    const Case cases[] = {
        {"DELETE FROM Caixa WITH (ROWLOCK WHERE Numero = '5'", "Incorrect syntax near ''5''."},
        {"DELETE FROM Caixa WITH (ROWLOCK, READPAST WHERE (Numero = '5')",
         "Incorrect syntax near ')'."},
        {"create table T ( NumRegisto numeric (18,0) identity (1,1 not null",
         "Incorrect syntax near 'null'."},
        {"ALTER TABLE [dbo].[T] WITH NOCHECK ADD  CONSTRAINT [PK_T] PRIMARY KEY  NONCLUSTERED  "
         "( [NumRegisto]  ON [PRIMARY]",
         "Incorrect syntax near '[PRIMARY]'."},
        {"ALTER TABLE [dbo].[T] WITH NOCHECK ADD  CONSTRAINT [PK_T] PRIMARY KEY  NONCLUSTERED",
         "Incorrect syntax near 'NONCLUSTERED'."},
        {"DELETE FROM Caixa /* WHERE Numero = '5'", "Missing end comment mark '*/'."},
        {"DELETE FROM Caixa /* a /* b */ WHERE Numero = '5'", "Missing end comment mark '*/'."},
        {"DELETE FROM Caixa WHERE Numero = '5",
         "Unclosed quotation mark after the character "
         "string '5'."},
        {"DELETE FROM Caixa WHERE Numero = N'5",
         "Unclosed quotation mark after the character "
         "string '5'."},
        {"DELETE FROM [Caixa WHERE Numero = 5",
         "Unclosed quotation mark after the character "
         "string 'Caixa WHERE Numero = 5'."},
        {"select \"A from T", "Unclosed quotation mark after the character string 'A from T'."},
        {"insert into T values ('a'N'b')", "Incorrect syntax near 'N'b''."},
        {"insert into T values (N'a'n'b')", "Incorrect syntax near 'n'b''."},
    };
    for (const auto &c : cases) {
        const rt::Error e = testing_support::errorOf([&] { (void)SqliteDialect::translate(c.in); });
        EXPECT_EQ(e.number(), ado::ErrCommandFailed) << c.in;
        // Exact equality, not contains, so any change to the message format is caught.
        EXPECT_EQ(e.description(), c.said) << c.in;
    }
    // What stands inside a literal, or is written in full, is no fault.
    for (const char *fine : {"select '(' as A from T With (NoLock)", "select 'a''b', N'c' 'd'",
                             "select /* a /* b */ c */ 1"}) {
        EXPECT_NO_THROW((void)SqliteDialect::translate(fine)) << fine;
    }
}

// Block comments nest on the server, not in SQLite, and what the bridge erases never joins
// the tokens around it into one.
TEST(SqliteDialect, NothingErasedJoinsWhatSurroundsIt)
{
    // Whatever is erased is replaced by one space. The nested comment here becomes a single space
    // between "1 " and " as", giving three spaces. Likewise "from[dbo].[T]" keeps "from" and "[T]"
    // apart.
    const std::pair<const char *, const char *> cases[] = {
        {"select 1 /* a /* b */ c */ as N", "select 1   as N"},
        {"select 'a'With(NoLock)'b'", "select 'a' 'b'"},
        {"select N'a' N'b'", "select 'a' 'b'"},
        {"select x from[dbo].[T]", "select x from [T]"},
        {"create table T (N numeric (18,0) identity (1,1)not null)",
         "create table T (N INTEGER PRIMARY KEY AUTOINCREMENT not null)"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(SqliteDialect::translate(in).sql, out) << in;
}

// An identity column becomes SQLite's row number: its type and the identity property change,
// and nothing else of the column. A constraint written before the property once went with it.
TEST(SqliteDialect, AnIdentityColumnKeepsEveryConstraintWhereverItStands)
{
    // In each case the type becomes INTEGER, and IDENTITY (with its seed and step) is replaced
    // where it stands by PRIMARY KEY AUTOINCREMENT. CHECK, DEFAULT, UNIQUE, COLLATE and NOT NULL
    // stay in place on either side.
    const std::pair<const char *, const char *> cases[] = {
        {"create table T (Numero int CHECK (Numero <> 'x') IDENTITY(1,1), A int)",
         "create table T (Numero INTEGER CHECK (Numero <> 'x') PRIMARY KEY AUTOINCREMENT, A int)"},
        {"create table T (N int NOT NULL IDENTITY (1,1) CHECK (N < 3))",
         "create table T (N INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT CHECK (N < 3))"},
        {"create table T (N int CONSTRAINT CK_T CHECK (N < 3) DEFAULT 0 UNIQUE IDENTITY)",
         "create table T (N INTEGER CONSTRAINT CK_T CHECK (N < 3) DEFAULT 0 UNIQUE PRIMARY KEY "
         "AUTOINCREMENT)"},
        {"create table T (N bigint COLLATE Latin1_General_CI_AS IDENTITY(1,1) NOT NULL)",
         "create table T (N INTEGER COLLATE Latin1_General_CI_AS PRIMARY KEY AUTOINCREMENT NOT "
         "NULL)"},
        {"create table T (N numeric (18,0) IDENTITY(1,1) NOT FOR REPLICATION CHECK (N > 0))",
         "create table T (N INTEGER PRIMARY KEY AUTOINCREMENT CHECK (N > 0))"},
        // A key of the column's own is the one key.
        {"create table T (N int IDENTITY(1,1) PRIMARY KEY CLUSTERED, A int)",
         "create table T (N INTEGER PRIMARY KEY AUTOINCREMENT , A int)"},
        {"create table T (N int CONSTRAINT PK_T PRIMARY KEY IDENTITY(1,1))",
         "create table T (N INTEGER CONSTRAINT PK_T PRIMARY KEY AUTOINCREMENT)"},
        {"create table T (N int CHECK (N > 0)IDENTITY(1,1)CHECK (N < 9), A int)",
         "create table T (N INTEGER CHECK (N > 0)PRIMARY KEY AUTOINCREMENT CHECK (N < 9), A int)"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(SqliteDialect::translate(in).sql, out) << in;
}

// Names pasted into statements: plain only within the server's rules and 128 characters,
// read by a scan that any length of text leaves bounded.
TEST(SqlTokenizer, PlainNamesEndAtTheirLimit)
{
    using ado::SqlTokenizer;
    // 128 characters is the longest plain name accepted, and one more is refused.
    const QString longest(128, 'a');
    EXPECT_TRUE(SqlTokenizer::isIdentifier(longest));
    EXPECT_FALSE(SqlTokenizer::isIdentifier(longest + "a"));
    // Four million characters must be refused as well, showing that the scan's limit holds on long
    // input.
    EXPECT_FALSE(SqlTokenizer::isIdentifier(QString(4'000'000, 'a')));
    for (const char *plain : {"a", "_1", "Ficheiros_Enviar2"})
        EXPECT_TRUE(SqlTokenizer::isIdentifier(QString(plain))) << plain;
    // Empty text, a leading digit, a space, $, a newline, ; and brackets are all rejected when no
    // extra characters are allowed.
    for (const char *other : {"", "1a", "a b", "a$", "a\n", "a;", "[a]"})
        EXPECT_FALSE(SqlTokenizer::isIdentifier(QString(other))) << other;
    // Letters outside ASCII do not make a plain name.
    EXPECT_FALSE(SqlTokenizer::isIdentifier(QString::fromUtf8("Ação")));
    // The second argument lists extra characters allowed after the first one. They are still
    // refused at the start, so "#a" fails.
    EXPECT_TRUE(SqlTokenizer::isIdentifier(u"a#@$", u"#@$"));
    EXPECT_FALSE(SqlTokenizer::isIdentifier(u"#a", u"#@$"));
}
