#include "updater/core/UpdaterRun.h"
#include "UpdaterTestSupport.h"
#include "support/TestDoubles.h"
#include "support/files/TestFiles.h"
#include "support/ftpserver/FtpTestServer.h"
#include "support/process/RecordingProgram.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace rastel;
using namespace testing_support;

namespace {

const QString kCr = QStringLiteral("\r");
const QString kAnnouncement = QStringLiteral(
    "Existe uma actualização programa (DRAVIK) de 07-12-2006 10:30 com a versão 3.0.0.46");
const QString kDownloaded = QStringLiteral("Download terminado para o programa (DRAVIK)");

class UpdaterRunTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { server = std::make_unique<FtpTestServer>(); }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(server->isRunning()) << server->errorText().toStdString();
        ASSERT_TRUE(install.isValid());
        static int n = 0;
        folder = QStringLiteral("downloads%1").arg(++n);
        ASSERT_TRUE(QDir(server->rootPath()).mkpath(folder));
        settings = accountOf(*server);
        settings.PastaDownloads = u'/' + folder;
        const RecordingProgram old(install.filePath("Dravik"));
        publish("3.0.0.46");
        ASSERT_TRUE(writePackage(onServer("Dravik.zip"),
                                 {{"Dravik", "novo programa"}, {"leia.txt", patterned(40000)}}));
        ASSERT_TRUE(writePackage(onServer("Zobrint.zip"),
                                 {{"zobrint", toolScript(install.filePath("marca.txt"))}}));
        timings.endPauseMs = 300;
        timings.closePauseMs = 20;
        timings.installEndDelaySeconds = 0;
    }

    QString onServer(const QString &name) const { return server->pathOf(folder + u'/' + name); }
    void publish(const QString &version)
    {
        writeFile(onServer("ListaActualizacoes.xml"), updateListXml({{"Dravik", version}}));
    }

    // A run of the updater as the program makes it, with the label's texts recorded.
    void start(const QString &mode)
    {
        values = ReadArguments(mode + "<@>Dravikactualiza<@>Dravik<@>" + install.path()
                               + "<@>3.0.0.45<@><@>Dravik.zip<#>Zobrint.zip");
        ASSERT_TRUE(values);
        run = std::make_unique<UpdaterRun>(*values, settings, balloon, QList<QIcon>(), timings);
        QObject::connect(run.get(), &UpdaterRun::ended, [this] { ++ended; });
        QObject::connect(run.get(), &UpdaterRun::changed, [this] {
            const QString &label = run->state().lblInfo;
            if (!label.isEmpty() && (labels.isEmpty() || labels.last() != label))
                labels.append(label);
        });
        run->Form_Load();
    }

    bool balloonShown(const QString &text) const { return balloon.texts().contains(text); }
    bool ready(int position) const { return values->ListaDownloads.Item(position)->Ready() != 0; }
    qint64 serverBytes() const
    {
        return QFileInfo(onServer("Dravik.zip")).size() + QFileInfo(onServer("Zobrint.zip")).size();
    }

    static std::unique_ptr<FtpTestServer> server;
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

} // namespace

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
    EXPECT_TRUE(run->List1().filter(QRegularExpression("^226 - ")).size() >= 1);
    EXPECT_TRUE(QDir(run->downloadFolder()).isEmpty());
    EXPECT_TRUE(notifier.log.contains("Rastel terminado."));
}

