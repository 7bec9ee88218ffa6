/*
 * Tests the helpers that turn a provider-style connection text into a backend choice. freeTdsText
 * builds a FreeTDS ODBC text with every value in braces, and parse and value read a text back into
 * key/value pairs. target picks one of three backends: an embedded SQLite file, an ODBC text, or a
 * backend added under a prefix in BackendRegistry. workstationName is read through the settings
 * installed by rt::ScopedSettings, so the workstation test installs in-memory settings before
 * calling target. The refusal tests expect rt::Error, with ado::ErrUnspecified and a description
 * where checked.
 */
#include "platform/ado/ConnectionText.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/BackendRegistry.h"
#include "support/TestDoubles.h"

#include <QSysInfo>

#include <gtest/gtest.h>

using ado::ConnectionTarget;
using ado::ConnectionText;

// The three server forms: a bare host gets port 1433, "host,port" is split into SERVER and PORT,
// and "host\instance" keeps the backslash in SERVER and gets no PORT. Integrated security replaces
// UID with Trusted_Connection=Yes.
TEST(ConnectionText, FreeTdsTextForEachServerForm)
{
    struct Case
    {
        const char *server;
        bool integrated;
        const char *expected;
    };
    const Case cases[] = {
        {"db1", false,
         "DRIVER={FreeTDS};SERVER={db1};PORT={1433};DATABASE={Parlow};UID={sa};"
         "TDS_Version=7.4;ClientCharset=UTF-8"},
        {"db1,1500", false,
         "DRIVER={FreeTDS};SERVER={db1};PORT={1500};DATABASE={Parlow};UID={sa};"
         "TDS_Version=7.4;ClientCharset=UTF-8"},
        {"db1\\SQLEXPRESS", false,
         "DRIVER={FreeTDS};SERVER={db1\\SQLEXPRESS};DATABASE={Parlow};UID={sa};"
         "TDS_Version=7.4;ClientCharset=UTF-8"},
        {"db1", true,
         "DRIVER={FreeTDS};SERVER={db1};PORT={1433};DATABASE={Parlow};Trusted_Connection=Yes;"
         "TDS_Version=7.4;ClientCharset=UTF-8"},
    };
    // Streaming the server into the failure message shows which case failed, since all cases share
    // one assertion line.
    for (const auto &c : cases) {
        EXPECT_EQ(ConnectionText::freeTdsText(c.server, "Parlow", "sa", c.integrated), c.expected)
            << c.server;
    }
}

TEST(ConnectionText, ValuesCannotAddAttributes)
{
    // Each value carries ';', '=' or '}'. Inside braces a '}' is doubled, so "u}" becomes {u}}}
    // and "db}x;PWD=1" becomes {db}}x;PWD=1}. A ';' inside braces does not end the value.
    const QString text = ConnectionText::freeTdsText("h;UID=sa", "db}x;PWD=1", "u}", false);
    EXPECT_EQ(text,
              "DRIVER={FreeTDS};SERVER={h;UID=sa};PORT={1433};DATABASE={db}}x;PWD=1};"
              "UID={u}}};TDS_Version=7.4;ClientCharset=UTF-8");
    // Reading it back gives each value whole.
    const auto pairs = ConnectionText::parse(text);
    EXPECT_EQ(ConnectionText::value(pairs, "SERVER"), "h;UID=sa");
    EXPECT_EQ(ConnectionText::value(pairs, "DATABASE"), "db}x;PWD=1");
    EXPECT_EQ(ConnectionText::value(pairs, "UID"), "u}");
    // No PWD pair exists, so value gives an empty text; the PWD=1 stayed inside DATABASE. The next
    // check also shows that keys match regardless of case.
    EXPECT_EQ(ConnectionText::value(pairs, "PWD"), "");
    // A key given again (Open's user name) takes the later value.
    EXPECT_EQ(ConnectionText::value(ConnectionText::parse("User ID=a;x=1;User ID=b"), "user id"),
              "b");
}

// Data Source "Probe:x" matches the registered prefix "probe:" regardless of case, and what
// follows the prefix becomes sourceName. The factory's empty pointer is never used here, since
// only the choice is checked.
TEST(ConnectionText, ARegisteredPrefixChoosesItsBackendAndOnlyWhileRegistered)
{
    const QString text = "Provider=SQLOLEDB.1;User ID=sa;Initial Catalog=Parlow;"
                         "Data Source=Probe:x";
    // Unregistered, the prefix is part of an ordinary server name.
    EXPECT_EQ(ConnectionText::target(text, "/opt/dravik").kind, ConnectionTarget::Kind::Odbc);
    // Registration is global, so it is removed right after the one target call and before the
    // assertions, keeping it from reaching other tests.
    ado::BackendRegistry::add("probe:", [] { return std::unique_ptr<ado::Backend>(); });
    const ConnectionTarget t = ConnectionText::target(text, "/opt/dravik");
    ado::BackendRegistry::remove("probe:");
    EXPECT_EQ(t.kind, ConnectionTarget::Kind::Registered);
    EXPECT_EQ(t.registeredPrefix, "probe:");
    EXPECT_EQ(t.sourceName, "x");
    // After remove, the same text falls back to ODBC and make finds no factory for the prefix.
    EXPECT_EQ(ConnectionText::target(text, "/opt/dravik").kind, ConnectionTarget::Kind::Odbc);
    EXPECT_EQ(ado::BackendRegistry::make("probe:"), nullptr);
}

