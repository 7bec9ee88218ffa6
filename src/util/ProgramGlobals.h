#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

class EDiv;
class CSql;

// One currency of the amounts-in-words table: code, an unused text, unit singular and
// plural, hundredth singular and plural.
struct MoedaInfo
{
    QString Codigo;
    QString Descricao;
    QString UnidadeSingular;
    QString UnidadePlural;
    QString CentesimoSingular;
    QString CentesimoPlural;
};

// The program's one set of program-wide variables. Secrets (FTP account, cipher key,
// SQL login) start empty: they come from the site settings file and "Config.xml".
struct ProgramGlobals
{
    ProgramGlobals();
    ~ProgramGlobals();
    ProgramGlobals(const ProgramGlobals &) = delete;
    ProgramGlobals &operator=(const ProgramGlobals &) = delete;

    // A failure mail went out and its recovery is owed. Owned by the cycles' thread (the
    // transfer cycles' communication state): no other thread touches it once that thread runs.
    bool FalhaComunicada = false;
    std::int16_t TipoLigacao = 0;
    std::int16_t TipoActivacao = 0;
    std::int16_t TempoActiva = 0;
    std::int16_t TempoRecebe = 0;
    QString Ligacao;
    bool ActualizaAuto = false;
    std::int32_t TempoVerificacao = 0;
    QString FtpHost;
    QString FtpUser;
    QString FtpPassword;
    QString FtpPastaEnvio = QStringLiteral("lixo/plwreceive");
    QString FtpPastaRecepcao = QStringLiteral("lixo/plwsend");
    QString AppPath;
    QString ChaveCifra;
    std::unique_ptr<EDiv> GlobalEDiv;
    CSql *GlobalCSql = nullptr; // owned by the start routine, not by this record
    QString RegionalSepData;
    QString RegionalFormatoData;
    QString RegionalSepMilhares;
    QString RegionalSepDecimal;
    QString RegionalAgrupamento;
    QString RegionalSepHora;
    QString RegionalSepDataCopia;
    QString MoedaPadrao;
    QString MoedaSecundaria;
    std::int16_t AlertResultado = 0;
    QList<MoedaInfo> TabelaMoedas;
    QString EmpresaActual;
    QString AnoCambios;
    std::int32_t UltimoErroNumero = 0;
    QString UltimoErroTexto;
    bool SqlSegurancaIntegrada = false;
    bool SqlLoginSysAdmin = false;
    // User IDs (compared in upper case) that pass every access-rights check without a
    // lookup. A site setting (SuperUtilizadores in Dravik.ini), empty unless the site names
    // some.
    QStringList AccessSuperUsers;
    // The time server of the send cycle (ServidorHora in Dravik.ini); none until the start-up
    // reads it.
    QString TimeServer;
    QString SqlServer;
    QString SqlPassword;
    QString SqlLogin;
    QString SqlDatabase = QStringLiteral("Parlow");
    bool VerdadeiroListView = true;
    QString SmtpServer;
    QString SmtpLogin;
    QString SmtpPassword;
    QString SmtpFrom;
    QString SmtpTo;
    QString TrayTip;
};

// The one record. Every library reaches it here. The window's thread owns it: the start-up
// fills it before the cycles' thread runs, and only the window's thread changes it after.
// The cycles' thread reads only what the start-up set for good (the utility and database
// objects, the program folder), takes its settings as a copy made on the window's thread,
// and writes FalhaComunicada alone.
ProgramGlobals &globals();

// The one utility object; raises "Object required" (424) before the start routine made it.
EDiv &globalEDiv();

// Puts every field back to its start value (tests, and a fresh start in one process).
void resetProgramGlobals();
