#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

namespace testing_support {

class FtpTestServer;

// A site's program folder as the real Dravik runs from it: the program copied from
// programFolder, its site settings for the server with that cipher key, and "Config.xml"
// with a cycle every second on the embedded database, running, plus the keys in
// configExtra. False when a file cannot be written.
bool makeSiteFolder(const QString &folder, const QString &programFolder,
                    const FtpTestServer &server, const QString &chave,
                    const QByteArray &configExtra = {});

// The environment the programs run in: offscreen when there is no display.
QProcessEnvironment programEnvironment();

} // namespace testing_support
