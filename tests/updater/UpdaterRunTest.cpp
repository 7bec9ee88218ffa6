#include "updater/core/UpdaterRun.h"
#include "UpdaterTestSupport.h"
#include "support/TestDoubles.h"
#include "support/files/TestFiles.h"
#include "support/ftpserver/FtpTestServer.h"
#include "support/process/RecordingProgram.h"
#include "updater/core/PasswordMask.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using namespace rastel;
using namespace testing_support;

namespace {

// The labels and balloons join the announcement to its prompt with two of these, so the expected
// texts below are built from it.
const QString kCr = QStringLiteral("\r");
const QString kAnnouncement = QStringLiteral(
    "Existe uma actualização programa (DRAVIK) de 07-12-2006 10:30 com a versão 3.0.0.46");
const QString kDownloaded = QStringLiteral("Download terminado para o programa (DRAVIK)");

// The lines of the server's replies ("226 - text") whose code starts with codeStart.
qsizetype replyLines(const QStringList &lines, const QString &codeStart)
{
    // A line counts only when " - " sits at index 3, right after a three-character code. So "226 -
    // text" matches both "226" and "2", but a line that merely begins with those digits does not.
    return std::count_if(lines.begin(), lines.end(), [&](const QString &line) {
        return line.startsWith(codeStart) && line.indexOf(QLatin1String(" - ")) == 3;
    });
}

// The program that the update brings, started by the install.
QByteArray newProgram()
{
    // SetUp and the refusal loops put these bytes into Dravik.zip. A later match with the install
    // folder's Dravik is how a test knows the install happened.
    return recordingScript("novo programa");
}

// The server and the key are static and outlive each test. Tests keep apart through the per-test
// folder, not through a fresh server.
class UpdaterRunTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server = std::make_unique<FtpTestServer>();
        key = std::make_unique<SigningKey>();
    }
    static void TearDownTestSuite()
    {
        server.reset();
        key.reset();
    }

    // Any failure here stops the test before it runs, so every test can rely on a running server,
    // a valid key and a published list.
    void SetUp() override
    {
        ASSERT_TRUE(server->isRunning()) << server->errorText().toStdString();
        ASSERT_TRUE(install.isValid() && key->valid());
        // The static counter gives downloads1, downloads2 and so on across the suite. No test then
        // sees another test's files on the shared server.
        static int n = 0;
        folder = QStringLiteral("downloads%1").arg(++n);
        ASSERT_TRUE(QDir(server->rootPath()).mkpath(folder));
        settings = accountOf(*server);
        // The run is given the folder as a server path rooted at "/".
        settings.PastaDownloads = u'/' + folder;
        settings.PublicKey = key->publicKeyPem();
        // This is the install folder's Dravik from before any update. Tests compare against it, or
        // against newProgram(), to tell whether an install took place.
        const RecordingProgram old(install.filePath("Dravik"));
        // Dravik.zip carries the new program and a 40000-byte patterned file.
        // AutomaticRunsToTheEndOnItsOwn checks that both arrive unchanged.
        ASSERT_TRUE(writePackage(onServer("Dravik.zip"),
                                 {{"Dravik", newProgram()}, {"leia.txt", patterned(40000)}}));
        // The tool in Zobrint.zip is built around marca.txt in the install folder. That file
        // existing afterwards is the sign that the tool ran.
        ASSERT_TRUE(writePackage(onServer("Zobrint.zip"),
                                 {{"zobrint", toolScript(install.filePath("marca.txt"))}}));
        publish("3.0.0.46");
        // The timings are short so runs end quickly. Refusal tests shorten them further before
        // calling start.
        timings.endPauseMs = 300;
        timings.closePauseMs = 20;
        timings.installEndDelaySeconds = 0;
        timings.balloonWaitMs = 300;
    }

    // The program that an install started ends before its folder goes.
    void TearDown() override
    {
        // The run is destroyed first. After that, if the install balloon appeared, the new Dravik
        // must have recorded the arguments it was started with.
        run.reset();
        if (balloonShown("Instalação em curso a aplicação (Dravik)")) {
            EXPECT_TRUE(RecordingProgram::argumentsOf(install.filePath("Dravik")));
        }
    }

    // A file name inside this test's folder, mapped to its path on the server.
    QString onServer(const QString &name) const { return server->pathOf(folder + u'/' + name); }
    // The signed list of that version with the packages now on the server.
    void publish(const QString &version,
                 const QStringList &packages = {"Dravik.zip", "Zobrint.zip"})
    {
        // The list records the packages as they are on the server at this moment. It must
        // therefore come after the packages are written, and any later change to a package makes
        // it disagree with the list.
        ASSERT_TRUE(key->publishList(
            server->pathOf(folder),
            {{"Dravik", version, listedPackages(server->pathOf(folder), packages)}}));
    }

    // A run of the updater as the program makes it, with the label's texts recorded.
    void start(const QString &mode)
    {
        // Fields are joined by "<@>" and packages by "<#>". The mode comes first: "1" is the
        // automatic run and "0" the run by hand. The packages sit in positions 1 and 2 of
        // ListaDownloads, Dravik.zip first.
        values = ReadArguments(mode + "<@>Dravikactualiza<@>Dravik<@>" + install.path()
                               + "<@>3.0.0.45<@><@>Dravik.zip<#>Zobrint.zip");
        ASSERT_TRUE(values);
        // settings and timings are handed over here, so tests change them before start and not
        // after.
        run = std::make_unique<UpdaterRun>(*values, settings, balloon, QList<QIcon>(), timings);
        QObject::connect(run.get(), &UpdaterRun::ended, [this] { ++ended; });
        // Only non-empty texts that differ from the last recorded one are kept. labels is
        // therefore the sequence of distinct texts the user saw.
        QObject::connect(run.get(), &UpdaterRun::changed, [this] {
            const QString &label = run->state().lblInfo;
            if (!label.isEmpty() && (labels.isEmpty() || labels.last() != label))
                labels.append(label);
        });
        // The work goes on in the background after this call, which is why every test waits with
        // waitUntil or settleWorker.
        run->Form_Load();
    }

    bool balloonShown(const QString &text) const { return balloon.texts().contains(text); }
    // The position counts from 1, following the package order given in start.
    bool ready(int position) const { return values->ListaDownloads.Item(position)->Ready() != 0; }
    // The sum of both packages on the server. TotalKB is expected to be this divided by 1024 and
    // rounded.
    qint64 serverBytes() const
    {
        return QFileInfo(onServer("Dravik.zip")).size() + QFileInfo(onServer("Zobrint.zip")).size();
    }

    static std::unique_ptr<FtpTestServer> server;
    static std::unique_ptr<SigningKey> key;
    QString folder;
    QTemporaryDir install;
    UpdaterSettings settings;
    UpdaterRun::Timings timings;
    RecordingBalloon balloon;
    RecordingNotifier notifier;
    rt::ScopedNotifier scopedNotifier {&notifier};
    std::optional<ProgramValues> values;
    std::unique_ptr<UpdaterRun> run;
    QStringList labels;
    int ended = 0;
};

