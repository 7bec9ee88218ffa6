/*
 * Tests the updater's tray balloon through RecordingBalloon, which counts icon adds, modifies and
 * removes and keeps each balloon it shows. It also tests UpdaterSettings::Load on a Rastel.ini
 * written into a temporary folder: the values read, which public key is chosen, and the refusal
 * messages. Those messages must name the problem and the file but never the password. A separate
 * test compares the key compiled into this build with the test PEM file.
 */
#include "UpdaterPaths.h"
#include "UpdaterTestSupport.h"
#include "runtime/RtError.h"
#include "support/files/TestFiles.h"
#include "updater/core/PackageSignature.h"
#include "updater/core/UpdaterSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

// The key of a build made with the key option set to tests/updater/data/test-public.pem.
namespace updater_test_key {
QByteArray BuiltInPublicKey();
}

using namespace rastel;
using namespace testing_support;

TEST(Balloon, ArgumentsOrPropertiesAndATimeoutThatExpires)
{
    RecordingBalloon b;
    b.setBalloonText("texto");
    b.setBalloonTitle("título");
    b.setBalloonIconType(2);
    b.setBalloonTimeOut(3000);
    EXPECT_FALSE(b.Visible());
    // Hidden: the icon is added with its balloon and stays.
    b.ShowNotifyBalloonTip("", "", -1, -1);
    EXPECT_TRUE(b.Visible());
    EXPECT_EQ(b.adds, 1);
    ASSERT_EQ(b.balloons.size(), 1);
    EXPECT_EQ(b.balloons[0].text, "texto");
    EXPECT_EQ(b.balloons[0].title, "título");
    EXPECT_EQ(b.balloons[0].iconType, 2);
    EXPECT_EQ(b.balloons[0].timeoutMs, 3000);

    // A second show while visible adds no icon; it uses the arguments given and leaves the
    // properties as they were.
    b.ShowNotifyBalloonTip("Outro", "TEVRA", 3, 1000);
    EXPECT_EQ(b.adds, 1);
    EXPECT_EQ(b.balloons[1].text, "Outro");
    EXPECT_EQ(b.balloons[1].iconType, 3);
    EXPECT_EQ(b.balloons[1].timeoutMs, 1000);
    // The properties keep their values.
    EXPECT_EQ(b.BalloonText(), "texto");
    EXPECT_EQ(b.BalloonIconType(), 2);

    // -1 with no timeout of its own, and 0, would never expire.
    b.setBalloonTimeOut(0);
    b.ShowNotifyBalloonTip("a", "TEVRA", 1, -1);
    b.ShowNotifyBalloonTip("b", "TEVRA", 1, 0);
    EXPECT_EQ(b.balloons[2].timeoutMs, CBalloonToolTipNotify::kDefaultTimeoutMs);
    EXPECT_EQ(b.balloons[3].timeoutMs, CBalloonToolTipNotify::kDefaultTimeoutMs);
    EXPECT_EQ(CBalloonToolTipNotify::kDefaultTimeoutMs, 10000);
}

TEST(Balloon, TextsAreCutToTheirRoomAndChangesReachAShownIcon)
{
    RecordingBalloon b;
    // 200 characters are cut to 127; no modify call is made while the icon is hidden.
    b.setText(QString(200, u'x'));
    EXPECT_EQ(b.Text().size(), 127);
    EXPECT_EQ(b.modifies, 0);
    b.setVisible(true);
    // Each change while shown, the text and then the icon, sends one modify, so the count is 2.
    b.setText("Rastel - Actualizações");
    b.setTrayIcon(QIcon());
    EXPECT_EQ(b.modifies, 2);
    // The balloon text is cut to 255 characters and the title to 63.
    b.ShowNotifyBalloonTip(QString(300, u'y'), QString(100, u't'), 1, 1000);
    EXPECT_EQ(b.balloons[0].text.size(), 255);
    EXPECT_EQ(b.balloons[0].title.size(), 63);
    // Hiding the icon removes it once.
    b.setVisible(false);
    EXPECT_FALSE(b.shown);
    EXPECT_EQ(b.removes, 1);
}

class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Permissions are set after writing, because Load checks the ini's mode.
    void write(const QByteArray &text,
               QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner)
    {
        writeFile(ini(), text);
        QFile::setPermissions(ini(), mode);
    }
    QString ini() const { return dir.filePath("Rastel.ini"); }
    // Returns the description of the rt::Error that Load throws, or an empty string when Load
    // accepts the folder.
    QString refusal()
    {
        try {
            UpdaterSettings::Load(dir.path());
        } catch (const rt::Error &e) {
            return e.description();
        }
        return {};
    }
    QTemporaryDir dir;
};

