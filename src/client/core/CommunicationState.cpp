#include "CommunicationState.h"

#include "CycleContext.h"
#include "CycleText.h"
#include "ErrorCause.h"
#include "SiteConnection.h"
#include "TransferFileName.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/mail/MailJob.h"
#include "runtime/RtError.h"
#include "runtime/Strings.h"
#include "util/BoundCommand.h"
#include "util/ProgramGlobals.h"

#include <utility>

using namespace util;

namespace dravik {

namespace {

// Login and password may be empty; server, sender and recipients may not.
bool smtpSettingsComplete(const CycleSettings &g)
{
    return !g.SmtpServer.isEmpty() && !g.SmtpFrom.isEmpty() && !g.SmtpTo.isEmpty();
}

// One mail to the configured recipients, through the mail window, which logs a failure.
void sendMail(const CycleSettings &g, const QString &subject, const QString &body)
{
    platform::MailRequest mail;
    mail.server = g.SmtpServer;
    mail.recipients = g.SmtpTo;
    mail.sender = g.SmtpFrom;
    mail.subject = subject;
    mail.body = body;
    mail.login = g.SmtpLogin;
    mail.password = g.SmtpPassword;
    platform::MailJob::Deliver(mail);
}

// The site's client codes, as the network knows it; none where they cannot be read.
QStringList siteCodes(ado::Connection &conn)
{
    QStringList codes;
    try {
        const std::unique_ptr<ado::Recordset> rs = BoundCommand::query(
            conn, QStringLiteral("Select Codigo from ClientesPLW Order By Codigo"), {});
        for (; !rs->Eof(); rs->MoveNext()) {
            const rt::Variant code = rs->Fields(QStringLiteral("Codigo")).Value();
            const QString text = code.isNull() ? QString() : rt::trim(code.toString());
            if (!text.isEmpty() && !codes.contains(text))
                codes.append(text);
        }
    } catch (const rt::Error &) {
        // A mail without the codes still says what failed.
    }
    return codes;
}

// A failure's mail: the text the log and the state row have, then the site that sends it (its
// client codes) and why it failed, so that whoever reads it at the head office knows where to
// look.
QString failureBody(const QString &text, const QStringList &codes, const QString &cause)
{
    QString body = text;
    if (!codes.isEmpty() || !cause.isEmpty())
        body += QStringLiteral("\r\n");
    if (!codes.isEmpty())
        body += QStringLiteral("\r\nCódigo do site: ") + codes.join(QStringLiteral(", "));
    if (!cause.isEmpty())
        body += QStringLiteral("\r\nCausa: ") + cause;
    return body;
}

// The table holds one row: it is inserted on the first call and updated after that. The
// text is a bound value, so quotes and lengths cannot break the statement; it is cut to
// the column, which SQL Server would otherwise refuse.
void writeActivity(ado::Connection &conn, bool failed, const QString &text)
{
    bool insertRow = false;
    try {
        insertRow = BoundCommand::count(conn,
                                        QStringLiteral("Select IsNull(Count(NumRegisto),0) as  "
                                                       "Contagem from Actividade"))
            == 0;
    } catch (const rt::Error &) {
        // A count that cannot be read: the update is tried.
    }

    const QString n = failed ? QStringLiteral("1") : QStringLiteral("0");
    const QString sql = insertRow
        ? QStringLiteral("Insert Into Actividade (Erro_Comunicacao, Erro_Comunicacao_Descricao) "
                         "Values (")
            + n + QStringLiteral(", ?)")
        : QStringLiteral("Update Actividade  Set Erro_Comunicacao=") + n
            + QStringLiteral(", Erro_Comunicacao_Descricao=? ");
    try {
        BoundCommand::execute(conn, sql, {text.left(CommunicationState::kDescriptionLength)});
    } catch (const rt::Error &) {
        // The row keeps its previous values; the mails still go out.
    }
}

} // namespace

QString CommunicationState::FailureWithoutMoment(const QString &text)
{
    // The moment is a blank and a text of the shape the clock's text has now: the same
    // characters, but that each run of digits may hold any number of digits. Read from the end,
    // each character once, whatever the length of the text (it may name many files).
    const QString now = CycleText::Agora();
    qsizetype t = text.size();
    for (qsizetype n = now.size(); n > 0;) {
        if (!now.at(n - 1).isDigit()) {
            if (t == 0 || text.at(t - 1) != now.at(n - 1))
                return text;
            --n;
            --t;
            continue;
        }
        while (n > 0 && now.at(n - 1).isDigit())
            --n;
        const qsizetype digitsEnd = t;
        while (t > 0 && text.at(t - 1).isDigit())
            --t;
        if (t == digitsEnd)
            return text;
    }
    if (t == 0 || text.at(t - 1) != u' ')
        return text;
    return text.left(t - 1);
}

void CommunicationState::takeOverEarlierFailure(ado::Connection &conn)
{
    try {
        if (BoundCommand::count(conn,
                                QStringLiteral("Select IsNull(Max(Erro_Comunicacao),0) as "
                                               "Erro_Comunicacao from Actividade"))
                .value_or(0)
            == 1) {
            globals().FalhaComunicada = true;
            m_rowHoldsFailure = true;
        }
    } catch (const rt::Error &) {
        // No row to read (a new table): nothing was reported before.
    }
}

void CommunicationState::RecordCommunicationState(CycleContext &context, bool failed,
                                                  const QString &text, const QString &cause)
{
    const bool failureInCycle = m_failureInCycle;
    (failed ? m_failureInCycle : m_successInCycle) = true;
    // A failure earlier in the cycle stands: the receive half's connection must not make the
    // state read success while the send half's documents wait.
    if (!failed && failureInCycle)
        return;

    const QString what = FailureWithoutMoment(text);
    const bool document = what.endsWith(TransferFileName::kExtension, Qt::CaseInsensitive);
    {
        const SiteConnection site(context, SiteConnection::OnFailure::Show);
        if (site.isOpen()) {
            if (!std::exchange(m_rowRead, true))
                takeOverEarlierFailure(*site);
            if (failed && mailIsDue(context, document, what))
                m_siteCodes = siteCodes(*site);
            writeActivity(*site, failed, text);
            m_rowHoldsFailure = failed;
        }
    }
    // Without its database the site still tells the head office of its failure, with what it
    // knows.
    if (failed)
        mailFailure(context, text, cause, document ? what : QString());
}

bool CommunicationState::mailIsDue(const CycleContext &context, bool document,
                                   const QString &what) const
{
    // Only the first failure of a run is mailed; the flag counts the attempt, so a mail
    // that could not be delivered is not retried at every failure. A document that fails
    // again after a recovery is not mailed again: a file that comes and goes on the server
    // must not send a mail every cycle.
    return !globals().FalhaComunicada && smtpSettingsComplete(context.settings())
        && !(document && m_documentsMailed.contains(what));
}

void CommunicationState::mailFailure(const CycleContext &context, const QString &text,
                                     const QString &cause, const QString &document)
{
    if (!mailIsDue(context, !document.isEmpty(), document))
        return;
    sendMail(context.settings(), QStringLiteral("Falha PLW"),
             failureBody(text, m_siteCodes, cause));
    if (!document.isEmpty())
        m_documentsMailed.insert(document);
    globals().FalhaComunicada = true;
}

void CommunicationState::EndCycleCommunicationState(CycleContext &context, bool stopped)
{
    const bool failed = std::exchange(m_failureInCycle, false);
    const bool succeeded = std::exchange(m_successInCycle, false);
    ado::Connection &conn = context.connection();
    const bool databaseOpen = conn.State() == ado::adStateOpen;
    // No step of the cycle could open the database: the site can do nothing, and says so.
    if (!databaseOpen && context.openErrorNumber != 0) {
        const QString line =
            QStringLiteral("Conecção: %1 - %2")
                .arg(QString::number(context.openErrorNumber), context.openErrorText);
        mailFailure(context, line + u' ' + CycleText::Agora(),
                    ErrorCause::Of(context.openErrorNumber, context.openErrorText), QString());
        return;
    }
    // A failure is over after a cycle that reported a success and no failure, or, its database
    // open, nothing at all: a site whose rows all stay (or that has none) needs no server. A
    // cycle the end cut short may have reported nothing only because it never reached the
    // server, which may still be out of reach.
    if (failed || !(succeeded || (databaseOpen && !stopped)))
        return;
    if (!succeeded) {
        // Nothing reported the success to the row: it is brought up to date here.
        if (!std::exchange(m_rowRead, true))
            takeOverEarlierFailure(conn);
        if (std::exchange(m_rowHoldsFailure, false))
            writeActivity(conn, false, QString());
    }

    ProgramGlobals &g = globals();
    if (!g.FalhaComunicada)
        return;
    if (smtpSettingsComplete(context.settings()))
        sendMail(context.settings(), QStringLiteral("PLW"),
                 QStringLiteral("A falha relatada anteriormente encontra-se resolvida."));
    g.FalhaComunicada = false;
}

CommunicationState &communicationState()
{
    static CommunicationState state;
    return state;
}

} // namespace dravik
