#include "GuiFixture.h"

#include "client/core/ConfigFile.h"
#include "client/gui/frmAbout.h"
#include "client/gui/frmConfigura.h"
#include "controls/InnerEdit.h"
#include "controls/Inteiro.h"
#include "runtime/Services.h"
#include "util/clsMSXML.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

using namespace util;
using namespace controls;

using namespace testing_support;
using namespace dravik;

namespace {

using Keys = QMap<QString, QString>;

// The keys of a complete file, in their order, with their defaults.
const QStringList kKeyOrder = {QStringLiteral("tipocliente"),  QStringLiteral("tempoverificacao"),
                               QStringLiteral("server"),       QStringLiteral("login"),
                               QStringLiteral("password"),     QStringLiteral("pause"),
                               QStringLiteral("tipoligacao"),  QStringLiteral("tipoactivacao"),
                               QStringLiteral("tempoactiva"),  QStringLiteral("temporecebe"),
                               QStringLiteral("ligacao"),      QStringLiteral("actualizaauto"),
                               QStringLiteral("smtpserver"),   QStringLiteral("smtplogin"),
                               QStringLiteral("smtppassword"), QStringLiteral("smtpfrom"),
                               QStringLiteral("smtpto")};

Keys defaults()
{
    Keys k;
    for (const QString &key : kKeyOrder)
        k.insert(key, QString());
    k[QStringLiteral("tipocliente")] = QStringLiteral("0");
    k[QStringLiteral("tempoverificacao")] = QStringLiteral("180");
    k[QStringLiteral("pause")] = QStringLiteral("1");
    k[QStringLiteral("tipoligacao")] = QStringLiteral("0");
    k[QStringLiteral("tipoactivacao")] = QStringLiteral("1");
    k[QStringLiteral("tempoactiva")] = QStringLiteral("30");
    k[QStringLiteral("temporecebe")] = QStringLiteral("40");
    k[QStringLiteral("actualizaauto")] = QStringLiteral("0");
    return k;
}

// A program folder whose "Config.xml" holds the given keys, a phone book, and the state a
// started program has.
class ConfigWindowTest : public ::testing::Test
{
protected:
    ConfigWindowTest()
    {
        site.dialer.entryNames = {QStringLiteral("Casa"), QStringLiteral("Escritorio")};
        writeConfig(defaults());
    }

    void writeConfig(const Keys &keys)
    {
        clsMSXML doc;
        const QDomElement root = doc.AddElement(QStringLiteral("Configura"));
        for (const QString &key : kKeyOrder) {
            if (keys.value(key).isEmpty())
                doc.AddElement(key, std::nullopt, root);
            else
                doc.AddElement(key, rt::Variant(keys.value(key)), root);
        }
        doc.Save(ConfigFilePath());
    }

    Keys stored() const
    {
        Keys k;
        const std::unique_ptr<clsMSXML> doc = LoadXmlFile(ConfigFilePath());
        for (const QString &key : kKeyOrder)
            k.insert(key, doc->GetTagValue(key).toString());
        return k;
    }

    std::unique_ptr<frmConfigura> open()
    {
        auto w = std::make_unique<frmConfigura>(site.dialer);
        w->setSchemaUpgrade([this] { ++upgrades; });
        return w;
    }

    QStringList messages() const
    {
        QStringList texts;
        for (const auto &b : site.notifier.boxes)
            texts.append(b.text);
        return texts;
    }

    MainWindowFixture site;
    int upgrades = 0;
};

} // namespace