std::unique_ptr<FtpTestServer> UpdaterRunTest::server;
std::unique_ptr<SigningKey> UpdaterRunTest::key;

} // namespace

// Publishing the installed version means no update. The run shows one information balloon (icon 1,
// 5000 ms) and ends by itself.
TEST_F(UpdaterRunTest, TheSameVersionSaysSoAndEnds)
{
    publish("3.0.0.45");
    start("1");
    EXPECT_EQ(balloon.Text(), "Rastel - Actualizações");
    EXPECT_TRUE(balloon.shown);
    ASSERT_TRUE(waitUntil([&] { return ended > 0; }));
    ASSERT_EQ(balloon.balloons.size(), 1);
    EXPECT_EQ(balloon.balloons[0].text, "Não há nenhuma actualização!");
    EXPECT_EQ(balloon.balloons[0].title, "TEVRA");
    EXPECT_EQ(balloon.balloons[0].iconType, 1);
    EXPECT_EQ(balloon.balloons[0].timeoutMs, 5000);
    EXPECT_EQ(labels.mid(0, 2),
              QStringList({"Ligado à TEVRA....", "Verificando Actualizações ..."}));
    EXPECT_FALSE(balloon.shown);
    EXPECT_EQ(ended, 1);
    // The server's replies are kept, and the update list went with the check.
    EXPECT_GE(replyLines(run->List1(), "226"), 1);
    // The update list is fetched into the download folder, yet the folder is empty once the run
    // ends.
    EXPECT_TRUE(QDir(run->downloadFolder()).isEmpty());
    EXPECT_TRUE(notifier.log.contains("Rastel terminado."));
}

