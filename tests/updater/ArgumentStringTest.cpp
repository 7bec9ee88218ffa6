/*
 * Tests how the updater reads its hand-over string, and its download list. SplitFields is checked
 * against a table of texts. ReadArguments is checked on seven-field strings built by the fixture,
 * on strings it must refuse, and on the string UpdaterCommandLine writes, so writer and reader
 * stay in step. cDownloadCOL is checked for lookup, readiness, keys and removal, with positions
 * counted from 1 and 0 meaning not found.
 */
#include "client/core/UpdaterHandOver.h"
#include "runtime/RtError.h"
#include "updater/core/MainMod.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace rastel;
using namespace dravik;

namespace {

QStringList split(const QString &text, const QString &delimiter)
{
    // The stale "old" entry lets each expectation also prove that SplitFields replaces the list
    // instead of appending to it.
    QStringList fields {QStringLiteral("old")};
    EXPECT_TRUE(SplitFields(text, delimiter, fields));
    return fields;
}

QStringList names(const cDownloadCOL &list)
{
    QStringList out;
    for (const auto &item : list)
        out.append(item->FileName());
    return out;
}

} // namespace

TEST(SplitFields, FieldsAreCutAtEachDelimiterAndTrimmedOfBlanks)
{
    struct Case
    {
        QString text;
        QString delimiter;
        QStringList fields;
    };
    // The fifth case shows that only spaces are trimmed, since the tabs around x stay. Splitting
    // "aaa" on "aa" takes the first two letters, which leaves "" and "a". An empty text still
    // gives one empty field.
    const QList<Case> cases = {
        {"a<@><@>b", "<@>", {"a", "", "b"}},
        {"a<@>", "<@>", {"a", ""}},
        {"", "<@>", {""}},
        {"  sem delimitador  ", "<@>", {"sem delimitador"}},
        {" 1 <@>\tx\t<@> y ", "<@>", {"1", "\tx\t", "y"}},
        // Occurrences are taken from the left without overlap.
        {"a<@>@>b", "<@>", {"a", "@>b"}},
        {"x<<@>>y", "<@>", {"x<", ">y"}},
        {"aaa", "aa", {"", "a"}},
        // Exact, letter case included.
        {"A<#>b", "<#>", {"A", "b"}},
        {"aXb", "x", {"aXb"}},
        {"3.0.0.45", ".", {"3", "0", "0", "45"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(split(c.text, c.delimiter), c.fields) << c.text.toStdString();
}

class ReadArgumentsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString line(const QString &mode, const QString &packages) const
    {
        // The fields in order are mode, caption, program name, install folder, installed version,
        // empty restart parameters and packages. The folder is the fixture's temporary one, so it
        // exists.
        return mode + "<@>Dravikactualiza<@>Dravik<@>" + dir.path() + "<@>3.0.0.45<@><@>"
            + packages;
    }
    QTemporaryDir dir;
};

TEST_F(ReadArgumentsTest, SevenFieldsByHand)
{
    // Mode "0" is not automatic, yet VerificarNoArranque is still true; the list is not ready
    // because each item starts at 0.
    const auto v = ReadArguments(line("0", "Prog.zip<#>Zobrint.zip"));
    ASSERT_TRUE(v);
    EXPECT_FALSE(v->ModoAutomatico);
    EXPECT_TRUE(v->VerificarNoArranque);
    EXPECT_FALSE(v->DownloadAutomatico);
    EXPECT_FALSE(v->InstalacaoAutomatica);
    EXPECT_EQ(v->CaptionPrograma, "Dravikactualiza");
    EXPECT_EQ(v->NomePrograma, "Dravik");
    EXPECT_EQ(v->PastaInstalacao, QDir::cleanPath(dir.path()));
    EXPECT_EQ(v->VersaoInstalada, "3.0.0.45");
    EXPECT_EQ(v->ParametrosArranque, "");
    EXPECT_EQ(v->Pacotes, "Prog.zip<#>Zobrint.zip");
    EXPECT_EQ(names(v->ListaDownloads), QStringList({"Prog.zip", "Zobrint.zip"}));
    EXPECT_FALSE(v->ListaDownloads.Pronto());
}

TEST_F(ReadArgumentsTest, OnlyAnExactOneIsAutomatic)
{
    // Only "1" counts after trimming, so " 1 " passes while "01" and "2" do not; the one flag sets
    // all three automatic fields.
    const QList<std::pair<QString, bool>> modes = {{"1", true},    {" 1 ", true}, {"01", false},
                                                   {"yes", false}, {"", false},   {"2", false}};
    for (const auto &[mode, automatic] : modes) {
        const auto v = ReadArguments(line(mode, "A.zip"));
        ASSERT_TRUE(v) << mode.toStdString();
        EXPECT_EQ(v->ModoAutomatico, automatic) << mode.toStdString();
        EXPECT_EQ(v->DownloadAutomatico, automatic);
        EXPECT_EQ(v->InstalacaoAutomatica, automatic);
        EXPECT_TRUE(v->VerificarNoArranque);
    }
}

TEST_F(ReadArgumentsTest, RestartParametersAndFieldsPastTheSeventh)
{
    // Blanks around the restart parameters are trimmed, and the eighth field is ignored.
    const auto v =
        ReadArguments("1<@>C<@>Dravik<@>" + dir.path() + "<@>1.2<@> ftp.x:2121 <@>A.zip<@>extra");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->ParametrosArranque, "ftp.x:2121");
    EXPECT_EQ(names(v->ListaDownloads), QStringList {"A.zip"});
}

TEST_F(ReadArgumentsTest, EmptyPackageNamesAreLeftOut)
{
    // Empty and blank package names are dropped rather than refusing the string.
    const auto v = ReadArguments(line("1", "A.zip<#><#>B.zip<#> "));
    ASSERT_TRUE(v);
    EXPECT_EQ(names(v->ListaDownloads), QStringList({"A.zip", "B.zip"}));
}

TEST_F(ReadArgumentsTest, UnusableStringsEndTheUpdaterSilently)
{
    const QString folder = dir.path();
    // Each string must give an empty result; a throw would fail the test as an uncaught exception.
    // One entry has a NUL character inside the program name.
    const QStringList refused = {
        // Too few fields: three, and four (no installed version).
        "1<@>Dravikactualiza<@>Dravik",
        "1<@>Dravikactualiza<@>Dravik<@>" + folder,
        "",
        // No package to fetch.
        "1<@>C<@>Dravik<@>" + folder + "<@>3.0.0.45",
        "1<@>C<@>Dravik<@>" + folder + "<@>3.0.0.45<@>",
        "1<@>C<@>Dravik<@>" + folder + "<@>3.0.0.45<@><@><#>",
        // Names that would leave the folder.
        "1<@>C<@>../Dravik<@>" + folder + "<@>3.0.0.45<@><@>A.zip",
        "1<@>C<@>..<@>" + folder + "<@>3.0.0.45<@><@>A.zip",
        "1<@>C<@>.<@>" + folder + "<@>3.0.0.45<@><@>A.zip",
        "1<@>C<@>a\\b<@>" + folder + "<@>3.0.0.45<@><@>A.zip",
        "1<@>C<@><@>" + folder + "<@>3.0.0.45<@><@>A.zip",
        "1<@>C<@>Dravik<@>" + folder + "<@>3.0.0.45<@><@>A.zip<#>../../etc/x.zip",
        "1<@>C<@>Dravik<@>" + folder + "<@>3.0.0.45<@><@>A.zip<#>sub\\B.zip",
        "1<@>C<@>Dravik<@>" + folder + "<@>3.0.0.45<@><@>..",
        QStringLiteral("1<@>C<@>Dra") + QChar(0) + "vik<@>" + folder + "<@>3.0.0.45<@><@>A.zip",
        // Names that joined to a folder would read as resource paths.
        "1<@>C<@>:Dravik<@>" + folder + "<@>3.0.0.45<@><@>A.zip",
        "1<@>C<@>Dravik<@>" + folder + "<@>3.0.0.45<@><@>A.zip<#>:B.zip",
        // Folders that are not existing absolute ones.
        "1<@>C<@>Dravik<@>relativa<@>3.0.0.45<@><@>A.zip",
        "1<@>C<@>Dravik<@>" + folder + "/nao-existe<@>3.0.0.45<@><@>A.zip",
        "1<@>C<@>Dravik<@><@>3.0.0.45<@><@>A.zip",
        // A folder not written as the program writes it: blanks around it name another folder,
        // and a "<@>" in its name left its parent with a trailing separator.
        "1<@>C<@>Dravik<@> " + folder + "<@>3.0.0.45<@><@>A.zip",
        "1<@>C<@>Dravik<@>" + folder + "/<@>x<@>3.0.0.45<@><@>A.zip",
    };
    for (const QString &text : refused)
        EXPECT_FALSE(ReadArguments(text)) << text.toStdString();
}

// A folder whose name ends in a blank is that folder, not the one without the blank.
TEST_F(ReadArgumentsTest, TheFolderIsTakenAsWritten)
{
    // Both folders exist, so a reader that trimmed the trailing blank would still find a folder;
    // only the equality check catches it.
    ASSERT_TRUE(QDir(dir.path()).mkdir("site"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("site "));
    const auto v = ReadArguments(UpdaterCommandLine(dir.filePath("site "), 3, 0, 45));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->PastaInstalacao, dir.filePath("site "));
}

// The string the client writes is the one the updater reads.
TEST_F(ReadArgumentsTest, TheClientsHandOverReadsBackIntoTheSameFields)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("Pasta com espaços"));
    const QString folder = dir.filePath("Pasta com espaços");
    const auto v = ReadArguments(UpdaterCommandLine(folder + "/", 3, 0, 45));
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->ModoAutomatico);
    EXPECT_EQ(v->CaptionPrograma, "Dravikactualiza");
    EXPECT_EQ(v->NomePrograma, "Dravik");
    EXPECT_EQ(v->PastaInstalacao, QDir::cleanPath(folder));
    EXPECT_EQ(v->VersaoInstalada, "3.0.0.45");
    EXPECT_EQ(v->ParametrosArranque, "");
    EXPECT_EQ(names(v->ListaDownloads), QStringList({"Dravik.zip", "Zobrint.zip"}));
}