// The load fills the window from the file, every interval box from its own key; the frames
// of the other mode are disabled, the frames themselves not.
TEST_F(ConfigWindowTest, LoadFillsTheWindowByMode)
{
    Keys keys = defaults();
    keys[QStringLiteral("server")] = QStringLiteral("srv\\inst");
    keys[QStringLiteral("login")] = QStringLiteral("sa");
    keys[QStringLiteral("tipoligacao")] = QStringLiteral("1");
    keys[QStringLiteral("tipoactivacao")] = QStringLiteral("2");
    keys[QStringLiteral("actualizaauto")] = QStringLiteral("1");
    keys[QStringLiteral("smtpto")] = QStringLiteral("ops@posto.test");
    writeConfig(keys);
    const auto w = open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Configurações"));
    EXPECT_EQ(w->txtServer->text(), QStringLiteral("srv\\inst"));
    EXPECT_EQ(w->txtLogin->text(), QStringLiteral("sa"));
    EXPECT_TRUE(w->optActivaLigacao->isChecked());
    EXPECT_TRUE(w->optActivaEnvio->isChecked());
    EXPECT_EQ(w->eintTempoRecebe->Valor(), 40);
    EXPECT_EQ(w->eintTempoActiva->Valor(), 30);
    EXPECT_EQ(w->eintTempoVerificacao->Valor(), 180);
    EXPECT_EQ(w->eintTempoVerificacao->Minimo(), 1);
    EXPECT_EQ(w->eintTempoVerificacao->Maximo(), 32000);
    EXPECT_TRUE(w->chkActualizaAuto->isChecked());
    EXPECT_EQ(w->txtEmailDestino->text(), QStringLiteral("ops@posto.test"));
    EXPECT_EQ(w->cboLigacao->count(), 3);
    EXPECT_EQ(w->cboLigacao->currentIndex(), 0); // the empty entry
    EXPECT_FALSE(w->eintTempoVerificacao->isEnabled() && w->eintTempoVerificacao->Enabled());
    EXPECT_TRUE(w->eintTempoRecebe->Enabled());
    EXPECT_FALSE(w->eintTempoActiva->Enabled());
    EXPECT_TRUE(w->cboLigacao->isEnabled());
    EXPECT_TRUE(w->fraActivaTempo->isEnabled());
    EXPECT_TRUE(site.notifier.boxes.isEmpty());

    // Choosing the permanent mode disables the whole dial-up frame.
    w->optSempreLigado->click();
    EXPECT_TRUE(w->eintTempoVerificacao->Enabled());
    EXPECT_FALSE(w->cboLigacao->isEnabled());
    EXPECT_FALSE(w->optActivaTempo->isEnabled());
    EXPECT_FALSE(w->eintTempoRecebe->Enabled());
    EXPECT_TRUE(w->fraActivaLigacao->isEnabled());
}

