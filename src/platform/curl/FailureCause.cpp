/*
 * Turns libcurl failure codes and local file error texts into causes in Portuguese, then joins a
 * cause, the server and the technical text into one log line with the password masked out of that
 * text.
 */
#include "FailureCause.h"

#include <cerrno>

namespace platform::FailureCause {

QString ofNetwork(CURLcode code, long osErrno)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("O nome do servidor não foi encontrado");
    case CURLE_COULDNT_CONNECT:
        // A failed connect is refined by the system's error number: ECONNREFUSED gives the
        // refusal, ETIMEDOUT the same timeout text as CURLE_OPERATION_TIMEDOUT, and any number not
        // listed gives the general text.
        switch (osErrno) {
        case ECONNREFUSED:
            return QStringLiteral("O servidor recusou a ligação");
        case ETIMEDOUT:
            return QStringLiteral("O servidor não respondeu a tempo");
        case EHOSTUNREACH:
        case ENETUNREACH:
        case ENETDOWN:
            return QStringLiteral("Não há caminho na rede até ao servidor");
        default:
            return QStringLiteral("Não foi possível ligar ao servidor");
        }
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_FTP_ACCEPT_TIMEOUT:
        return QStringLiteral("O servidor não respondeu a tempo");
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("A ligação ao servidor foi interrompida");
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("O servidor recusou o utilizador ou a password");
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
        return QStringLiteral("A ligação segura (TLS) ao servidor falhou");
    case CURLE_WEIRD_SERVER_REPLY:
        return QStringLiteral("O servidor deu uma resposta que não se esperava");
    case CURLE_ABORTED_BY_CALLBACK:
        return QStringLiteral("A operação foi interrompida");
    // Every code not listed, CURLE_OK among them, yields an empty string.
    default:
        return {};
    }
}

QString ofLocalFile(const QString &errorText)
{
    // Matched as case-insensitive substrings, so "No space left on device" and "Disk quota
    // exceeded" both count as a full disk; anything else gets the general read-or-write text.
    if (errorText.contains(QLatin1String("No space left"), Qt::CaseInsensitive)
        || errorText.contains(QLatin1String("quota"), Qt::CaseInsensitive))
        return QStringLiteral("Não há espaço em disco neste computador");
    return QStringLiteral("Não foi possível ler ou gravar o ficheiro neste computador");
}

QString line(const QString &cause, const QString &server, const QString &technical,
             const QString &password)
{
    QString text = cause;
    // Each part is added only when present: cause "X", server "h:21" and no technical text give "X
    // (h:21)" with no dash.
    if (!server.isEmpty())
        text += QStringLiteral(" (%1)").arg(server);
    if (technical.isEmpty())
        return text;
    // Only what came from the server can hold an echo of the password.
    QString echoed = technical;
    // Every occurrence in the technical text is replaced, the cause and the server are left as
    // they are: password "abc" turns "PASS abc" into "PASS ***".
    if (!password.isEmpty())
        echoed.replace(password, QStringLiteral("***"));
    return text + QStringLiteral(" — ") + echoed;
}

} // namespace platform::FailureCause