// head ends at "Data Source=", so each call appends only the server part.
TEST(ConnectionText, TargetChoosesTheBackend)
{
    const QString head = "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;"
                         "Initial Catalog=Parlow;Data Source=";
    // An empty path after "sqlite:" puts <Initial Catalog>.sqlite in the program folder, while
    // "sqlite:data" uses that subfolder, giving /opt/dravik/data/Parlow.sqlite.
    ConnectionTarget t = ConnectionText::target(head + "sqlite:", "/opt/dravik");
    EXPECT_EQ(t.kind, ConnectionTarget::Kind::Sqlite);
    EXPECT_EQ(t.sqliteFile, "/opt/dravik/Parlow.sqlite");
    t = ConnectionText::target(head + "sqlite:data", "/opt/dravik");
    EXPECT_EQ(t.sqliteFile, "/opt/dravik/data/Parlow.sqlite");
    // A SQL Server source becomes a FreeTDS text that includes the workstation name. The login
    // comes from User ID, and odbcTakesPassword is set since no integrated security is asked for.
    t = ConnectionText::target(head + "srv,1444", "/opt/dravik");
    EXPECT_EQ(t.kind, ConnectionTarget::Kind::Odbc);
    EXPECT_TRUE(t.odbcTakesPassword);
    EXPECT_EQ(t.odbcText,
              ConnectionText::freeTdsText("srv,1444", "Parlow", "sa", false,
                                          ConnectionText::workstationName()));
    EXPECT_EQ(t.login, "sa");
    // A text that is already an ODBC driver text is passed on unchanged.
    t = ConnectionText::target("Driver={SQLite3};Database=/tmp/a.db", "/opt/dravik");
    EXPECT_EQ(t.kind, ConnectionTarget::Kind::Odbc);
    EXPECT_EQ(t.odbcText, "Driver={SQLite3};Database=/tmp/a.db");
}

TEST(ConnectionText, TheServerLearnsThisWorkstationsName)
{
    // Settings are swapped for an in-memory store for this scope only, so values written here do
    // not reach the real configuration.
    testing_support::MemorySettings settings;
    rt::ScopedSettings scope(&settings);
    const QString head = "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;"
                         "Initial Catalog=Parlow;Data Source=srv";
    // Without a configured name, the host name.
    settings.setValue("Dravik", "MachineName", "Name", "  ");
    // A name made only of blanks counts as unset, so the host name is used.
    EXPECT_EQ(ConnectionText::workstationName(), QSysInfo::machineHostName());
    EXPECT_TRUE(ConnectionText::target(head, "/opt/dravik")
                    .odbcText.contains(";WSID={" + QSysInfo::machineHostName() + "};"));
    // A configured one, blanks around it removed, braced like every value.
    settings.setValue("Dravik", "MachineName", "Name", " Posto};7 ");
    // Surrounding blanks are trimmed. In the text below, the '}' is then doubled inside the WSID
    // braces, giving WSID={Posto}};7}.
    EXPECT_EQ(ConnectionText::workstationName(), "Posto};7");
    // WSID sits after UID and before the TDS options.
    EXPECT_EQ(ConnectionText::target(head, "/opt/dravik").odbcText,
              "DRIVER={FreeTDS};SERVER={srv};PORT={1433};DATABASE={Parlow};UID={sa};"
              "WSID={Posto}};7};TDS_Version=7.4;ClientCharset=UTF-8");
}

// The embedded database's name becomes a file name: ASCII letters, digits, "_", "-", "." and
// blanks, never a leading "." or "-", never ".."; at any length.
TEST(ConnectionText, EmbeddedDatabaseNamesAreReadCharacterByCharacter)
{
    // The catalog comes last, so each name under test is the whole Initial Catalog value.
    const QString head = "Provider=SQLOLEDB.1;User ID=sa;Data Source=sqlite:;Initial Catalog=";
    // A million-character name shows there is no length limit. With a trailing '/' it must still
    // be refused, so the check reaches the last character.
    const QString huge(1'000'000, 'a');
    for (const QString &fine : {QString("Parlow 2.x-1"), QString("_a"), QString("9"), huge})
        EXPECT_EQ(ConnectionText::target(head + fine, "/opt/dravik").sqliteFile,
                  "/opt/dravik/" + fine + ".sqlite")
            << fine.left(20).toStdString();
    // Refused: a leading '.' or '-', '..' anywhere, non-ASCII letters, a tab, a backspace, and a
    // path separator.
    for (const QString &bad :
         {QString(".a"), QString("-a"), QString("a..b"), QString::fromUtf8("Ação"),
          QString("a	b"), QString("a\b"), huge + "/"}) {
        EXPECT_THROW((void)ConnectionText::target(head + bad, "/opt/dravik"), rt::Error)
            << bad.left(20).toStdString();
    }
}

// Catalogs that climb out of or into folders, an empty catalog, and an empty Data Source each
// raise ErrUnspecified with a non-empty description.
TEST(ConnectionText, RefusesNoServerAndUnsafeDatabaseNames)
{
    const QString head = "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;";
    for (const char *bad :
         {"Initial Catalog=../../etc/passwd;Data Source=sqlite:",
          "Initial Catalog=a/b;Data Source=sqlite:", "Initial Catalog=;Data Source=sqlite:",
          "Initial Catalog=Parlow;Data Source="}) {
        try {
            (void)ConnectionText::target(head + bad, "/opt/dravik");
            // Reached only if target did not throw.
            ADD_FAILURE() << bad;
        } catch (const rt::Error &e) {
            EXPECT_EQ(e.number(), ado::ErrUnspecified) << bad;
            EXPECT_FALSE(e.description().isEmpty());
        }
    }
}