// A save writes exactly the keys of the chosen mode and leaves the others; the program
// state takes every value shown, the trigger 0 in the permanent mode.
TEST_F(ConfigWindowTest, SaveWritesTheKeysOfTheChosenMode)
{
    struct Case
    {
        const char *name;
        const char *startMode;
        std::function<void(frmConfigura &)> edit;
        Keys changes;
        std::int16_t tipoLigacao, tipoActivacao;
    };
    const QList<Case> cases = {
        {"mode 0",
         "1",
         [](frmConfigura &w) {
             w.optSempreLigado->click();
             w.eintTempoVerificacao->setValor(60);
             w.txtServer->setText(QStringLiteral("srv"));
         },
         {{"tipoligacao", "0"}, {"tempoverificacao", "60"}, {"server", "srv"}},
         0,
         0},
        {"mode 1, on sending",
         "0",
         [](frmConfigura &w) {
             w.optActivaLigacao->click();
             w.optActivaEnvio->click();
             w.eintTempoRecebe->setValor(25);
             w.chkActualizaAuto->setChecked(true);
         },
         {{"tipoligacao", "1"},
          {"tipoactivacao", "2"},
          {"temporecebe", "25"},
          {"actualizaauto", "1"}},
         1,
         2},
        {"mode 1, timed",
         "0",
         [](frmConfigura &w) {
             w.optActivaLigacao->click();
             w.eintTempoActiva->setValor(90);
             w.txtSMTPServer->setText(QStringLiteral("smtp.posto.test"));
         },
         {{"tipoligacao", "1"},
          {"tipoactivacao", "1"},
          {"tempoactiva", "90"},
          {"smtpserver", "smtp.posto.test"}},
         1,
         1},
        {"unchanged", "0", [](frmConfigura &) {}, {{"tempoverificacao", "180"}}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Keys start = defaults();
        start[QStringLiteral("tipoligacao")] = QString::fromLatin1(c.startMode);
        writeConfig(start);
        upgrades = 0;
        const auto w = open();
        c.edit(*w);
        w->cmdGravar->click();
        EXPECT_EQ(w->result(), QDialog::Accepted);
        EXPECT_EQ(upgrades, 1);

        Keys expected = start;
        for (auto it = c.changes.begin(); it != c.changes.end(); ++it)
            expected[it.key()] = it.value();
        EXPECT_EQ(stored(), expected);

        const ProgramGlobals &g = globals();
        EXPECT_EQ(g.TipoLigacao, c.tipoLigacao);
        EXPECT_EQ(g.TipoActivacao, c.tipoActivacao);
        EXPECT_EQ(g.TempoVerificacao, w->eintTempoVerificacao->Valor());
        EXPECT_EQ(g.TempoActiva, w->eintTempoActiva->Valor());
        EXPECT_EQ(g.TempoRecebe, w->eintTempoRecebe->Valor());
        EXPECT_EQ(g.SqlServer, w->txtServer->text());
        EXPECT_EQ(g.SmtpServer, w->txtSMTPServer->text());
        EXPECT_EQ(g.ActualizaAuto, w->chkActualizaAuto->isChecked());
    }
    EXPECT_TRUE(site.notifier.boxes.isEmpty());
}

// Passwords are stored enciphered, a new text at each save, each deciphering to the same
// password, and shown plain at the next opening; an empty box stores an empty key.
TEST_F(ConfigWindowTest, PasswordsAreEncipheredAnewAtEachSave)
{
    QStringList texts;
    for (int i = 0; i < 2; ++i) {
        const auto w = open();
        w->txtPassword->setText(QStringLiteral("segredo-sql"));
        w->txtSMTPPassword->setText(QString());
        w->cmdGravar->click();
        texts.append(stored().value(QStringLiteral("password")));
        EXPECT_TRUE(stored().value(QStringLiteral("smtppassword")).isEmpty());
        EXPECT_EQ(globals().SqlPassword, QStringLiteral("segredo-sql"));
    }
    EXPECT_NE(texts.at(0), texts.at(1));
    for (const QString &t : texts) {
        EXPECT_NE(t, QStringLiteral("segredo-sql"));
        EXPECT_EQ(ConfigPasswordPlain(t), QStringLiteral("segredo-sql"));
    }
    const auto again = open();
    EXPECT_EQ(again->txtPassword->text(), QStringLiteral("segredo-sql"));
    EXPECT_EQ(again->txtPassword->echoMode(), QLineEdit::Password);
}

// A phone-book entry is stored lower-cased and selected again at the next opening; an
// entry no longer in the phone book selects nothing and is saved empty.
TEST_F(ConfigWindowTest, PhoneBookEntryIsStoredLowerCasedAndReselected)
{
    {
        const auto w = open();
        w->optActivaLigacao->click();
        w->cboLigacao->setCurrentIndex(2);
        w->cmdGravar->click();
    }
    EXPECT_EQ(stored().value(QStringLiteral("ligacao")), QStringLiteral("escritorio"));
    EXPECT_EQ(globals().Ligacao, QStringLiteral("escritorio"));
    {
        const auto w = open();
        EXPECT_EQ(w->cboLigacao->currentText(), QStringLiteral("Escritorio"));
    }
    site.dialer.entryNames = {QStringLiteral("Casa")};
    const auto w = open();
    EXPECT_EQ(w->cboLigacao->currentIndex(), -1);
    w->cmdGravar->click();
    EXPECT_EQ(stored().value(QStringLiteral("ligacao")), QString());
}

// Cancel and the close box change neither the file nor the program state.
TEST_F(ConfigWindowTest, CancelChangesNothing)
{
    QFile file(ConfigFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    globals().SqlServer = QStringLiteral("antes");
    globals().TempoVerificacao = 7;
    for (const bool closeBox : {false, true}) {
        const auto w = open();
        w->show();
        w->txtServer->setText(QStringLiteral("depois"));
        w->optSempreLigado->click();
        w->eintTempoVerificacao->setValor(99);
        if (closeBox)
            w->close();
        else
            w->cmdCancelar->click();
        EXPECT_EQ(w->result(), QDialog::Rejected);
        EXPECT_FALSE(w->isVisible());
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_EQ(globals().SqlServer, QStringLiteral("antes"));
    EXPECT_EQ(globals().TempoVerificacao, 7);
    EXPECT_EQ(upgrades, 0);
}

// Each interval box shows its own key, also in the mode not stored; one the file lacks, or
// whose text is no number of seconds, shows the program's default. Switching mode and saving
// then stores what the box showed, never the box's lower bound of 1 s.
TEST_F(ConfigWindowTest, IntervalsShowTheirKeyOrTheDefault)
{
    struct Case
    {
        const char *name;
        const char *startMode;
        const char *tempoverificacao, *tempoactiva, *temporecebe;
        std::int16_t verificacao, activa, recebe; // the boxes once open
    };
    const QList<Case> cases = {
        {"stored", "1", "240", "600", "900", 240, 600, 900},
        {"not numbers", "0", "abc", "x1", "dez", 180, 1, 1},
        {"empty", "1", "", "", "", 180, 1, 1},
        {"zero or less", "0", "0", "-5", "0", 180, 1, 1},
        {"beyond the box", "0", "40000", "32001", "99", 32000, 32000, 99},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Keys keys = defaults();
        keys[QStringLiteral("tipoligacao")] = QString::fromLatin1(c.startMode);
        keys[QStringLiteral("tempoverificacao")] = QString::fromLatin1(c.tempoverificacao);
        keys[QStringLiteral("tempoactiva")] = QString::fromLatin1(c.tempoactiva);
        keys[QStringLiteral("temporecebe")] = QString::fromLatin1(c.temporecebe);
        writeConfig(keys);
        site.notifier.boxes.clear();
        const auto w = open();
        EXPECT_TRUE(site.notifier.boxes.isEmpty()) << messages().join('|').toStdString();
        EXPECT_EQ(w->eintTempoVerificacao->Valor(), c.verificacao);
        EXPECT_EQ(w->eintTempoActiva->Valor(), c.activa);
        EXPECT_EQ(w->eintTempoRecebe->Valor(), c.recebe);

        // The other mode, saved: its key holds what its box showed.
        if (QString::fromLatin1(c.startMode) == QLatin1String("1")) {
            w->optSempreLigado->click();
            w->cmdGravar->click();
            EXPECT_EQ(stored().value(QStringLiteral("tempoverificacao")),
                      QString::number(c.verificacao));
        } else {
            w->optActivaLigacao->click();
            w->optActivaEnvio->click();
            w->cmdGravar->click();
            EXPECT_EQ(stored().value(QStringLiteral("temporecebe")), QString::number(c.recebe));
        }
        EXPECT_EQ(globals().TempoVerificacao, c.verificacao);
        EXPECT_EQ(globals().TempoActiva, c.activa);
        EXPECT_EQ(globals().TempoRecebe, c.recebe);
    }
}

// The password boxes take every character as typed; the key filter stays on the others.
TEST_F(ConfigWindowTest, PasswordsAreTakenAsTyped)
{
    const QString typed = QStringLiteral("Se'gr~e^do`1");
    const auto w = open();
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    for (QLineEdit *const box : {w->txtPassword, w->txtSMTPPassword, w->txtServer}) {
        box->setFocus();
        ASSERT_TRUE(waitFor([&] { return box->hasFocus(); }));
        QTest::keyClicks(box, typed);
    }
    EXPECT_EQ(w->txtPassword->text(), typed);
    EXPECT_EQ(w->txtSMTPPassword->text(), typed);
    EXPECT_EQ(w->txtServer->text(), QStringLiteral("Se`gredo1"));
    // Enter still moves on from a password box.
    w->txtPassword->setFocus();
    ASSERT_TRUE(waitFor([&] { return w->txtPassword->hasFocus(); }));
    QTest::keyClick(w->txtPassword, Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return w->chkActualizaAuto->hasFocus(); }));
    EXPECT_EQ(w->txtPassword->text(), typed);

    w->cmdGravar->click();
    EXPECT_EQ(ConfigPasswordPlain(stored().value(QStringLiteral("password"))), typed);
    EXPECT_EQ(ConfigPasswordPlain(stored().value(QStringLiteral("smtppassword"))), typed);
    EXPECT_EQ(globals().SqlPassword, typed);
    EXPECT_EQ(globals().SmtpPassword, typed);
    const auto again = open();
    EXPECT_EQ(again->txtPassword->text(), typed);
    EXPECT_EQ(again->txtSMTPPassword->text(), typed);
}

// A number key that holds no number stops the load with the type-mismatch message; what
// was filled before it keeps its value.
TEST_F(ConfigWindowTest, NonNumericModeShowsTheTypeMismatch)
{
    Keys keys = defaults();
    keys[QStringLiteral("server")] = QStringLiteral("srv1");
    keys[QStringLiteral("login")] = QStringLiteral("operador");
    keys[QStringLiteral("tipoligacao")] = QStringLiteral("abc");
    keys[QStringLiteral("smtpserver")] = QStringLiteral("nunca lido");
    writeConfig(keys);
    const auto w = open();
    EXPECT_EQ(messages(), QStringList({QStringLiteral("13 - Type mismatch")}));
    EXPECT_EQ(site.notifier.boxes.at(0).style, rt::mb::Critical);
    EXPECT_EQ(w->txtServer->text(), QStringLiteral("srv1"));
    EXPECT_EQ(w->txtLogin->text(), QStringLiteral("operador"));
    EXPECT_TRUE(w->txtSMTPServer->text().isEmpty());
}

// A file that cannot be read, or is no configuration, when saving: the message, the window
// open with the operator's entries, and no file written.
TEST_F(ConfigWindowTest, SaveWithoutAReadableFileKeepsTheWindowOpen)
{
    for (const bool removed : {true, false}) {
        SCOPED_TRACE(removed);
        writeConfig(defaults());
        site.notifier.boxes.clear();
        const auto w = open();
        w->show();
        w->txtServer->setText(QStringLiteral("novo"));
        if (removed)
            ASSERT_TRUE(QFile::remove(ConfigFilePath()));
        else
            writeFile(ConfigFilePath(), "isto não é xml");
        w->cmdGravar->click();
        ASSERT_EQ(site.notifier.boxes.size(), 1);
        EXPECT_TRUE(messages().at(0).startsWith(QStringLiteral("Não foi possível ler")));
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->txtServer->text(), QStringLiteral("novo"));
        EXPECT_EQ(QFile::exists(ConfigFilePath()), !removed);
        if (!removed) {
            EXPECT_EQ(readFile(ConfigFilePath()), QByteArray("isto não é xml"));
        }
        EXPECT_NE(globals().SqlServer, QStringLiteral("novo"));
        EXPECT_EQ(upgrades, 0);
    }
}

