#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>

namespace ado {
class Connection;
}

namespace testing_support {

// One outgoing document as the site's other programs write it.
struct OutboxRow
{
    QString Emissor = QStringLiteral("0101");
    QString Receptor = QStringLiteral("0202");
    QString Tipo = QStringLiteral("0001");
    QString Contribuinte = QStringLiteral("500100200");
    QString Conteudo; // CipherHexText
    int Modulo = 1;
    QString Enviada = QStringLiteral("N");
    int Resposta = 0;
    QString EnviadaNomeFicheiro;
    QString NomeFicheiro1; // used only when the attachment columns exist
    QByteArray Anexo1;
    QString NomeFicheiro2;
    QByteArray Anexo2;
};

// A site database on SQLite in a private temporary folder: the tables that the site's
// other programs own (FicheirosEnviar, FicheirosRecebe, ClientesPLW, each with the
// identity key NumRegisto), optionally already upgraded with the attachment columns.
// The program reaches it with SqlServer = server() and AppPath = folder() (use()).
class SiteDatabase
{
public:
    explicit SiteDatabase(bool withAttachmentColumns = false,
                          const QString &database = QStringLiteral("Parlow"));
    ~SiteDatabase();
    SiteDatabase(const SiteDatabase &) = delete;
    SiteDatabase &operator=(const SiteDatabase &) = delete;

    QString folder() const { return m_dir.path(); }
    QString file() const;
    QString database() const { return m_database; }
    QString server() const { return QStringLiteral("sqlite:"); }
    // Points the program-wide settings (SqlServer, SqlDatabase, AppPath) at this database.
    void use() const;

    int addOutboxRow(const OutboxRow &row); // returns NumRegisto
    void addClient(const QString &codigo, const QVariant &contribuinte);

    // Direct access for checks, beside the program's own connections.
    QVariant scalar(const QString &sql) const;
    QList<QVariantMap> rows(const QString &sql) const;
    bool exec(const QString &sql) const;
    bool hasColumn(const QString &table, const QString &column) const;

    // An open connection through the data-access stand-in.
    std::unique_ptr<ado::Connection> connect() const;

private:
    QTemporaryDir m_dir;
    QString m_database;
    QString m_connectionName;
    bool m_attachments;
};

} // namespace testing_support
