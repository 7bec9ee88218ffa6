#pragma once

#include "ciphers/clsEncripta.h"
#include "client/core/CommunicationState.h"
#include "client/core/CycleContext.h"
#include "client/transfer/TransferEngine.h"
#include "database/CSql.h"
#include "support/TestDoubles.h"
#include "support/ftpserver/FtpTestServer.h"
#include "support/program/ProgramFixture.h"
#include "support/sitedb/SiteDatabase.h"
#include "support/standalone/StandaloneSteps.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <map>
#include <memory>

// Two sites of the network, each with its own SQLite site database and transfer engine,
// and one FTP server standing in for the central server (useServer()). Uploads and downloads
// share one folder, so that what one site uploads the other fetches. The program-wide
// settings point at one site at a time (use()).
class TransferSites : public ProgramFixture
{
protected:
    static constexpr const char *Chave = "chave-da-rede-de-teste";

    struct Site
    {
        explicit Site(bool withAttachmentColumns = true)
            : db(withAttachmentColumns)
        {
            db.exec(QStringLiteral(
                "create table Actividade (NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT NOT "
                "NULL, Erro_Comunicacao smallint null, Erro_Comunicacao_Descricao varchar (50) "
                "null)"));
            flags.EndSignalled = &signalled;
            engine.useFlags(flags);
        }
        testing_support::SiteDatabase db;
        dravik::SchedulerFlags flags;
        // What the program's signal handler raises.
        std::atomic<bool> signalled {false};
        dravik::TransferEngine engine;
    };

    // Points the program-wide settings at the server, in a new folder of its own.
    void useServer(testing_support::FtpTestServer &running)
    {
        server = &running;
        ASSERT_TRUE(server->isRunning()) << server->errorText().toStdString();
        // A folder of its own for each test on the one server.
        static int n = 0;
        pasta = QStringLiteral("plw%1").arg(++n);
        ASSERT_TRUE(QDir(server->rootPath()).mkpath(pasta));
        util::ProgramGlobals &g = util::globals();
        g.GlobalCSql = &csql;
        g.FtpHost = server->hostPort();
        g.FtpUser = server->user();
        g.FtpPassword = server->password();
        g.FtpPastaEnvio = pasta;
        g.FtpPastaRecepcao = pasta;
        g.ChaveCifra = QString::fromLatin1(Chave);
        // The program's one record of the cycle starts clean for each test.
        testing_support::EndCycleCommunicationState();
    }

    void use(Site &site) { site.db.use(); }
    // A cycle's settings: the program-wide ones, with the transfer session's pace.
    dravik::CycleSettings cycleSettings() const
    {
        dravik::CycleSettings settings = dravik::CycleSettings::FromGlobals();
        settings.FtpPace = ftpPace;
        return settings;
    }
    // Each half is a cycle of its own here (the cycle frame runs both halves as one).
    void send(Site &site)
    {
        use(site);
        {
            dravik::CycleContext context(cycleSettings());
            site.engine.SendFiles(context);
        }
        site.engine.CloseFtpSession();
        testing_support::EndCycleCommunicationState();
    }
    void receive(Site &site)
    {
        use(site);
        {
            dravik::CycleContext context(cycleSettings());
            site.engine.ReceiveFiles(context);
        }
        site.engine.CloseFtpSession();
        testing_support::EndCycleCommunicationState();
    }

    static QString cifrar(const QString &texto)
    {
        ciphers::clsEncripta c;
        return c.Encripta(0, QString::fromLatin1(Chave), texto);
    }
    static QString decifrar(const QString &texto)
    {
        ciphers::clsEncripta c;
        return c.Desencripta(0, QString::fromLatin1(Chave), texto);
    }

    // An outgoing row whose content is the given text, enciphered as the site's programs
    // write it.
    static testing_support::OutboxRow documento(const QString &emissor, const QString &receptor,
                                                const QString &tipo, const QString &contribuinte,
                                                const QString &texto)
    {
        testing_support::OutboxRow row;
        row.Emissor = emissor;
        row.Receptor = receptor;
        row.Tipo = tipo;
        row.Contribuinte = contribuinte;
        row.Conteudo = cifrar(texto);
        return row;
    }

    // The names in the shared server folder, sorted.
    QStringList noServidor() const
    {
        return QDir(server->pathOf(pasta))
            .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }
    QString caminhoNoServidor(const QString &nome) const
    {
        return server->pathOf(pasta + u'/' + nome);
    }

    bool logHas(const QString &line) const { return notifier.log.contains(line); }
    qsizetype logCount(const QString &line) const { return notifier.log.count(line); }

    testing_support::FtpTestServer *server = nullptr;
    QString pasta;
    platform::FtpPace ftpPace; // a test shortens it to see a trickling server end in seconds
    database::CSql csql;
};

// The sites of TransferSites on one server of the kind the test's parameter names, shared by
// the tests of that kind.
class TransferSitesFixture
    : public TransferSites,
      public ::testing::WithParamInterface<testing_support::FtpTestServer::Mode>
{
protected:
    static void TearDownTestSuite() { servers.clear(); }

    void SetUp() override
    {
        std::unique_ptr<testing_support::FtpTestServer> &started = servers[GetParam()];
        if (!started)
            started = std::make_unique<testing_support::FtpTestServer>(GetParam());
        useServer(*started);
    }

public:
    // The three kinds of server, for INSTANTIATE_TEST_SUITE_P.
    static auto serverKinds()
    {
        using Mode = testing_support::FtpTestServer::Mode;
        return ::testing::Values(Mode::Overwrite, Mode::Strict, Mode::AutoRename);
    }
    static std::string
    kindName(const ::testing::TestParamInfo<testing_support::FtpTestServer::Mode> &info)
    {
        return testing_support::FtpTestServer::modeName(info.param);
    }

protected:
    static std::map<testing_support::FtpTestServer::Mode,
                    std::unique_ptr<testing_support::FtpTestServer>>
        servers;
};

inline std::map<testing_support::FtpTestServer::Mode,
                std::unique_ptr<testing_support::FtpTestServer>>
    TransferSitesFixture::servers;
