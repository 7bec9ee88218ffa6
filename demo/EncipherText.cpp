// For a site that tries its set-up before its other programs write documents: the text read from
// standard input, enciphered as those programs keep a document's Conteudo (the network's
// Blowfish with the key ChaveCifra of the given Dravik.ini, as hexadecimal digits), for an
// outbox row written by hand.
#include "ciphers/clsEncripta.h"
#include "client/core/SiteSettings.h"
#include "runtime/RtError.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: dravik_encipher <Dravik.ini> < text\n");
        return 2;
    }
    try {
        const dravik::SiteSettings site = dravik::SiteSettings::Load(args.at(1));
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly))
            return 1;
        QString text = QString::fromUtf8(in.readAll());
        // The line end the shell adds is not part of the document.
        if (text.endsWith(u'\n'))
            text.chop(text.endsWith(QStringLiteral("\r\n")) ? 2 : 1);
        ciphers::clsEncripta cifra;
        std::printf("%s\n", cifra.Encripta(0, site.ChaveCifra, text).toLatin1().constData());
    } catch (const rt::Error &e) {
        std::fprintf(stderr, "%s\n", e.description().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