TEST_F(UpdaterRunTest, ByHandEachStageWaitsForAClick)
{
    // By hand, the run stops at stage 1 after the check and shows only the download frame.
    start("0");
    ASSERT_TRUE(waitUntil([&] { return run->Etapa() == 1; }));
    EXPECT_EQ(run->state().lblInfo,
              kAnnouncement + kCr + kCr + "Clique em Download para iniciar o mesmo.");
    ASSERT_EQ(balloon.balloons.size(), 1);
    EXPECT_EQ(balloon.balloons[0].text,
              kAnnouncement + kCr + kCr + "Clique aqui para iniciar o download.");
    EXPECT_EQ(balloon.balloons[0].timeoutMs, 5000);
    EXPECT_TRUE(run->state().fraDownload);
    EXPECT_FALSE(run->state().fraVerifica);
    EXPECT_FALSE(run->state().fraInstalar);
    EXPECT_TRUE(run->List1().isEmpty());
    // The total comes from the listed sizes before any download. For example, 1000 + 1560 bytes is
    // 2560 / 1024 = 2.5, which gives 2.
    EXPECT_EQ(run->TotalKB(), qRound(serverBytes() / 1024.0));
    EXPECT_EQ(run->state().pgBarMax, run->TotalKB());

    // Nothing moves without the user, not even the timer.
    run->Timer1_Timer();
    // The background worker is allowed to finish first, so "nothing is ready" below cannot simply
    // mean "not yet".
    ASSERT_TRUE(settleWorker(*run));
    EXPECT_FALSE(ready(1) || ready(2));
    EXPECT_FALSE(run->EmDownload());

    // At stage 1 a click on the balloon does what the Download button does.
    balloon.clickBalloon();
    ASSERT_TRUE(waitUntil([&] { return ready(1) && ready(2); }));
    EXPECT_TRUE(run->EmDownload());
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const QString &l) {
        return l.startsWith("Download em Curso!\r\rFaltam ") && l.endsWith(" KB");
    }));

    // With both packages ready, a tick moves the run to stage 2 and hides Cancel.
    run->Timer1_Timer();
    EXPECT_EQ(run->Etapa(), 2);
    EXPECT_TRUE(run->state().fraInstalar);
    EXPECT_FALSE(run->state().fraDownload);
    EXPECT_FALSE(run->state().cmdCancelar);
    EXPECT_EQ(run->state().lblInfo,
              kDownloaded + kCr + kCr
                  + "Clique em Instalar para efectuar instalação da actualização!");
    EXPECT_EQ(balloon.Text(), "Rastel - Sistema de Actualizações.");
    // The balloon for stage 2 comes on the next tick, not with the stage change, and it stays
    // 10000 ms.
    run->Timer1_Timer();
    ASSERT_EQ(balloon.balloons.size(), 2);
    EXPECT_EQ(balloon.balloons[1].text,
              kDownloaded + kCr + kCr + "Clique aqui para efectuar a instalação da actualização!");
    EXPECT_EQ(balloon.balloons[1].timeoutMs, 10000);

    // Clicking the install balloon runs the install. mid(2) skips the two earlier balloons.
    balloon.clickBalloon();
    ASSERT_TRUE(waitUntil([&] { return ended > 0; }));
    EXPECT_EQ(balloon.texts().mid(2),
              QStringList({"Instalação em curso a aplicação (Dravik)",
                           "Instalação Terminada para a aplicação (Dravik)"}));
    EXPECT_EQ(readFile(install.filePath("Dravik")), newProgram());
    EXPECT_TRUE(QFile::exists(install.filePath("marca.txt")));
}

// The automatic run shows its first balloon for 1000 ms, against 5000 ms for the run by hand.
TEST_F(UpdaterRunTest, AutomaticRunsToTheEndOnItsOwn)
{
    start("1");
    ASSERT_TRUE(waitUntil([&] { return ended > 0; }));
    EXPECT_EQ(balloon.texts(),
              QStringList({kAnnouncement, kDownloaded, "Instalação em curso a aplicação (Dravik)",
                           "Instalação Terminada para a aplicação (Dravik)"}));
    EXPECT_EQ(balloon.balloons[0].timeoutMs, 1000);
    EXPECT_EQ(balloon.balloons[1].timeoutMs, 5000);
    EXPECT_EQ(readFile(install.filePath("Dravik")), newProgram());
    EXPECT_TRUE(QFileInfo(install.filePath("Dravik")).isExecutable());
    EXPECT_EQ(readFile(install.filePath("leia.txt")), patterned(40000));
    EXPECT_TRUE(QFile::exists(install.filePath("marca.txt")));
    EXPECT_TRUE(notifier.log.contains("A lista de actualizações tem uma assinatura válida."));
    EXPECT_TRUE(notifier.log.contains(
        "O pacote Dravik.zip corresponde à lista de actualizações assinada."));
    // Later ticks and clicks start nothing again.
    run->Timer1_Timer();
    // Once the run has ended, neither a tick nor the install button may start a second install.
    // The count below shows the install balloon appeared once.
    run->cmdInstalar_Click();
    ASSERT_TRUE(settleWorker(*run));
    EXPECT_EQ(balloon.texts().count("Instalação em curso a aplicação (Dravik)"), 1);
}