TEST_F(UpdaterRunTest, ByHandEachStageWaitsForAClick)
{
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
    EXPECT_EQ(run->TotalKB(), qRound(serverBytes() / 1024.0));
    EXPECT_EQ(run->state().pgBarMax, run->TotalKB());

    // Nothing moves without the user, not even the timer.
    run->Timer1_Timer();
    QTest::qWait(300);
    EXPECT_FALSE(ready(1) || ready(2));
    EXPECT_FALSE(run->EmDownload());

    balloon.clickBalloon();
    ASSERT_TRUE(waitUntil([&] { return ready(1) && ready(2); }));
    EXPECT_TRUE(run->EmDownload());
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const QString &l) {
        return l.startsWith("Download em Curso!\r\rFaltam ") && l.endsWith(" KB");
    }));

    run->Timer1_Timer();
    EXPECT_EQ(run->Etapa(), 2);
    EXPECT_TRUE(run->state().fraInstalar);
    EXPECT_FALSE(run->state().fraDownload);
    EXPECT_FALSE(run->state().cmdCancelar);
    EXPECT_EQ(run->state().lblInfo,
              kDownloaded + kCr + kCr
                  + "Clique em Instalar para efectuar instalação da actualização!");
    EXPECT_EQ(balloon.Text(), "Rastel - Sistema de Actualizações.");
    run->Timer1_Timer();
    ASSERT_EQ(balloon.balloons.size(), 2);
    EXPECT_EQ(balloon.balloons[1].text,
              kDownloaded + kCr + kCr + "Clique aqui para efectuar a instalação da actualização!");
    EXPECT_EQ(balloon.balloons[1].timeoutMs, 10000);

    balloon.clickBalloon();
    ASSERT_TRUE(waitUntil([&] { return ended > 0; }));
    EXPECT_EQ(balloon.texts().mid(2),
              QStringList({"Instalação em curso a aplicação (Dravik)",
                           "Instalação Terminada para a aplicação (Dravik)"}));
    EXPECT_EQ(readFile(install.filePath("Dravik")), "novo programa");
    EXPECT_TRUE(QFile::exists(install.filePath("marca.txt")));
}

TEST_F(UpdaterRunTest, AutomaticRunsToTheEndOnItsOwn)
{
    const SigningKey key;
    ASSERT_TRUE(key.valid());
    ASSERT_TRUE(key.sign({onServer("Dravik.zip"), onServer("Zobrint.zip")}));
    settings.PublicKey = key.publicKeyPem();
    start("1");
    ASSERT_TRUE(waitUntil([&] { return ended > 0; }));
    EXPECT_EQ(balloon.texts(),
              QStringList({kAnnouncement, kDownloaded, "Instalação em curso a aplicação (Dravik)",
                           "Instalação Terminada para a aplicação (Dravik)"}));
    EXPECT_EQ(balloon.balloons[0].timeoutMs, 1000);
    EXPECT_EQ(balloon.balloons[1].timeoutMs, 5000);
    EXPECT_EQ(readFile(install.filePath("Dravik")), "novo programa");
    EXPECT_TRUE(QFileInfo(install.filePath("Dravik")).isExecutable());
    EXPECT_EQ(readFile(install.filePath("leia.txt")), patterned(40000));
    EXPECT_TRUE(QFile::exists(install.filePath("marca.txt")));
    EXPECT_TRUE(notifier.log.contains("O pacote Dravik.zip tem uma assinatura válida."));
    // Later ticks and clicks start nothing again.
    run->Timer1_Timer();
    run->cmdInstalar_Click();
    QTest::qWait(200);
    EXPECT_EQ(balloon.texts().count("Instalação em curso a aplicação (Dravik)"), 1);
}

TEST_F(UpdaterRunTest, AMissingSignatureRefusesTheInstallAndEnds)
{
    const SigningKey key;
    ASSERT_TRUE(key.valid());
    ASSERT_TRUE(key.sign({onServer("Dravik.zip")}));
    settings.PublicKey = key.publicKeyPem();
    start("1");
    ASSERT_TRUE(waitUntil([&] { return ended > 0; }));
    ASSERT_EQ(balloon.balloons.size(), 3);
    EXPECT_EQ(balloon.balloons[2].text,
              "Não foi possível actualizar a aplicação (Dravik): o "
              "pacote Zobrint.zip não tem assinatura.");
    EXPECT_EQ(balloon.balloons[2].iconType, 3);
    EXPECT_EQ(readFile(install.filePath("Dravik")).left(9), "#!/bin/sh");
}

TEST_F(UpdaterRunTest, CancelKeepsWhatArrivedAndDownloadFetchesTheRest)
{
    start("0");
    ASSERT_TRUE(waitUntil([&] { return run->Etapa() == 1; }));
    // The server stops answering as soon as the first package is in.
    bool paused = false;
    QString before;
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
    run->cmdCancelar_Click();
    ASSERT_TRUE(waitUntil([&] { return balloonShown("Download cancelado pelo utilizador"); }));
    server->resume();
    EXPECT_EQ(balloon.balloons.last().iconType, 3);
    EXPECT_EQ(balloon.balloons.last().timeoutMs, 2000);
    EXPECT_EQ(run->Etapa(), 0);
    EXPECT_FALSE(run->EmDownload());
    EXPECT_FALSE(run->state().pgBar);
    EXPECT_FALSE(run->state().cmdCancelar);
    EXPECT_EQ(run->state().lblInfo, before);
    EXPECT_TRUE(ready(1));
    EXPECT_FALSE(ready(2));

    run->cmdDownload_Click();
    ASSERT_TRUE(waitUntil([&] { return ready(2); }));
    run->Timer1_Timer();
    EXPECT_TRUE(run->state().fraInstalar);
    EXPECT_EQ(ended, 0);
}