// The keys of the window: Enter and Escape walk the tab order, an apostrophe becomes a
// backtick, the accents are dropped, and a text box selects its text on entering.
TEST_F(ConfigWindowTest, KeysWalkTheFieldsAndAreFiltered)
{
    const auto w = open();
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->txtServer->setFocus();
    QTest::keyClicks(w->txtServer, QStringLiteral("a'b~c"));
    EXPECT_EQ(w->txtServer->text(), QStringLiteral("a`bc"));
    QTest::keyClick(w->txtServer, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return w->txtLogin->hasFocus(); }));
    QTest::keyClick(w->txtLogin, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return w->txtServer->hasFocus(); }));
    EXPECT_EQ(w->txtServer->selectedText(), QStringLiteral("a`bc"));
    EXPECT_TRUE(w->isVisible()); // Escape moved the focus, it did not close the window

    // A control without a tag lets Escape through, and the window still keeps the entries.
    w->optActivaLigacao->click();
    w->cboLigacao->setFocus();
    ASSERT_TRUE(waitFor([&] { return w->cboLigacao->hasFocus(); }));
    QTest::keyClick(w->cboLigacao, Qt::Key_Escape);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->result(), 0);
    EXPECT_EQ(w->txtServer->text(), QStringLiteral("a`bc"));

    // In an integer box Enter moves on as well, and the box takes no character of it.
    InnerEdit *const box = w->eintTempoVerificacao->Text1;
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(
        waitFor([&] { return !box->hasFocus() && w->isAncestorOf(QApplication::focusWidget()); }));
    EXPECT_EQ(box->text(), QStringLiteral("180"));
}

