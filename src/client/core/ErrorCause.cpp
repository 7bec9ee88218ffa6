#include "ErrorCause.h"

#include "platform/ado/AdoTypes.h"
#include "runtime/ErrorNumbers.h"

#include <optional>

namespace dravik::ErrorCause {

namespace {

enum class Kind {
    DiskFull,
    ServerFull,
    DiskError,
    Locked,
    Deadlock,
    DatabaseMissing,
    CannotOpen,
    DamagedDatabase,
    ReadOnly,
    NoPermission,
    NoDatabaseOnServer,
    LoginRefused,
    ServerNotFound,
    LostConnection,
    ServerTimeout,
    NoDriver,
    TransactionEnded,
    RowGone,
    NotZip,
    TooLarge,
    FileMissing,
    DamagedPackage,
    NotDeciphered,
    TextMissing,
    LocalFile,
};

// A piece of text (lower case) that tells a cause. The scan takes the first clue the text
// holds, so a narrower clue stands before a wider one that its texts also hold ("Cannot open
// database … The login failed." is no refused password).
struct Clue
{
    const char *text;
    Kind kind;
};

constexpr Clue kClues[] = {
    // Room, here (SQLite, the package folders) and on the server.
    {"database or disk is full", Kind::DiskFull},
    {"no space left on device", Kind::DiskFull},
    {"could not allocate space", Kind::ServerFull},
    {"filegroup is full", Kind::ServerFull},
    {"transaction log for database", Kind::ServerFull},
    {"disk i/o error", Kind::DiskError},
    // Another program or connection.
    {"database is locked", Kind::Locked},
    {"database table is locked", Kind::Locked},
    {"lock request time out", Kind::Locked},
    {"deadlocked", Kind::Deadlock},
    // The database itself.
    {"não existe o ficheiro", Kind::DatabaseMissing},
    {"unable to open database file", Kind::CannotOpen},
    {"database disk image is malformed", Kind::DamagedDatabase},
    {"file is not a database", Kind::DamagedDatabase},
    {"readonly database", Kind::ReadOnly},
    {"database is read-only", Kind::ReadOnly},
    {"permission was denied", Kind::NoPermission},
    // SQL Server and the way to it.
    {"cannot open database", Kind::NoDatabaseOnServer},
    {"login failed", Kind::LoginRefused},
    {"does not exist or access denied", Kind::ServerNotFound},
    {"unavailable or does not exist", Kind::ServerNotFound},
    {"unable to connect: adaptive server", Kind::ServerNotFound},
    {"unable to connect to data source", Kind::ServerNotFound},
    {"communication link failure", Kind::LostConnection},
    {"write to the server failed", Kind::LostConnection},
    {"read from the server failed", Kind::LostConnection},
    {"connection is broken", Kind::LostConnection},
    {"server connection timed out", Kind::ServerTimeout},
    {"timeout expired", Kind::ServerTimeout},
    {"data source name not found", Kind::NoDriver},
    {"can't open lib", Kind::NoDriver},
    {"driver is not available", Kind::NoDriver},
    {"ended by an earlier failure", Kind::TransactionEnded},
    {"row cannot be located", Kind::RowGone},
    // Packages and their work files.
    {"not a zip archive", Kind::NotZip},
    {"excede o tamanho máximo", Kind::TooLarge},
    {"no such file", Kind::FileMissing},
    {"ficheiro não encontrado", Kind::FileMissing},
    {"danificado", Kind::DamagedPackage},
    {"não foi possível decifrar", Kind::NotDeciphered},
    {"file not found", Kind::TextMissing},
    {"não foi possível escrever", Kind::LocalFile},
    {"não foi possível criar", Kind::LocalFile},
    {"write error", Kind::LocalFile},
};

std::optional<Kind> kindOf(int number, const QString &description)
{
    // The data layer gives this number to a failure the system's own error number calls a want
    // of room, whatever the driver's words ("disk I/O error").
    if (number == ado::ErrDiskFull)
        return Kind::DiskFull;
    for (const Clue &clue : kClues) {
        if (description.contains(QString::fromUtf8(clue.text), Qt::CaseInsensitive))
            return clue.kind;
    }
    // The data layer gives this number to a refusal it knows by the server's own codes, whatever
    // the words.
    if (number == ado::ErrLoginFailed)
        return Kind::LoginRefused;
    return std::nullopt;
}

QString textOf(Kind kind)
{
    switch (kind) {
    case Kind::DiskFull:
        return QStringLiteral("Não há espaço em disco neste computador");
    case Kind::ServerFull:
        return QStringLiteral("A base de dados não tem espaço livre no servidor SQL Server");
    case Kind::DiskError:
        return QStringLiteral("Erro de leitura ou escrita no disco da base de dados");
    case Kind::Locked:
        return QStringLiteral("A base de dados está bloqueada por outro programa ou ligação");
    case Kind::Deadlock:
        return QStringLiteral("O servidor SQL Server anulou a transacção num bloqueio mútuo "
                              "(deadlock) com outro programa");
    case Kind::DatabaseMissing:
        return QStringLiteral("O ficheiro da base de dados não existe");
    case Kind::CannotOpen:
        return QStringLiteral("Não foi possível abrir o ficheiro da base de dados");
    case Kind::DamagedDatabase:
        return QStringLiteral("O ficheiro da base de dados está danificado");
    case Kind::ReadOnly:
        return QStringLiteral("A base de dados só pode ser lida: não há permissão para gravar "
                              "nela");
    case Kind::NoPermission:
        return QStringLiteral("O utilizador da base de dados não tem permissão para esta "
                              "operação");
    case Kind::NoDatabaseOnServer:
        return QStringLiteral("A base de dados não existe no servidor SQL Server ou o utilizador "
                              "não tem acesso a ela");
    case Kind::LoginRefused:
        return QStringLiteral("O servidor SQL Server recusou o utilizador ou a password");
    case Kind::ServerNotFound:
        return QStringLiteral("O servidor SQL Server não foi encontrado ou não aceita ligações");
    case Kind::LostConnection:
        return QStringLiteral("A ligação ao servidor SQL Server foi interrompida");
    case Kind::ServerTimeout:
        return QStringLiteral("O servidor SQL Server não respondeu a tempo");
    case Kind::NoDriver:
        return QStringLiteral("O controlador da base de dados não está instalado neste "
                              "computador");
    case Kind::TransactionEnded:
        return QStringLiteral("Uma falha anterior anulou a transacção: nada dela foi gravado");
    case Kind::RowGone:
        return QStringLiteral("O registo foi alterado ou apagado por outro programa depois de "
                              "lido");
    case Kind::NotZip:
        return QStringLiteral("O pacote não é um ficheiro zip");
    case Kind::TooLarge:
        return QStringLiteral("O pacote descomprime-se em mais do que um pacote pode ter");
    case Kind::FileMissing:
        return QStringLiteral("O ficheiro não existe (foi apagado ou movido)");
    case Kind::DamagedPackage:
        return QStringLiteral("O pacote está danificado");
    case Kind::NotDeciphered:
        return QStringLiteral("Um anexo do pacote não se decifra com a chave da rede");
    case Kind::TextMissing:
        return QStringLiteral("O pacote não traz o ficheiro de texto do documento");
    case Kind::LocalFile:
        return QStringLiteral("Não foi possível ler ou gravar o ficheiro neste computador");
    }
    return {};
}

// The room left in a folder short of it, as a fact beside a cause that is not a want of room.
QString roomLeft(const ShortOfRoom &room)
{
    constexpr qint64 kMiB = 1024 * 1024;
    if (room.bytesLeft < kMiB)
        return QStringLiteral(" (resta menos de 1 MB livre em \"%1\")").arg(room.folder);
    return QStringLiteral(" (restam %1 MB livres em \"%2\")")
        .arg(QString::number(room.bytesLeft / kMiB), room.folder);
}

} // namespace

QString Of(int number, const QString &description, const std::optional<ShortOfRoom> &shortOfRoom)
{
    std::optional<Kind> kind = kindOf(number, description);
    if (!kind)
        return {};
    switch (*kind) {
    case Kind::NotDeciphered:
        // Bytes that do not decipher came so from the sender (321); otherwise the work
        // file could not be read or written back.
        if (number != rt::ErrInvalidFileFormat)
            kind = Kind::LocalFile;
        break;
    case Kind::TextMissing:
        // 321: missing from the package just unpacked; 57: there but unreadable.
        if (number == rt::ErrDeviceIO)
            kind = Kind::LocalFile;
        else if (number != rt::ErrInvalidFileFormat)
            kind = Kind::FileMissing;
        break;
    default:
        break;
    }
    // A write that fails on a disk nearly full may well have failed for want of room, but the
    // error does not say so: the room is told beside it, not taken for its cause.
    if (shortOfRoom && (*kind == Kind::DiskError || *kind == Kind::LocalFile))
        return textOf(*kind) + roomLeft(*shortOfRoom);
    return textOf(*kind);
}

} // namespace dravik::ErrorCause
