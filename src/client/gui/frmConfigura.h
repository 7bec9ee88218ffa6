#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <utility>

namespace controls {
class Inteiro;
} // namespace controls
namespace util {
class clsMSXML;
} // namespace util
class QHBoxLayout;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
namespace platform {
class Dialer;
}

namespace dravik {

// "Configurações": the one window in which the operator edits "Config.xml": the database
// server and login, the connection mode with its intervals and phone-book entry,
// automatic update, and the SMTP account of the failure mails. It fills itself from the
// file when it is made. "Gravar" writes the file, puts the new values into the program
// state and upgrades the database schema; "Cancelar" and the close box change nothing.
// The key "pause" is never touched.
class frmConfigura : public QDialog
{
    Q_OBJECT

public:
    explicit frmConfigura(platform::Dialer &dialer, QWidget *parent = nullptr);
    ~frmConfigura() override;

    // What a save runs last: the host's schema upgrade, which it queues on the cycles' thread
    // (the window never waits on the database). Nothing unless the host gives one.
    void setSchemaUpgrade(std::function<void()> upgrade) { m_upgradeSchema = std::move(upgrade); }

    // The controls, by their names.
    QGroupBox *fraLigacao;
    QRadioButton *optSempreLigado;
    QFrame *fraSempreLigado;
    controls::Inteiro *eintTempoVerificacao;
    QRadioButton *optActivaLigacao;
    QFrame *fraActivaLigacao;
    QComboBox *cboLigacao;
    QRadioButton *optActivaTempo;
    QFrame *fraActivaTempo;
    controls::Inteiro *eintTempoActiva;
    QRadioButton *optActivaEnvio;
    QFrame *fraActivaEnvio;
    controls::Inteiro *eintTempoRecebe;
    QGroupBox *fraCliTevra;
    QLineEdit *txtServer;
    QLineEdit *txtLogin;
    QLineEdit *txtPassword;
    QGroupBox *fraActualiza;
    QCheckBox *chkActualizaAuto;
    QGroupBox *fraSMTP;
    QLineEdit *txtSMTPServer;
    QLineEdit *txtSMTPLogin;
    QLineEdit *txtSMTPPassword;
    QLineEdit *txtSMTPFrom;
    QLineEdit *txtEmailDestino;
    QPushButton *cmdGravar;
    QPushButton *cmdCancelar;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Escape that no control took is dropped: the window closes without saving only
    // through "Cancelar" or the close box, never on a stray key.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildControls();
    QGroupBox *buildConnectionFrame();
    QFrame *buildOnDemandFrame(); // the options of "Activa Ligação Quando Necessário"
    QGroupBox *buildSqlFrame();
    QGroupBox *buildUpdateFrame();
    QGroupBox *buildMailFrame();
    QHBoxLayout *buildButtons();
    // A text box whose keys the window previews; hidden: a password box.
    QLineEdit *textBox(QWidget *parent, const char *name, int maxLength, bool hidden);
    void Form_Load(platform::Dialer &dialer);
    void LerConfiguracao();
    void cmdGravar_Click();
    // The connection mode and its trigger as the options stand ("tipoligacao",
    // "tipoactivacao"): 0 and 0 for "Sempre Ligado".
    std::pair<std::int16_t, std::int16_t> chosenMode() const;
    // The window's values into the settings document, passwords as stored.
    void storeInto(util::clsMSXML &doc, const QString &password, const QString &smtpPassword) const;
    // The window's values into the program state, once the file is saved.
    void applyToProgram() const;
    // Selecting an option runs its handler, as a click does.
    void select(QRadioButton *option);
    void optSempreLigado_Click();
    void optActivaLigacao_Click();
    void optActivaTempo_Click();
    void optActivaEnvio_Click();
    bool keyPreview(QWidget &target, QKeyEvent &key);

    std::function<void()> m_upgradeSchema;
    QList<QLineEdit *> m_textBoxes;
    bool m_replayingKey = false;
};

} // namespace dravik
