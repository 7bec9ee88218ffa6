#pragma once

#include "ciphers/clsEncripta.h"
#include "client/transfer/TransferLimits.h"
#include "support/files/TestFiles.h"
#include "support/sitedb/SiteDatabase.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <utility>

// Documents of one site for another, each with a text and attachments of its own, and the
// check that the receiver's inbox holds each of them exactly once with its own content: the
// text and every attachment's name and bytes, not only the file's name.
class Deliveries
{
public:
    Deliveries(QString emissor, QString receptor, QString contribuinte, QString chave)
        : m_emissor(std::move(emissor))
        , m_receptor(std::move(receptor))
        , m_contribuinte(std::move(contribuinte))
        , m_chave(std::move(chave))
    {
    }

    // One document: its text and up to two attachments (an empty name is none).
    struct Document
    {
        QString texto;
        QString nomes[2];
        QByteArray anexos[2];
    };

    // The outgoing row of a document, as the site's programs write it.
    testing_support::OutboxRow row(const Document &d) const
    {
        ciphers::clsEncripta cifra;
        testing_support::OutboxRow row;
        row.Emissor = m_emissor;
        row.Receptor = m_receptor;
        row.Tipo = QStringLiteral("0101");
        row.Contribuinte = m_contribuinte;
        row.Conteudo = cifra.Encripta(0, m_chave, d.texto);
        row.NomeFicheiro1 = d.nomes[0];
        row.Anexo1 = d.anexos[0];
        row.NomeFicheiro2 = d.nomes[1];
        row.Anexo2 = d.anexos[1];
        return row;
    }

    // Adds a document to the sender's outbox; returns its NumRegisto.
    int add(testing_support::SiteDatabase &sender, const Document &d)
    {
        const int numero = sender.addOutboxRow(row(d));
        m_sent.insert(numero, d);
        ++m_next;
        return numero;
    }

    // Adds n documents to the sender's outbox. Their attachments vary: none, a small one,
    // one large enough to be opened on the package workers, and two.
    void add(testing_support::SiteDatabase &sender, int n)
    {
        for (int i = 0; i < n; ++i)
            add(sender, small(m_next));
    }

    // Adds n documents whose sizes are drawn over the whole range a site sends: most of them
    // small, some with long texts, large attachments or both, up to packages near the send
    // limit but never over it, since every one must travel.
    void addDrawn(testing_support::SiteDatabase &sender, int n, QRandomGenerator &random)
    {
        // A package holds its attachments enciphered, a few bytes larger, and its text as
        // hexadecimal cipher text deflated to about 1.14 bytes a character, plus a few hundred
        // bytes: what is drawn stays this far below the limit.
        constexpr qint64 kRoom = dravik::TransferLimits::kSendLimit - 64 * 1024;
        const auto textFor = [](qint64 bytes) {
            return bytes * 5 / 6;
        };
        constexpr qint64 kLongText = 4096;
        constexpr qint64 kLargeAttachment = dravik::TransferLimits::kPooledSize;
        // Each of the three large kinds below comes once in this many documents.
        constexpr int kOneIn = 30;
        for (int i = 0; i < n; ++i) {
            const int id = m_next;
            Document d = small(id);
            const qint64 room = kRoom - d.anexos[0].size() - d.anexos[1].size();
            switch (random.bounded(kOneIn)) {
            case 0: // a long text
                d.texto = text(logUniform(random, kLongText, textFor(room)), id);
                break;
            case 1: // a large attachment, and at times an empty one beside it
                d.nomes[0] = QStringLiteral("grande%1.bin").arg(id);
                d.anexos[0] =
                    testing_support::noise(int(logUniform(random, kLargeAttachment, kRoom)), id);
                d.nomes[1] = random.bounded(2) ? QStringLiteral("vazio%1.txt").arg(id) : QString();
                d.anexos[1] = {};
                break;
            case 2: { // both, in place of the second attachment
                const qint64 left = room + d.anexos[1].size();
                const qint64 texto = logUniform(random, kLongText, textFor(left / 2));
                d.texto = text(texto, id);
                d.nomes[1] = QStringLiteral("grande%1.bin").arg(id);
                d.anexos[1] = testing_support::noise(
                    int(logUniform(random, kLargeAttachment, left - texto * 6 / 5)), id + 200000);
                break;
            }
            default:
                break;
            }
            add(sender, d);
        }
    }

    // A text of n characters for document id, as a site writes one: its sender's code, lines
    // that name the document, and characters outside ASCII.
    QString text(qint64 n, int id) const
    {
        QString t = m_emissor;
        t.reserve(n + 64);
        for (int line = 1; t.size() < n; ++line)
            t += QStringLiteral(" Documento %1, linha %2: çãõ €\r\n").arg(id).arg(line);
        t.truncate(n);
        return t;
    }

    int count() const { return int(m_sent.size()); }
    // The bytes of the documents' texts and attachments, all of them and the largest document's.
    qint64 bytes() const
    {
        qint64 total = 0;
        for (const Document &d : m_sent)
            total += size(d);
        return total;
    }
    qint64 largest() const
    {
        qint64 most = 0;
        for (const Document &d : m_sent)
            most = std::max(most, size(d));
        return most;
    }