// Comment lines starting with ; and #, a key padded with blanks and ending in CRLF, a backslash in
// the user and a line without '=' check that Load skips notes and stray lines and trims values.
const QByteArray kAccount = "; conta\n# outra nota\n  ServidorActualizacoes = ftp.x:2121 \r\n"
                            "UtilizadorActualizacoes=parlow\\actualizacoes\n"
                            "PasswordActualizacoes=QUERNAX\nlinha sem igual\n";

TEST_F(SettingsTest, ReadsTheAccountAndThePublicKeyNamedBesideIt)
{
    write(kAccount);
    UpdaterSettings s = UpdaterSettings::Load(dir.path());
    EXPECT_EQ(s.ServidorActualizacoes, "ftp.x:2121");
    EXPECT_EQ(s.UtilizadorActualizacoes, "parlow\\actualizacoes");
    EXPECT_EQ(s.PasswordActualizacoes, "QUERNAX");
    // PastaDownloads is not in the file, so this value comes from Load itself.
    EXPECT_EQ(s.PastaDownloads, "/downloads");
    EXPECT_TRUE(s.PublicKey.isEmpty());

    // Without a key named, the one the program was built with.
    const SigningKey key;
    const SigningKey builtIn;
    ASSERT_TRUE(key.valid() && builtIn.valid());
    // builtIn stands in for the key compiled into the program; with no PublicKey line, Load uses
    // the key it is given and names no file.
    s = UpdaterSettings::Load(dir.path(), builtIn.publicKeyPem());
    EXPECT_EQ(s.PublicKey, builtIn.publicKeyPem());
    EXPECT_TRUE(s.PublicKeyFile.isEmpty());

    QFile::copy(key.publicKeyPath(), dir.filePath("chave.pem"));
    // A PublicKey line names a file relative to the ini's folder and wins over the built-in key;
    // PublicKeyFile holds its full path.
    write(kAccount + "PublicKey=chave.pem\n");
    s = UpdaterSettings::Load(dir.path(), builtIn.publicKeyPem());
    EXPECT_EQ(s.PublicKey, key.publicKeyPem());
    EXPECT_EQ(s.PublicKeyFile, dir.filePath("chave.pem"));
}

// The build's key option: the PEM text compiled in as it is in the file.
TEST(BuiltInKey, TheBuildsKeyIsThePemFile)
{
    // The bytes must match exactly, so the compiled text keeps the file's line endings.
    EXPECT_EQ(updater_test_key::BuiltInPublicKey(), readFile(UpdaterPaths::kTestPublicKey));
    EXPECT_TRUE(PackageSignature::isPublicKey(updater_test_key::BuiltInPublicKey()));
}