// Whatever the server holds that the publisher did not sign is refused before the program is
// closed: the run ends with an error balloon and the old version goes on running.
TEST_F(UpdaterRunTest, WhatThePublisherDidNotSignIsRefusedBeforeTheProgramCloses)
{
    // A second valid key whose signatures the site must reject.
    const SigningKey other;
    ASSERT_TRUE(other.valid());
    // Each refusal ends the run; its balloon's stay is not what is tried here.
    timings.endPauseMs = 20;
    timings.balloonWaitMs = 20;
    // The rename goes through a third name, "troca", because neither name is free. Each name ends
    // up holding the other package's bytes, so neither matches its listed entry.
    const auto swap = [this](const QString &a, const QString &b) {
        QFile::rename(onServer(a), onServer("troca"));
        QFile::rename(onServer(b), onServer(a));
        QFile::rename(onServer("troca"), onServer(b));
    };
    struct Case
    {
        const char *name;
        std::function<void()> prepare;
        QString balloon;
    };
    // Before each case's prepare, the loop rewrites both packages and publishes again. The cases
    // therefore never stack on one another.
    const QList<Case> cases = {
        {"unsigned list", [&] { QFile::remove(onServer("ListaActualizacoes.xml.sig")); },
         "A lista de actualizações não está assinada: ListaActualizacoes.xml.sig não existe no "
         "servidor"},
        {"wrongly signed list",
         [&] { ASSERT_TRUE(other.signFile(onServer("ListaActualizacoes.xml"))); },
         "1101 - A lista de actualizações não foi assinada pelo editor: a assinatura da lista de "
         "actualizações ListaActualizacoes.xml não é válida"},
        {"list changed after signing",
         [&] {
             // The list is changed after signing, so the old signature no longer covers it.
             QByteArray list = readFile(onServer("ListaActualizacoes.xml"));
             writeFile(onServer("ListaActualizacoes.xml"), list.replace("3.0.0.46", "3.0.0.47"));
         },
         "1101 - A lista de actualizações não foi assinada pelo editor"},
        {"swapped packages and signatures", [&] { swap("Dravik.zip", "Zobrint.zip"); },
         "1100 - O pacote Dravik.zip não corresponde à lista de actualizações assinada"},
        {"truncated package",
         [&] {
             // Half the bytes are cut from Zobrint.zip, so it no longer matches its listed entry.
             QFile(onServer("Zobrint.zip")).resize(QFileInfo(onServer("Zobrint.zip")).size() / 2);
         },
         "1100 - O pacote Zobrint.zip não corresponde à lista de actualizações assinada"},
        {"longer package",
         [&] {
             // The package grows by 200000 bytes. Only the start of the message is checked,
             // because it goes on with the listed size.
             writeFile(onServer("Dravik.zip"),
                       readFile(onServer("Dravik.zip")) + QByteArray(200000, 'x'));
         },
         "1100 - O pacote Dravik.zip é maior do que os "},
        {"older package under the newer list",
         [&] {
             // A valid archive with other content under the same name, so its listed check fails.
             ASSERT_TRUE(writePackage(onServer("Dravik.zip"), {{"Dravik", "antigo"}}));
         },
         "1100 - O pacote Dravik.zip não corresponde à lista de actualizações assinada"},
        {"package the list does not name", [&] { publish("3.0.0.46", {"Dravik.zip"}); },
         "1101 - O pacote Zobrint.zip não consta da lista de actualizações assinada para a "
         "versão 3.0.0.46"},
        {"an older signed list", [&] { publish("3.0.0.44"); }, "Não há nenhuma actualização!"},
        {"the same version", [&] { publish("3.0.0.45"); }, "Não há nenhuma actualização!"},
        {"a missing package", [&] { QFile::remove(onServer("Zobrint.zip")); },
         "O pacote Zobrint.zip não existe no servidor"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writePackage(onServer("Dravik.zip"),
                                 {{"Dravik", newProgram()}, {"leia.txt", patterned(40000)}}));
        ASSERT_TRUE(writePackage(onServer("Zobrint.zip"),
                                 {{"zobrint", toolScript(install.filePath("marca.txt"))}}));
        publish("3.0.0.46");
        c.prepare();
        // A program in the install folder that can be asked to close. closes staying 0 proves the
        // refusal came before any close.
        ClosableProgram program(install.path(), true);
        ASSERT_TRUE(program.running());
        const QByteArray old = readFile(install.filePath("Dravik"));
        // The balloons and the end count are reset so each case is judged only on its own run.
        balloon.balloons.clear();
        ended = 0;

        start("1");
        ASSERT_TRUE(waitUntil([&] { return ended > 0; }));
        ASSERT_FALSE(balloon.balloons.isEmpty());
        EXPECT_TRUE(balloon.balloons.last().text.contains(c.balloon))
            << balloon.balloons.last().text.toStdString();
        // "No update" cases end with the information icon (1). Every refusal ends with the error
        // icon (3).
        EXPECT_EQ(balloon.balloons.last().iconType, c.balloon.startsWith("Não há") ? 1 : 3);
        EXPECT_FALSE(balloon.texts().contains("Instalação em curso a aplicação (Dravik)"));
        EXPECT_TRUE(program.running());
        EXPECT_EQ(program.closes, 0);
        EXPECT_EQ(readFile(install.filePath("Dravik")), old);
        EXPECT_FALSE(QFile::exists(install.filePath("marca.txt")));
        // The run is destroyed before the next case rewrites the server files.
        run.reset();
    }
}

// A server that sends an update list or a signature larger than they can be is stopped as soon
// as the cap is passed, not read to its end; nothing is installed and the run says why.
TEST_F(UpdaterRunTest, AnOversizedListOrSignatureIsCutOffAndNothingInstalls)
{
    timings.endPauseMs = 20;
    timings.balloonWaitMs = 20;
    // 256 MiB, far beyond both caps. If the site read it whole, the server log would show it.
    constexpr qint64 kServed = qint64(256) * 1024 * 1024;
    const struct
    {
        const char *file;
        qint64 cap;
    } cases[] = {{"ListaActualizacoes.xml", 4 * 1024 * 1024}, {"ListaActualizacoes.xml.sig", 4096}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        publish("3.0.0.46");
        // Sparse: the server sends zeros it never stored.
        ASSERT_TRUE(QFile(onServer(c.file)).resize(kServed));
        ClosableProgram program(install.path(), true);
        ASSERT_TRUE(program.running());
        const QByteArray old = readFile(install.filePath("Dravik"));
        balloon.balloons.clear();
        ended = 0;
        qint64 largest = 0;
        start("1");
        // What reaches the download folder never passes the cap.
        ASSERT_TRUE(waitUntil([&] {
            for (const QFileInfo &f : QDir(run->downloadFolder()).entryInfoList(QDir::Files))
                largest = std::max(largest, f.size());
            return ended > 0;
        }));
        EXPECT_LE(largest, c.cap);
        ASSERT_FALSE(balloon.balloons.isEmpty());
        EXPECT_EQ(balloon.balloons.last().text,
                  QStringLiteral("1103 - O ficheiro %1 do servidor de actualizações passa dos %2 "
                                 "bytes que pode ter: a transferência foi interrompida e nada foi "
                                 "instalado")
                      .arg(c.file)
                      .arg(c.cap));
        EXPECT_EQ(balloon.balloons.last().iconType, 3);
        EXPECT_TRUE(program.running());
        EXPECT_EQ(program.closes, 0);
        EXPECT_EQ(readFile(install.filePath("Dravik")), old);
        // The server was not read to the end of the file.
        EXPECT_FALSE(server->logText().contains(QStringLiteral("bytes=%1").arg(kServed)))
            << server->logText().right(2000).toStdString();
        // Reset before the next case resizes the other file.
        run.reset();
    }
}