TEST_F(UpdaterRunTest, APackageThatChangedSizeIsAnError)
{
    start("0");
    ASSERT_TRUE(waitUntil([&] { return run->Etapa() == 1; }));
    writeFile(onServer("Zobrint.zip"), "trocado");
    run->cmdDownload_Click();
    ASSERT_TRUE(waitUntil([&] { return balloon.balloons.size() == 2; }));
    EXPECT_TRUE(balloon.balloons[1].text.startsWith(
        "1100 - O pacote Zobrint.zip chegou com 7 bytes e o servidor indica "))
        << balloon.balloons[1].text.toStdString();
    EXPECT_EQ(balloon.balloons[1].iconType, 3);
    EXPECT_EQ(balloon.balloons[1].timeoutMs, 10000);
    EXPECT_TRUE(ready(1));
    EXPECT_FALSE(ready(2));
    EXPECT_FALSE(QFile::exists(QDir(run->downloadFolder()).filePath("Zobrint.zip")));
    run->Timer1_Timer();
    EXPECT_FALSE(run->state().fraInstalar);
}

TEST_F(UpdaterRunTest, AFailedLoginEndsAnAutomaticRunButWaitsForTheUserByHand)
{
    settings.PasswordActualizacoes += "errada";
    for (const QString mode : {"1", "0"}) {
        SCOPED_TRACE(mode.toStdString());
        balloon.balloons.clear();
        ended = 0;
        start(mode);
        ASSERT_TRUE(waitUntil([&] { return !balloon.balloons.isEmpty(); }));
        EXPECT_TRUE(balloon.balloons[0].text.startsWith("67 - "))
            << balloon.balloons[0].text.toStdString();
        EXPECT_EQ(balloon.balloons[0].iconType, 3);
        EXPECT_EQ(run->List1().last(), balloon.balloons[0].text);
        EXPECT_FALSE(balloon.balloons[0].text.contains(settings.PasswordActualizacoes));
        waitUntil([&] { return ended > 0; }, 2000);
        EXPECT_EQ(ended, mode == "1" ? 1 : 0);
        EXPECT_TRUE(run->state().fraVerifica);
        // Terminar without a connection ends at once.
        run->cmdFechar_Click();
        EXPECT_EQ(ended, 1);
        run.reset();
    }
}

TEST_F(UpdaterRunTest, NoStageMovesBeforeAnUpdateIsFound)
{
    settings.PasswordActualizacoes += "errada";
    start("1");
    ASSERT_TRUE(waitUntil([&] { return !balloon.balloons.isEmpty(); }));
    for (const auto &item : values->ListaDownloads)
        item->setReady(1);
    run->Timer1_Timer();
    run->cmdInstalar_Click();
    EXPECT_EQ(run->Etapa(), 0);
    EXPECT_FALSE(run->state().fraInstalar);
    QTest::qWait(100);
    EXPECT_EQ(balloon.balloons.size(), 1);
}

TEST_F(UpdaterRunTest, TerminarWhileConnectedClosesTheConnectionAndEnds)
{
    start("0");
    ASSERT_TRUE(waitUntil([&] { return run->Etapa() == 1; }));
    run->ShowHide("S");
    EXPECT_TRUE(run->state().shown);
    balloon.click();
    EXPECT_TRUE(run->state().shown);
    run->Image1_Click();
    EXPECT_FALSE(run->state().shown);
    balloon.click();
    EXPECT_TRUE(run->state().shown);
    run->cmdFechar_Click();
    EXPECT_FALSE(balloon.shown);
    ASSERT_TRUE(waitUntil([&] { return ended > 0; }));
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(balloon.balloons.size(), 1);
}