    // What the receiver's inbox gets wrong, in words; the counts of each kind in the figures.
    struct Check
    {
        int unsent = 0; // rows the sender has not marked sent
        int lost = 0; // sent, and nowhere in the inbox
        int duplicated = 0; // more than one inbox row under its name
        int wrongContent = 0; // an inbox row under its name with another content
        int unknown = 0; // inbox rows under a name no document was sent as
        QStringList problems;
        bool allDelivered() const
        {
            return unsent + lost + duplicated + wrongContent + unknown == 0;
        }
    };
    Check check(const testing_support::SiteDatabase &sender,
                const testing_support::SiteDatabase &receiver) const
    {
        Check result;
        ciphers::clsEncripta cifra;
        QMultiHash<QString, QVariantMap> inbox;
        for (const QVariantMap &r : receiver.rows(QStringLiteral("select * from FicheirosRecebe")))
            inbox.insert(r.value(QStringLiteral("RecebidaNomeFicheiro")).toString(), r);
        QSet<QString> names;
        for (const QVariantMap &row : sender.rows(QStringLiteral(
                 "select NumRegisto, Enviada, EnviadaNomeFicheiro from FicheirosEnviar"))) {
            const int numero = row.value(QStringLiteral("NumRegisto")).toInt();
            // The sender's other rows are the test's own business.
            if (!m_sent.contains(numero))
                continue;
            const QString name = row.value(QStringLiteral("EnviadaNomeFicheiro")).toString();
            if (row.value(QStringLiteral("Enviada")).toString() != QStringLiteral("S")) {
                ++result.unsent;
                result.problems.append(QStringLiteral("row %1 not sent").arg(numero));
                continue;
            }
            names.insert(name);
            const QList<QVariantMap> stored = inbox.values(name);
            if (stored.isEmpty()) {
                ++result.lost;
                result.problems.append(QStringLiteral("%1 lost").arg(name));
                continue;
            }
            if (stored.size() > 1) {
                ++result.duplicated;
                result.problems.append(
                    QStringLiteral("%1 stored %2 times").arg(name).arg(stored.size()));
            }
            const Document &c = m_sent.value(numero);
            // The receiver numbers the attachments that travel in order: a document with a
            // second one only has it stored as its first.
            QList<std::pair<QString, QByteArray>> anexos;
            for (int i = 0; i < 2; ++i)
                if (!c.nomes[i].isEmpty())
                    anexos.append({c.nomes[i], c.anexos[i]});
            for (const QVariantMap &r : stored) {
                const QString texto =
                    cifra.Desencripta(0, m_chave, r.value(QStringLiteral("Conteudo")).toString());
                bool same = texto == c.texto;
                for (int i = 0; same && i < 2; ++i) {
                    const QString n = QString::number(i + 1);
                    same = r.value(QStringLiteral("NomeFicheiro") + n).toString()
                            == anexos.value(i).first
                        && r.value(QStringLiteral("Anexo") + n).toByteArray()
                            == anexos.value(i).second;
                }
                if (!same) {
                    ++result.wrongContent;
                    result.problems.append(
                        QStringLiteral("%1 holds another content: %2 (%3 characters, %4 sent)")
                            .arg(name, texto.left(40))
                            .arg(texto.size())
                            .arg(c.texto.size()));
                }
            }
        }
        for (const QString &name : inbox.uniqueKeys()) {
            if (!names.contains(name)) {
                ++result.unknown;
                result.problems.append(QStringLiteral("%1 stored but never sent").arg(name));
            }
        }
        return result;
    }

private:
    // The small documents: a short text, and none, a small one, one large enough to be opened
    // on the package workers, or two attachments.
    Document small(int id) const
    {
        Document d;
        d.texto = QStringLiteral("%1Documento %2 çãõ €\r\nlinha %2").arg(m_emissor).arg(id);
        switch (id % 4) {
        case 1:
            d.nomes[0] = QStringLiteral("nota%1.txt").arg(id);
            d.anexos[0] = testing_support::noise(500 + id * 37 % 3000, id);
            break;
        case 2:
            d.nomes[0] = QStringLiteral("fatura%1.pdf").arg(id);
            d.anexos[0] = testing_support::noise(70000 + id * 997 % 90000, id);
            break;
        case 3:
            d.nomes[0] = QStringLiteral("a%1.bin").arg(id);
            d.anexos[0] = testing_support::noise(1000 + id % 700, id);
            d.nomes[1] = QStringLiteral("b%1.bin").arg(id);
            d.anexos[1] = testing_support::noise(66000 + id * 131 % 20000, id + 100000);
            break;
        default:
            break;
        }
        return d;
    }
    static qint64 size(const Document &d)
    {
        return d.texto.size() + d.anexos[0].size() + d.anexos[1].size();
    }
    // A size from low to high, as likely in each order of magnitude as in any other.
    static qint64 logUniform(QRandomGenerator &random, qint64 low, qint64 high)
    {
        const double from = std::log(double(low));
        return qint64(std::exp(from + random.generateDouble() * (std::log(double(high)) - from)));
    }

    QString m_emissor;
    QString m_receptor;
    QString m_contribuinte;
    QString m_chave;
    int m_next = 1;
    QHash<int, Document> m_sent;
};