// Each download stops at its bound: the update list at 4 MiB, its signature at 4 KiB, a package
// at the size the signed list gives it. One byte more is stopped there and said to be too
// large; exactly the bound is taken whole and goes on to its checks.
TEST_F(UpdaterRunTest, ADownloadOneByteOverItsBoundSaysSo)
{
    timings.endPauseMs = 20;
    timings.balloonWaitMs = 20;
    constexpr qint64 kListCap = 4 * 1024 * 1024;
    constexpr qint64 kSignatureCap = 4096;
    const QString list = QStringLiteral("ListaActualizacoes.xml");
    const QString signature = QStringLiteral("ListaActualizacoes.xml.sig");
    // The signed list padded with blanks after its end to size bytes, and signed again.
    const auto listOf = [&](qint64 size) {
        const QByteArray xml = readFile(onServer(list));
        writeFile(onServer(list), xml + QByteArray(size - xml.size(), ' '));
        ASSERT_TRUE(key->signFile(onServer(list)));
    };
    // Pads with zero bytes and does not sign again. A padded signature of exactly 4096 bytes is
    // read whole but fails to verify, which gives 1101 instead of 1103.
    const auto longer = [&](const QString &name, qint64 size) {
        const QByteArray bytes = readFile(onServer(name));
        writeFile(onServer(name), bytes + QByteArray(size - bytes.size(), '\0'));
    };
    const QString tooLarge = QStringLiteral("1103 - O ficheiro %1 do servidor de actualizações "
                                            "passa dos %2 bytes que pode ter: a transferência foi "
                                            "interrompida e nada foi instalado");
    const QString installed = QStringLiteral("Instalação Terminada para a aplicação (Dravik)");
    const struct
    {
        const char *name;
        std::function<void()> prepare;
        QString balloon;
    } cases[] = {
        {"a list of 4 MiB", [&] { listOf(kListCap); }, installed},
        {"a list of 4 MiB and a byte", [&] { listOf(kListCap + 1); },
         tooLarge.arg(list).arg(kListCap)},
        {"a signature of 4 KiB", [&] { longer(signature, kSignatureCap); },
         "1101 - A lista de actualizações não foi assinada pelo editor: a assinatura da lista de "
         "actualizações ListaActualizacoes.xml não é válida"},
        {"a signature of 4 KiB and a byte", [&] { longer(signature, kSignatureCap + 1); },
         tooLarge.arg(signature).arg(kSignatureCap)},
        {"a package a byte over its listed size",
         [&] { longer("Dravik.zip", QFileInfo(onServer("Dravik.zip")).size() + 1); },
         QStringLiteral("1100 - O pacote Dravik.zip é maior do que os %1 bytes da lista de "
                        "actualizações assinada")
             .arg(QFileInfo(onServer("Dravik.zip")).size())},
    };
    // Each case starts from a freshly written Dravik.zip and list. Zobrint.zip stays as SetUp left
    // it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writePackage(onServer("Dravik.zip"),
                                 {{"Dravik", newProgram()}, {"leia.txt", patterned(40000)}}));
        publish("3.0.0.46");
        c.prepare();
        ClosableProgram program(install.path(), true);
        ASSERT_TRUE(program.running());
        balloon.balloons.clear();
        ended = 0;
        start("1");
        ASSERT_TRUE(waitUntil([&] { return ended > 0; }));
        ASSERT_FALSE(balloon.balloons.isEmpty());
        EXPECT_EQ(balloon.balloons.last().text, c.balloon);
        // The new program must be installed in exactly the "list of 4 MiB" case and in no other.
        EXPECT_EQ(readFile(install.filePath("Dravik")) == newProgram(), c.balloon == installed);
        run.reset();
    }
}