// The about box: caption, title and version, and it closes on Enter, Escape, OK, or when
// another window becomes active.
TEST(AboutBox, ShowsTheVersionAndClosesWhenLeft)
{
    ProgramState program;
    for (const int how : {0, 1, 2, 3}) {
        SCOPED_TRACE(how);
        frmAbout about;
        EXPECT_EQ(about.windowTitle(), QStringLiteral("Informações ") + rt::applicationTitle());
        EXPECT_EQ(about.lblTitle->text(), QStringLiteral("Dravik"));
        EXPECT_EQ(about.lblVersion->text(), QStringLiteral("Versão 3.0.45"));
        EXPECT_EQ(about.lblAssist->text(), QStringLiteral("Pedido de Assistência Online"));
        // The links lead to the documentation domain, nobody's real site.
        for (const QString &address : {frmAbout::assistAddress(), frmAbout::homePageAddress()}) {
            const QUrl url(address);
            EXPECT_TRUE(url.isValid());
            EXPECT_TRUE(url.host() == QLatin1String("example.org")
                        || url.host().endsWith(QLatin1String(".example.org")))
                << address.toStdString();
        }
        EXPECT_EQ(about.lblHomePage->text(), frmAbout::homePageAddress());
        about.show();
        about.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&about));
        QWidget other;
        switch (how) {
        case 0:
            QTest::keyClick(&about, Qt::Key_Return);
            break;
        case 1:
            QTest::keyClick(&about, Qt::Key_Escape);
            break;
        case 2:
            about.cmdOK->click();
            break;
        default:
            other.show();
            other.activateWindow();
            break;
        }
        EXPECT_TRUE(waitFor([&] { return !about.isVisible(); }));
    }
}