TEST(DownloadList, EmptyListIsReadyAndFindsNothing)
{
    cDownloadCOL list;
    // Find returns 0 for a name it does not find, since positions start at 1.
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(list.Pronto());
    EXPECT_EQ(list.Find("Dravik.zip"), 0);
}

TEST(DownloadList, FindIgnoresCaseButNotBlanksAndTakesTheFirst)
{
    cDownloadCOL list;
    list.Add("Dravik.zip", 0);
    list.Add("Zobrint.zip", 0);
    list.Add("dravik.ZIP", 0);
    // The first match wins, so "DRAVIK.ZIP" finds position 1, not 3; a leading blank or an empty
    // name finds nothing.
    EXPECT_EQ(list.Find("DRAVIK.ZIP"), 1);
    EXPECT_EQ(list.Find("zobrint.zip"), 2);
    EXPECT_EQ(list.Find(" Dravik.zip"), 0);
    EXPECT_EQ(list.Find(""), 0);
}

TEST(DownloadList, ItemsAreSharedAndAnyNonZeroReadyCounts)
{
    cDownloadCOL list;
    // Add returns the item itself, so setReady through Item(1) is seen through first, and the
    // other way round.
    const auto first = list.Add("A.zip", 0);
    list.Add("B.zip", 2);
    // Pronto needs every item to be non-zero; 2 and -1 both count as ready.
    EXPECT_FALSE(list.Pronto());
    list.Item(1)->setReady(-1);
    EXPECT_TRUE(list.Pronto());
    EXPECT_EQ(first->Ready(), -1);
    first->setReady(0);
    EXPECT_FALSE(list.Pronto());
}