// Listed sizes whose sum passes what a 64-bit count holds are refused before anything is
// fetched, not wrapped into a small or negative total.
TEST_F(UpdaterRunTest, ListedSizesThatOverflowTheirSumAreRefused)
{
    // Dravik.zip gets its real listing. Zobrint.zip claims the largest qint64, so adding any
    // positive Dravik size would pass the 64-bit range.
    QList<UpdatePackage> packages = listedPackages(server->pathOf(folder), {"Dravik.zip"});
    packages.append({"Zobrint.zip", std::numeric_limits<qint64>::max(), QByteArray(64, 'a')});
    ASSERT_TRUE(key->publishList(server->pathOf(folder), {{"Dravik", "3.0.0.46", packages}}));
    ClosableProgram program(install.path(), true);
    ASSERT_TRUE(program.running());
    const QByteArray old = readFile(install.filePath("Dravik"));
    start("1");
    ASSERT_TRUE(waitUntil([&] { return ended > 0; }));
    ASSERT_EQ(balloon.balloons.size(), 1) << balloon.texts().join('\n').toStdString();
    EXPECT_EQ(balloon.balloons[0].text,
              "1101 - Os tamanhos dos pacotes da lista de actualizações assinada para a versão "
              "3.0.0.46 não se podem somar: nada foi instalado");
    // Neither package was fetched: the refusal comes before any download.
    EXPECT_FALSE(ready(1) || ready(2));
    EXPECT_TRUE(program.running());
    EXPECT_EQ(readFile(install.filePath("Dravik")), old);
}

// Without the publisher's key nothing can be checked: nothing is fetched, the run says so.
TEST_F(UpdaterRunTest, WithoutAKeyNothingIsInstalled)
{
    // Run with no public key in the settings.
    settings.PublicKey.clear();
    start("1");
    ASSERT_TRUE(waitUntil([&] { return ended > 0; }));
    ASSERT_EQ(balloon.balloons.size(), 1);
    EXPECT_TRUE(balloon.balloons[0].text.startsWith(
        "Não foi possível verificar as actualizações: não há chave pública do editor"));
    EXPECT_EQ(balloon.balloons[0].iconType, 3);
    // No reply with a 2xx code is recorded, so nothing on the server was used.
    EXPECT_EQ(replyLines(run->List1(), "2"), 0);
    // The old Dravik remains: its first bytes are still the shell line.
    EXPECT_EQ(readFile(install.filePath("Dravik")).left(9), "#!/bin/sh");
}

// An unattended site reads what failed in the balloon: the icon stays until its time is up.
TEST_F(UpdaterRunTest, AnErrorBalloonStaysItsTimeBeforeTheRunEnds)
{
    // Without the signature the run fails at once, which gives an error balloon to time.
    QFile::remove(onServer("ListaActualizacoes.xml.sig"));
    // The wait is made far longer than the balloon's own timeout of 1500 ms. The balloon going
    // away after at least 1000 ms therefore shows that the run ends on the balloon's time.
    timings.balloonWaitMs = 60000;
    balloon.setBalloonTimeOut(1500);
    start("1");
    ASSERT_TRUE(waitUntil([&] { return !balloon.balloons.isEmpty(); }));
    QElapsedTimer shown;
    shown.start();
    ASSERT_TRUE(waitUntil([&] { return !balloon.shown; }));
    EXPECT_GE(shown.elapsed(), 1000);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(balloon.balloons.size(), 1);
    EXPECT_EQ(balloon.balloons[0].timeoutMs, 1500);
}

// A server that echoes the account's password never gets it into a balloon or the log, in
// whatever letter case or encoding it echoes it.
TEST_F(UpdaterRunTest, ThePasswordIsMaskedInEveryReply)
{
    // The encoded form writes each UTF-16 unit as "%" plus two uppercase hex digits. For example
    // "a" becomes "%61".
    const QString password = server->password();
    QString encoded;
    for (const QChar c : password)
        encoded += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
    // Each form is used as a folder name, so the server's replies about that folder carry the
    // secret.
    for (const QString &secretFolder : {password, password.toUpper(), encoded}) {
        SCOPED_TRACE(secretFolder.toStdString());
        ASSERT_TRUE(QDir(server->rootPath()).mkpath(secretFolder));
        settings.PastaDownloads = u'/' + secretFolder;
        balloon.balloons.clear();
        notifier.log.clear();
        start("0");
        ASSERT_TRUE(waitUntil([&] { return !balloon.balloons.isEmpty(); }));
        const QStringList replies = run->List1();
        // Masking must have happened somewhere in the replies, or the check below would prove
        // nothing.
        EXPECT_FALSE(replies.filter("***").isEmpty()) << replies.join('\n').toStdString();
        for (const QString &line : notifier.log)
            EXPECT_FALSE(line.contains(secretFolder, Qt::CaseInsensitive)) << line.toStdString();
        run.reset();
    }
}

// Each form in which a server or the FTP library may echo a password is masked, and nothing
// around it.
TEST(PasswordMaskTest, EveryEchoedFormIsMasked)
{
    // The password holds "@", a space and a non-ASCII letter, each of which has several encodings.
    const PasswordMask mask(QStringLiteral("Segr3do@Rede ã"));
    // The forms are the plain text in several cases, percent-encoding of UTF-8 and of a single
    // byte, "+" for the space, hex digits in either case, and a double encoding through %25.
    const char *const forms[] = {
        "Segr3do@Rede ã",
        "SEGR3DO@REDE Ã",
        "segr3do@rede ã",
        "sEgR3dO@rEdE ã",
        "Segr3do%40Rede ã",
        "Segr3do%40Rede%20%C3%A3",
        "Segr3do%40Rede+%c3%a3",
        "Segr3do%40Rede%20%E3",
        "%53%65%67%72%33%64%6F%40%52%65%64%65%20%C3%A3",
        "%53%65%67%72%33%64%6f%40%52%65%64%65%20%c3%a3",
        "%73%45%47%52%33%44%4F%40%72%45%44%45%20%C3%83",
        "Segr3do%2540Rede%2520%25C3%25A3",
    };
    for (const char *form : forms) {
        SCOPED_TRACE(form);
        const QString echoed = QStringLiteral("530 Login incorrect: user \"rastel\" password \"")
            + QString::fromUtf8(form) + QStringLiteral("\" refused.");
        // Only the password part is replaced. The quotes and the words around it stay exactly as
        // they were.
        EXPECT_EQ(mask.apply(echoed),
                  "530 Login incorrect: user \"rastel\" password \"***\" refused.");
    }
    // A text that lacks the "@" does not match and is left alone. An empty password masks nothing.
    EXPECT_EQ(mask.apply("Segr3do Rede"), "Segr3do Rede");
    EXPECT_EQ(PasswordMask(QString()).apply("texto"), "texto");
}