TEST_F(SettingsTest, RefusalsSayWhatIsWrongWithoutTheValues)
{
    // Read access for others or for the group is refused, and the message says what to run to fix
    // it.
    write(kAccount, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    EXPECT_TRUE(refusal().contains(u"pode ser lido por outros"_qs)) << refusal().toStdString();
    write(kAccount, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    EXPECT_TRUE(refusal().contains(u"chmod 600"_qs));

    // A missing user is named in quotes, and the message never repeats the password that is there.
    write("ServidorActualizacoes=ftp.x\nPasswordActualizacoes=QUERNAX\n");
    EXPECT_TRUE(refusal().contains(u"\"UtilizadorActualizacoes\""_qs));
    EXPECT_FALSE(refusal().contains(u"QUERNAX"_qs));

    // A key file that is missing is named, and a file that is not a valid Ed25519 key is refused.
    write(kAccount + "PublicKey=falta.pem\n");
    EXPECT_TRUE(refusal().contains(u"falta.pem"_qs));
    writeFile(dir.filePath("texto.pem"), "-----BEGIN PUBLIC KEY-----\nabc\n");
    write(kAccount + "PublicKey=texto.pem\n");
    EXPECT_TRUE(refusal().contains(u"Ed25519"_qs));
    EXPECT_FALSE(refusal().contains(u"QUERNAX"_qs));

    QFile::remove(ini());
    EXPECT_TRUE(refusal().contains(u"Falta o ficheiro"_qs));
}

// Whoever may change the public key may sign packages: a key file others may write, or that is
// not a plain file, is refused; one they may only read is used.
TEST_F(SettingsTest, APublicKeyOthersMayChangeIsRefused)
{
    const SigningKey key;
    ASSERT_TRUE(key.valid());
    const QString pem = dir.filePath("chave.pem");
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
    const QFile::Permissions readable = owner | QFile::ReadGroup | QFile::ReadOther;
    // Each case sets up the key file its own way; an empty says means the key must be accepted.
    const struct
    {
        const char *name;
        QString keyFile;
        std::function<void()> make;
        const char *says; // empty: the key is used
    } cases[] = {
        {"readable by all", "chave.pem", [&] { QFile::setPermissions(pem, readable); }, ""},
        {"group may write", "chave.pem",
         [&] { QFile::setPermissions(pem, readable | QFile::WriteGroup); },
         "pode ser alterada por outros utilizadores"},
        {"others may write", "chave.pem",
         [&] { QFile::setPermissions(pem, owner | QFile::WriteOther); },
         "pode ser alterada por outros utilizadores"},
        {"a folder", "chave.pem",
         [&] {
             QFile::remove(pem);
             QDir(dir.path()).mkdir("chave.pem");
         },
         "não é um ficheiro simples"},
        {"a device", "/dev/null", [] {}, "não é um ficheiro simples"},
        {"a link to a key others may change", "ligacao.pem",
         [&] {
             QDir(dir.path()).mkdir("partilhada");
             QFile::rename(pem, dir.filePath("partilhada/chave.pem"));
             QFile::setPermissions(dir.filePath("partilhada/chave.pem"), owner | QFile::WriteOther);
             // The link sits in the site folder while its target, writable by others, is
             // elsewhere, so the check has to follow the link.
             QFile::link(dir.filePath("partilhada/chave.pem"), dir.filePath("ligacao.pem"));
         },
         "pode ser alterada por outros utilizadores"},
        {"a folder others may change", "partilhada/chave.pem",
         [&] {
             QDir(dir.path()).mkdir("partilhada");
             QFile::rename(pem, dir.filePath("partilhada/chave.pem"));
             // The key file stays as copied while its folder becomes writable by others, and that
             // message starts with the folder.
             QFile::setPermissions(dir.filePath("partilhada"),
                                   QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                       | QFile::WriteOther | QFile::ExeOther);
         },
         "A pasta \""},
        {"another user's key", "chave.pem",
         [&] { ASSERT_EQ(::chown(QFile::encodeName(pem).constData(), 65534, 65534), 0); },
         "pertence a outro utilizador"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the administrator may give a file to another user.
        if (::getuid() != 0 && QByteArray(c.name) == "another user's key")
            continue;
        // Clears whatever the earlier cases left, then copies a fresh key and writes a fresh ini,
        // so each case starts from the same state.
        QDir(dir.path()).rmdir("chave.pem");
        QDir(dir.path() + "/partilhada").removeRecursively();
        QFile::remove(dir.filePath("ligacao.pem"));
        QFile::remove(pem);
        ASSERT_TRUE(QFile::copy(key.publicKeyPath(), pem));
        write(kAccount + "PublicKey=" + c.keyFile.toUtf8() + "\n");
        // make runs after the ini is written, so in the folder case the key that the ini names has
        // already been replaced.
        c.make();
        const QString text = refusal();
        if (*c.says == 0) {
            EXPECT_TRUE(text.isEmpty()) << text.toStdString();
            EXPECT_EQ(UpdaterSettings::Load(dir.path()).PublicKey, key.publicKeyPem());
            continue;
        }
        // The message names the file the key is read from, links followed.
        const QString named = QDir(dir.path()).absoluteFilePath(c.keyFile);
        // canonicalFilePath is empty when the path cannot be resolved, and the expected name then
        // falls back to the one given.
        const QString real = QFileInfo(named).canonicalFilePath();
        // Messages about a folder begin differently, so the file-name prefix is only checked for
        // the other cases.
        if (!QString::fromUtf8(c.says).startsWith("A pasta")) {
            EXPECT_TRUE(text.startsWith("A chave pública \"" + (real.isEmpty() ? named : real)
                                        + "\" indicada em \"" + ini()))
                << text.toStdString();
        }
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.says))) << text.toStdString();
        EXPECT_FALSE(text.contains(u"QUERNAX"_qs));
    }
}