TEST(DownloadList, KeysPositionsAndRemoval)
{
    cDownloadCOL list;
    list.Add("A.zip", 0, "a");
    list.Add("B.zip", 0);
    list.Add("C.zip", 0, "c");
    // Keys match whatever their case, so "C" clashes with "c"; the clashing Add throws and adds
    // nothing, and the count stays 3.
    EXPECT_EQ(list.Item("A")->FileName(), "A.zip");
    EXPECT_THROW(list.Add("D.zip", 0, "C"), rt::Error);
    EXPECT_EQ(list.Count(), 3);
    // Only positions 1 to Count are valid.
    for (const int bad : {0, 4, -1})
        EXPECT_THROW(list.Item(bad), rt::Error) << bad;
    // B.zip was added without a key, so "b" finds nothing.
    EXPECT_THROW(list.Item("b"), rt::Error);
    list.Remove("a");
    EXPECT_EQ(names(list), QStringList({"B.zip", "C.zip"}));
    // After "a" goes, positions shift and C.zip is at 2.
    list.Remove(2);
    EXPECT_EQ(names(list), QStringList {"B.zip"});
    EXPECT_THROW(list.Remove(2), rt::Error);
    // A removed key may be given again.
    list.Add("C2.zip", 0, "c");
    EXPECT_EQ(list.Item("C")->FileName(), "C2.zip");
}