// A server's reply or a log text may run to megabytes: every form of the password in it is
// masked wherever it lies, and nothing else changes, also in a text made of near misses.
TEST(PasswordMaskTest, TextsOfMegabytes)
{
    // 16 Mi characters, to show that masking works on large texts.
    constexpr qsizetype kSize = 16 * 1024 * 1024;
    const struct
    {
        QString password;
        QStringList forms;
        // Each a form short of its last character: it must stay as it is.
        QStringList nearMisses;
    } cases[] = {
        {QStringLiteral("Segr3do@Rede ã"),
         {"Segr3do@Rede ã", "segr3do%40rede+%C3%A3", "Segr3do%2540Rede%2520%25C3%25A3"},
         {"Segr3do@Rede ", "Segr3do%40Rede%20%C", "%53%65%67%72%33%64%6F%40%52%65%64%65%20"}},
        // "%" itself among the characters: its own forms overlap the encodings.
        {QStringLiteral("a%b"),
         {"a%b", "A%25B", "%61%2525%62", "a%2525b"},
         {"a%", "a%25", "%61%25%6", "a%2525"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        const PasswordMask mask(c.password);
        QString text;
        QString expected;
        text.reserve(kSize + 64);
        expected.reserve(kSize + 64);
        const auto append = [&](const QString &piece, bool secret) {
            text += piece;
            expected += secret ? QStringLiteral("***") : piece;
        };
        bool middle = false;
        for (qsizetype i = 0; text.size() < kSize; ++i) {
            // A form at the start, about the middle and the end, near misses in between.
            if (i == 0 || (!middle && text.size() >= kSize / 2)) {
                middle = i > 0;
                append(c.forms.at(i % c.forms.size()), true);
            }
            // Near misses cycle, each followed by "|". That keeps a near miss from running into
            // its neighbour and forming a full match, so the expected text keeps them unmasked.
            append(c.nearMisses.at(i % c.nearMisses.size()), false);
            append(QStringLiteral("|"), false);
        }
        // A full form at the very end, so a match reaching the last character is also covered.
        append(c.forms.last(), true);
        const QString masked = mask.apply(text);
        // The index of the first difference, used only to print 60 characters around the failure.
        const qsizetype differs =
            std::mismatch(masked.begin(), masked.end(), expected.begin(), expected.end()).first
            - masked.begin();
        EXPECT_TRUE(masked == expected)
            << "first difference at " << differs << ": "
            << masked.mid(std::max<qsizetype>(0, differs - 20), 60).toStdString();
    }
}

// Sizes come from the signed list: a server without SIZE serves the update as well.
TEST_F(UpdaterRunTest, AServerWithoutSizeInstalls)
{
    // An empty .nosize file in the test's folder. The run must still install, with TotalKB taken
    // from the listed sizes.
    writeFile(onServer(".nosize"), "");
    start("1");
    ASSERT_TRUE(waitUntil([&] { return ended > 0; }));
    EXPECT_EQ(balloon.texts().last(), "Instalação Terminada para a aplicação (Dravik)")
        << balloon.texts().join('\n').toStdString();
    EXPECT_EQ(readFile(install.filePath("Dravik")), newProgram());
    EXPECT_EQ(run->TotalKB(), qRound(serverBytes() / 1024.0));
}

// The total is the listed sizes in kilobytes, a half rounded to the even neighbour.
TEST_F(UpdaterRunTest, TheTotalInKilobytesRoundsAHalfToEven)
{
    const struct
    {
        int first;
        int second;
        int kilobytes;
    } cases[] = {{1000, 1560, 2}, {1000, 1561, 3}, {1000, 2584, 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first + c.second);
        // Only listed and announced: the packages need not be archives.
        writeFile(onServer("Dravik.zip"), QByteArray(c.first, 'd'));
        writeFile(onServer("Zobrint.zip"), QByteArray(c.second, 'z'));
        publish("3.0.0.46");
        start("0");
        ASSERT_TRUE(waitUntil([&] { return run->Etapa() == 1; }));
        EXPECT_EQ(run->TotalKB(), c.kilobytes);
        EXPECT_EQ(run->state().pgBarMax, c.kilobytes);
        run.reset();
    }
}

TEST_F(UpdaterRunTest, CancelKeepsWhatArrivedAndDownloadFetchesTheRest)
{
    start("0");
    ASSERT_TRUE(waitUntil([&] { return run->Etapa() == 1; }));
    // The server stops answering as soon as the first package is in.
    bool paused = false;
    QString before;
    // A second handler on changed pauses the server once, as soon as the first package is ready.
    // It also keeps the label shown at that moment.
    QObject::connect(run.get(), &UpdaterRun::changed, [&] {
        if (!paused && ready(1)) {
            paused = true;
            before = run->state().lblInfo;
            server->pause();
        }
    });
    run->cmdDownload_Click();
    ASSERT_TRUE(waitUntil([&] { return paused; }));
    EXPECT_TRUE(run->state().cmdCancelar);
    // Cancel is clicked while the second package hangs on the paused server.
    run->cmdCancelar_Click();
    ASSERT_TRUE(waitUntil([&] { return balloonShown("Download cancelado pelo utilizador"); }));
    server->resume();
    // Cancelling shows an error balloon for 2000 ms, returns to stage 0 and puts back the label
    // from before the download.
    EXPECT_EQ(balloon.balloons.last().iconType, 3);
    EXPECT_EQ(balloon.balloons.last().timeoutMs, 2000);
    EXPECT_EQ(run->Etapa(), 0);
    EXPECT_FALSE(run->EmDownload());
    EXPECT_FALSE(run->state().pgBar);
    EXPECT_FALSE(run->state().cmdCancelar);
    EXPECT_EQ(run->state().lblInfo, before);
    // What already arrived stays ready, and only the package still in transfer does not.
    EXPECT_TRUE(ready(1));
    EXPECT_FALSE(ready(2));

    // A second Download fetches only what is missing. The next tick reaches the install stage
    // without ending the run.
    run->cmdDownload_Click();
    ASSERT_TRUE(waitUntil([&] { return ready(2); }));
    run->Timer1_Timer();
    EXPECT_TRUE(run->state().fraInstalar);
    EXPECT_EQ(ended, 0);
}

TEST_F(UpdaterRunTest, AFailedLoginEndsAnAutomaticRunButWaitsForTheUserByHand)
{
    // The appended text makes the password wrong, so the login fails.
    settings.PasswordActualizacoes += "errada";
    for (const QString mode : {"1", "0"}) {
        SCOPED_TRACE(mode.toStdString());
        balloon.balloons.clear();
        ended = 0;
        start(mode);
        ASSERT_TRUE(waitUntil([&] { return !balloon.balloons.isEmpty(); }));
        // The failure carries the "67 - " code. It is also the last line of List1, and the wrong
        // password is not in it.
        EXPECT_TRUE(balloon.balloons[0].text.startsWith("67 - "))
            << balloon.balloons[0].text.toStdString();
        EXPECT_EQ(balloon.balloons[0].iconType, 3);
        EXPECT_EQ(run->List1().last(), balloon.balloons[0].text);
        EXPECT_FALSE(balloon.balloons[0].text.contains(settings.PasswordActualizacoes));
        // An automatic run ends after a failed login. By hand the run stays open, so only the
        // worker is awaited.
        if (mode == "1")
            ASSERT_TRUE(waitUntil([&] { return ended > 0; }));
        else
            ASSERT_TRUE(settleWorker(*run));
        EXPECT_EQ(ended, mode == "1" ? 1 : 0);
        EXPECT_TRUE(run->state().fraVerifica);
        // Terminar without a connection ends at once.
        run->cmdFechar_Click();
        // Without a connection, Terminar ends the run at once, within this call.
        EXPECT_EQ(ended, 1);
        run.reset();
    }
}

TEST_F(UpdaterRunTest, NoStageMovesBeforeAnUpdateIsFound)
{
    settings.PasswordActualizacoes += "errada";
    start("1");
    ASSERT_TRUE(waitUntil([&] { return !balloon.balloons.isEmpty(); }));
    // Marking every package ready by hand must still not move a stage while no update has been
    // found.
    for (const auto &item : values->ListaDownloads)
        item->setReady(1);
    run->Timer1_Timer();
    run->cmdInstalar_Click();
    EXPECT_EQ(run->Etapa(), 0);
    EXPECT_FALSE(run->state().fraInstalar);
    ASSERT_TRUE(settleWorker(*run));
    // No further balloon appeared after the worker settled.
    EXPECT_EQ(balloon.balloons.size(), 1);
}

TEST_F(UpdaterRunTest, TerminarWhileConnectedClosesTheConnectionAndEnds)
{
    start("0");
    ASSERT_TRUE(waitUntil([&] { return run->Etapa() == 1; }));
    // ShowHide("S") shows the window. A balloon click while it is shown keeps it shown,
    // Image1_Click hides it, and a click then shows it again.
    run->ShowHide("S");
    EXPECT_TRUE(run->state().shown);
    balloon.click();
    EXPECT_TRUE(run->state().shown);
    run->Image1_Click();
    EXPECT_FALSE(run->state().shown);
    balloon.click();
    EXPECT_TRUE(run->state().shown);
    // Terminar during a connection hides the tray icon and ends the run once, with no extra
    // balloon.
    run->cmdFechar_Click();
    EXPECT_FALSE(balloon.shown);
    ASSERT_TRUE(waitUntil([&] { return ended > 0; }));
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(balloon.balloons.size(), 1);
}
