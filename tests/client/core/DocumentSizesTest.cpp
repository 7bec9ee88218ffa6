// Documents of every size a site sends, through the real send and receive cycles: texts from none
// to the longest a package carries, attachments from none to past the size limits, each limit at
// its edge on both sides. What may travel arrives once with its own text and attachments; what
// may not stays pending, and the log says why.
#include "Deliveries.h"
#include "TransferSitesFixture.h"

#include "ciphers/clsEncripta.h"
#include "client/transfer/SendCycle.h"
#include "client/transfer/TransferLimits.h"
#include "client/transfer/TransferPackage.h"
#include "support/files/TestFiles.h"

#include <QFileInfo>
#include <QHash>
#include <QList>
#include <limits>
#include <utility>

using namespace dravik;

namespace {

const QString Contribuinte34 = QStringLiteral("501234567");

using testing_support::noise;

// What becomes of a document at the sender.
enum class Outcome {
    Travels, // sent, and stored once by the receiver
    Held, // a package over the send limit: pending, said and noticed once per run
    Never, // a package over the maximum size: pending, said once per run
    Refused, // no receiver could read it: pending, said once per run
};

struct Case
{
    QString what;
    Deliveries::Document document;
    Outcome outcome = Outcome::Travels;
    qint64 packageSize = 0; // the exact size its package was built to; 0: none in particular
};

// The check that an outgoing row's text is the hexadecimal cipher text the site's programs store
// takes texts of any length, and refuses any other text wherever its fault lies.
TEST(CipherTextCheck, TakesTextsOfEveryLengthAndRefusesAFaultAnywhere)
{
    const QString chave = QStringLiteral("chave-de-teste");
    const Deliveries textos {QStringLiteral("0012"), QStringLiteral("0034"), Contribuinte34, chave};
    ciphers::clsEncripta cifra;
    const QString naoCifrado = QStringLiteral("não está cifrado com a chave da rede");
    for (const qsizetype n : {qsizetype(1), qsizetype(21828), qsizetype(21829), qsizetype(22000),
                              qsizetype(1024 * 1024), qsizetype(6 * 1024 * 1024)}) {
        SCOPED_TRACE(n);
        OutgoingRow row;
        row.NumRegisto = QStringLiteral("7");
        row.Emissor = QStringLiteral("0012");
        row.Receptor = QStringLiteral("0034");
        row.Tipo = QStringLiteral("0101");
        const QString texto = textos.text(n, 1);
        row.Conteudo = cifra.Encripta(0, chave, texto);
        EXPECT_EQ(TransferPackage::Refusal(row, texto), QString());
        // Either case of the digits, as the cipher reads them.
        const QString maiusculas = std::exchange(row.Conteudo, row.Conteudo.toLower());
        EXPECT_EQ(TransferPackage::Refusal(row, texto), QString());
        for (const qsizetype at : {qsizetype(0), maiusculas.size() / 2, maiusculas.size() - 1}) {
            row.Conteudo = maiusculas;
            row.Conteudo[at] = u'G';
            EXPECT_TRUE(TransferPackage::Refusal(row, texto).contains(naoCifrado)) << at;
        }
        // An odd number of digits is no cipher text either.
        row.Conteudo = maiusculas.chopped(1);
        EXPECT_TRUE(TransferPackage::Refusal(row, texto).contains(naoCifrado));
    }
}

// Sizes do not change how a server names files: one kind of server serves them all.
class DocumentSizesTest : public TransferSites
{
protected:
    void SetUp() override
    {
        useServer(m_server);
        b.db.addClient("0034", Contribuinte34);
        a.db.addClient("0012", "509999999");
    }

    static QString baseName(int numero)
    {
        return QStringLiteral("E0012R0034T0101N%1").arg(numero, 12, 10, QChar(u'0'));
    }

    // The size of the package the send cycle builds for the document, by the package's own code.
    qint64 packageSize(const Deliveries::Document &d) const
    {
        const testing_support::OutboxRow row = toB.row({});
        OutgoingRow r;
        r.NumRegisto = QStringLiteral("1"); // the name's length is the same for every number
        r.Emissor = row.Emissor;
        r.Receptor = row.Receptor;
        r.Tipo = row.Tipo;
        r.Contribuinte = row.Contribuinte;
        r.Modulo = QString::number(row.Modulo);
        for (int i = 0; i < 2; ++i) {
            r.NomeFicheiro[i] = d.nomes[i];
            r.Anexo[i] = d.anexos[i];
        }
        ciphers::clsEncripta cifra;
        try {
            const std::unique_ptr<TransferPackage> package = TransferPackage::FromOutgoingRow(
                std::move(r), d.texto, cifra, QString::fromLatin1(Chave));
            return QFileInfo(package->PackagePath()).size();
        } catch (const std::exception &e) {
            ADD_FAILURE() << e.what();
            return -1;
        }
    }