// The menus: "Configurações" opens the configuration window modally with the scheduler
// stopped, and starts it again when the window closes; "&Info" opens the about box.
TEST(MainWindowMenus, OpenTheConfigurationWindowAndTheAboutBox)
{
    MainWindowFixture site;
    frmMain &w = site.window();
    w.Load();
    ASSERT_TRUE(w.tmrProcesso->isActive());
    bool seen = false;
    bool timerStopped = false;
    QTimer::singleShot(0, [&] {
        auto *config = qobject_cast<frmConfigura *>(QApplication::activeModalWidget());
        seen = config != nullptr && config->isModal();
        timerStopped = !w.tmrProcesso->isActive();
        if (config)
            config->cmdCancelar->click();
    });
    w.mnuConfigura->trigger();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(timerStopped);
    EXPECT_TRUE(w.tmrProcesso->isActive());

    w.mnuInfo->trigger();
    frmAbout *about = nullptr;
    for (QWidget *const top : QApplication::topLevelWidgets()) {
        if (auto *a = qobject_cast<frmAbout *>(top); a && a->isVisible())
            about = a;
    }
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->parentWidget(), nullptr);
    about->close();
    EXPECT_TRUE(waitFor([&] {
        for (QWidget *const top : QApplication::topLevelWidgets()) {
            if (qobject_cast<frmAbout *>(top))
                return false;
        }
        return true;
    }));
}