    // A document with a short text and one attachment whose package is exactly size bytes. The
    // attachment's length sets the size to within a cipher block (8 bytes), its name's to within
    // 2 (an archive holds each name twice), and the text, whose compressed size varies with its
    // content, the last byte.
    Deliveries::Document packageOf(qint64 size, int seed) const
    {
        // An attachment 12 bytes short of a multiple of 8 fills its envelope exactly, so that
        // each 8 bytes more make the package 8 bytes larger.
        const qint64 start = std::max<qint64>(size - 4096, 0) / 8 * 8 + 4;
        for (int variant = 0; variant < 64 && !HasFailure(); ++variant) {
            Deliveries::Document d;
            d.texto = QStringLiteral("0012 Documento %1 de %2 bytes, variante %3")
                          .arg(seed)
                          .arg(size)
                          .arg(variant);
            d.nomes[0] = QStringLiteral("anexo.bin");
            d.anexos[0] = noise(int(start), seed);
            const qint64 gap = size - packageSize(d);
            if (gap < 0 || gap % 2 != 0)
                continue;
            d.nomes[0] = QStringLiteral("anexo%1.bin").arg(QString(gap % 8 / 2, u'x'));
            d.anexos[0] = noise(int(start + gap / 8 * 8), seed);
            if (packageSize(d) == size)
                return d;
        }
        ADD_FAILURE() << "no package of " << size << " bytes could be made";
        return {};
    }

    // The longest text whose package (a text alone) is at most limit bytes, and its package's
    // size: the package of one character more is over the limit. Texts of one length differ by a
    // few hundred bytes once compressed, so this is the longest of this text's.
    struct Longest
    {
        qsizetype length = 0;
        qint64 packageSize = 0;
    };
    Longest longestText(qint64 limit, int seed) const
    {
        // A text that cannot be packed ends the search, as the failure it is.
        const QString whole = toB.text(qsizetype(limit), seed);
        QHash<qsizetype, qint64> sizes;
        const auto sizeOf = [&](qsizetype n) {
            Deliveries::Document d;
            d.texto = whole.left(n);
            const qint64 size = packageSize(d);
            return sizes[n] = size < 0 ? std::numeric_limits<qint64>::max() : size;
        };
        // The package grows about in proportion to the text: two lengths give the first guess.
        const qsizetype low = qsizetype(limit / 2);
        const qint64 lowSize = sizeOf(low);
        const qint64 highSize = sizeOf(2 * low);
        if (HasFailure())
            return {};
        const qsizetype guess =
            low + qsizetype(double(limit - lowSize) * double(low) / double(highSize - lowSize));
        // From the guess, steps that double until the limit lies between two lengths.
        qsizetype fits = guess;
        qsizetype over = guess;
        if (sizeOf(guess) <= limit) {
            for (qsizetype step = 64; sizeOf(over = fits + step) <= limit && !HasFailure();
                 step *= 2)
                fits = over;
        } else {
            for (qsizetype step = 64; sizeOf(fits = over - step) > limit && !HasFailure();
                 step *= 2)
                over = fits;
        }
        while (over - fits > 1) {
            const qsizetype middle = fits + (over - fits) / 2;
            (sizeOf(middle) <= limit ? fits : over) = middle;
        }
        return {fits, sizes.value(fits)};
    }

    // Puts every case in A's outbox, runs two cycles of A's send half (what is held is said at
    // each) and one of B's receive half, and checks what became of each document.
    void run(const QList<Case> &cases)
    {
        QList<int> numeros;
        for (const Case &c : cases)
            numeros.append(c.outcome == Outcome::Travels ? toB.add(a.db, c.document)
                                                         : a.db.addOutboxRow(toB.row(c.document)));
        send(a);
        send(a);
        receive(b);

        const Deliveries::Check arrived = toB.check(a.db, b.db);
        EXPECT_TRUE(arrived.allDelivered())
            << (arrived.problems + notifier.log).join(u'\n').toStdString();
        for (qsizetype i = 0; i < cases.size(); ++i)
            expectOutcome(cases.at(i), numeros.at(i));
    }

    void expectOutcome(const Case &c, int numero)
    {
        SCOPED_TRACE(c.what.toStdString());
        const QString base = baseName(numero);
        const QString nome = base + QStringLiteral(".plw");
        const QString demasiadoGrande =
            "O ficheiro " + base + " é demasiado grande para o protocolo PLW. Não será enviado";
        const QString nunca =
            "O ficheiro " + base + " tem mais de 20 MB e nunca poderá ser enviado.";
        const int avisos = noticesFor(base);
        const QString enviada =
            a.db.scalar(QStringLiteral("select Enviada from FicheirosEnviar where NumRegisto=%1")
                            .arg(numero))
                .toString();
        if (c.outcome == Outcome::Travels) {
            // Fetched by B, under its own name, and as large as it was built to be.
            EXPECT_EQ(enviada, QStringLiteral("S"));
            ASSERT_TRUE(noServidor().contains("x_" + nome))
                << noServidor().join(u' ').toStdString();
            if (c.packageSize > 0) {
                EXPECT_EQ(QFileInfo(caminhoNoServidor("x_" + nome)).size(), c.packageSize);
            }
            EXPECT_EQ(logCount(demasiadoGrande), 0);
            return;
        }
        // Pending, and never on the server under either of its names.
        EXPECT_EQ(enviada, QStringLiteral("N"));
        EXPECT_FALSE(noServidor().contains(nome));
        EXPECT_FALSE(noServidor().contains("x_" + nome));
        switch (c.outcome) {
        case Outcome::Held:
            // Said once in the run, though two cycles take it.
            EXPECT_EQ(logCount(demasiadoGrande), 1) << notifier.log.join(u'\n').toStdString();
            EXPECT_EQ(avisos, 1);
            EXPECT_EQ(logCount(nunca), 0);
            break;
        case Outcome::Never:
            EXPECT_EQ(logCount(nunca), 1) << notifier.log.join(u'\n').toStdString();
            EXPECT_EQ(logCount(demasiadoGrande), 0);
            EXPECT_EQ(avisos, 0);
            break;
        case Outcome::Refused:
            EXPECT_EQ(notifier.log
                          .filter(QStringLiteral("O documento com NumRegisto %1 não pode ser "
                                                 "enviado: ")
                                      .arg(numero))
                          .size(),
                      1)
                << notifier.log.join(u'\n').toStdString();
            EXPECT_EQ(avisos, 0);
            break;
        case Outcome::Travels:
            break;
        }
    }

    // The notices of type 4900 in A's inbox that name the package.
    int noticesFor(const QString &base) const
    {
        int n = 0;
        for (const QVariantMap &r :
             a.db.rows(QStringLiteral("select Conteudo from FicheirosRecebe where Tipo='4900'")))
            n += decifrar(r.value(QStringLiteral("Conteudo")).toString())
                == "Ficheiro " + base + " demasiado grande.";
        return n;
    }

    testing_support::FtpTestServer m_server;
    // The envelopes' random words fixed, so that a package built twice has one size.
    testing_support::SequenceRandom fixedRandom {{0x40000000u}};
    rt::ScopedRandom installedRandom {&fixedRandom};
    Site a;
    Site b;
    Deliveries toB {QStringLiteral("0012"), QStringLiteral("0034"), Contribuinte34,
                    QString::fromLatin1(Chave)};
};

// A text is kept as hexadecimal cipher text, twice as long as the text itself: a text of 21,829
// characters or more is one of 43,690 digits or more.
TEST_F(DocumentSizesTest, TextsOfEveryLengthArriveOnceWithTheirOwnText)
{
    const Longest longest = longestText(TransferLimits::kSendLimit, 9);
    RecordProperty("longest_text", std::to_string(longest.length));
    const auto texto = [this](qsizetype n, int seed) {
        Deliveries::Document d;
        d.texto = toB.text(n, seed);
        return d;
    };
    run({
        // The header's first field is the text's first four characters, and a reader drops an
        // empty field: no receiver could read a document without text.
        {"no text", texto(0, 1), Outcome::Refused},
        {"one character", texto(1, 2)},
        {"four characters", texto(4, 3)},
        {"21,828 characters", texto(21828, 4)},
        {"21,829 characters", texto(21829, 5)},
        {"22,000 characters", texto(22000, 6)},
        {"100 KB", texto(100 * 1024, 7)},
        {"1 MB", texto(1024 * 1024, 8)},
        {"the longest a package carries", texto(longest.length, 9), Outcome::Travels,
         longest.packageSize},
        {"one character longer", texto(longest.length + 1, 9), Outcome::Held},
    });
}

TEST_F(DocumentSizesTest, AttachmentsOfEverySizeArriveOnceWithTheirOwnBytes)
{
    const auto anexos = [](std::initializer_list<qsizetype> sizes, int seed) {
        Deliveries::Document d;
        d.texto = QStringLiteral("0012 Documento com anexos %1").arg(seed);
        int i = 0;
        for (const qsizetype size : sizes) {
            d.nomes[i] = QStringLiteral("anexo%1-%2.bin").arg(seed).arg(i + 1);
            d.anexos[i] = noise(int(size), seed * 2 + i);
            ++i;
        }
        return d;
    };
    const auto pacote = [this](qint64 size, int seed, Outcome outcome) {
        return Case {QStringLiteral("a package of %1 bytes").arg(size), packageOf(size, seed),
                     outcome, size};
    };
    constexpr qint64 kPooled = TransferLimits::kPooledSize;
    constexpr qint64 kSend = TransferLimits::kSendLimit;
    constexpr qint64 kMaximum = TransferLimits::kMaximumSize;
    run({
        {"an empty attachment", anexos({0}, 1)},
        {"one byte", anexos({1}, 2)},
        {"64 KB", anexos({64 * 1024}, 3)},
        {"1 MB", anexos({1024 * 1024}, 4)},
        {"two: empty and 64 KB", anexos({0, 64 * 1024}, 5)},
        // Opened on the cycles' thread below this size, on the package workers from it.
        pacote(kPooled - 1, 6, Outcome::Travels),
        pacote(kPooled, 7, Outcome::Travels),
        pacote(kSend, 8, Outcome::Travels),
        pacote(kSend + 1, 9, Outcome::Held),
        pacote(kMaximum, 10, Outcome::Held),
        pacote(kMaximum + 1, 11, Outcome::Never),
    });
}

} // namespace
