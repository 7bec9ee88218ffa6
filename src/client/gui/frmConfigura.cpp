/*
 * Builds the settings dialog, fills it from the XML configuration file, and on Gravar writes the
 * edited values back to that file and into the program globals. The constructor runs
 * buildControls, which creates the four group frames, the tab order and the key filter. It then
 * runs Form_Load, which fills the connection list, sets the interval bounds and calls
 * LerConfiguracao. The radio options decide which inner frames are enabled through select and the
 * _Click handlers. chosenMode turns the same options into the mode and trigger numbers that
 * storeInto and applyToProgram both use, and every key pressed in a child control passes through
 * keyPreview, where ControlEnter may swallow it or replace its character.
 */
#include "frmConfigura.h"

#include "client/core/ConfigFile.h"
#include "client/core/RunLoggingFailure.h"
#include "controls/Inteiro.h"
#include "platform/dialup/Dialer.h"
#include "runtime/RtError.h"
#include "runtime/Services.h"
#include "runtime/Strings.h"
#include "util/EDiv.h"
#include "util/ProgramGlobals.h"
#include "util/clsMSXML.h"
#include "widgets/EDivWidgets.h"
#include "widgets/FormIcon.h"
#include "widgets/ScrollingContent.h"
#include "widgets/VirtualKeys.h"
#include "widgets/WindowControls.h"
#include "widgets/WindowPlacement.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

using namespace util;
using namespace widgets;
using namespace controls;

namespace dravik {

namespace {

// Most entries of the dialer that reach the connection list; any beyond the first 256 are left
// out.
constexpr int kPhoneBookEntries = 256;

// The run-time error of a failure, as its message shows it: number, " - ", description.
QString errorText(const std::exception &e)
{
    // An rt::Error shows its own number and description; any other exception is reported under
    // rt::ErrInvalidCall with its what() text, decoded from the local 8-bit encoding.
    if (const auto *const error = dynamic_cast<const rt::Error *>(&e))
        return QString::number(error->number()) + QStringLiteral(" - ") + error->description();
    return QString::number(rt::ErrInvalidCall) + QStringLiteral(" - ")
        + QString::fromLocal8Bit(e.what());
}

// Sets the object name by which the widget is looked up. tagged defaults to true, so every control
// built here is tagged unless the caller passes false, as the labels, inner frames, group boxes
// and the connection list do.
template<typename W> W *named(W *widget, const char *name, bool tagged = true)
{
    widget->setObjectName(QString::fromLatin1(name));
    // Tag "1": Enter and Escape move the focus.
    if (tagged)
        widget->setProperty("Tag", QStringLiteral("1"));
    return widget;
}

QLabel *label(const QString &text, const char *name, QWidget *parent)
{
    return named(new QLabel(text, parent), name, false);
}

QFrame *innerFrame(const char *name, QWidget *parent)
{
    auto *frame = named(new QFrame(parent), name, false);
    frame->setFrameShape(QFrame::NoFrame);
    return frame;
}

QString text(const clsMSXML &doc, const char *key)
{
    return doc.GetTagValue(QString::fromLatin1(key)).toString();
}

// A key read as a 16-bit number; a text that is no number raises a type mismatch.
std::int16_t number(const clsMSXML &doc, const char *key)
{
    return doc.GetTagValue(QString::fromLatin1(key)).toInt16();
}

// An interval box shows its key. One the file lacks, or whose text is no number of seconds,
// shows the program's default instead: a save must never store an interval nobody chose
// (the box's lower bound of 1 s would log in to the server at every tick).
void showInterval(Inteiro &box, const clsMSXML &doc, const char *key)
{
    std::int32_t seconds = 0;
    // Only rt::Error is caught, so a key that fails to convert leaves seconds at 0 and takes the
    // default below; any other exception reaches the caller.
    try {
        seconds = doc.GetTagValue(QString::fromLatin1(key)).toInt32();
    } catch (const rt::Error &) {
    }
    // Zero, negative and failed reads all take the program default; for example a stored 0 or -5
    // shows the default, while a stored 30 shows 30.
    if (seconds < 1)
        seconds = ConfigKeyDefault(QString::fromLatin1(key)).toInt();
    // Clamped to the box's maximum before narrowing to 16 bits; with a maximum of 32000, a stored
    // 70000 shows 32000 rather than a wrapped number.
    box.setValor(std::int16_t(std::min<std::int32_t>(seconds, box.Maximo())));
}

// Maps the check state to the number stored under actualizaauto: 0 unchecked, 1 checked, 2 partly
// checked. setCheckValue is its inverse.
int checkValue(const QCheckBox &box)
{
    switch (box.checkState()) {
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 2;
    default:
        return 0;
    }
}

void setCheckValue(QCheckBox &box, int value)
{
    switch (value) {
    case 0:
        box.setCheckState(Qt::Unchecked);
        break;
    case 1:
        box.setCheckState(Qt::Checked);
        break;
    case 2:
        // The box becomes tristate only when the file holds the third state; otherwise it only
        // toggles between checked and unchecked.
        box.setTristate(true);
        box.setCheckState(Qt::PartiallyChecked);
        break;
    default:
        // Any other stored number is rejected. In LerConfiguracao this lands in its catch as a
        // message; being its last step, every other field is already filled by then.
        throw rt::Error(rt::ErrInvalidPropertyValue);
    }
}

} // namespace

// The dialer is used only while Form_Load runs, to list its entries; the dialog keeps no reference
// to it.
frmConfigura::frmConfigura(platform::Dialer &dialer, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmConfigura"));
    setWindowTitle(QStringLiteral("Configurações"));
    // A fixed dialog: no minimise or maximise button. Only hints said in full (with
    // CustomizeWindowHint) keep the window manager's defaults away.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                   | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The controls must exist before Form_Load, which fills them and sets which frames are
    // enabled.
    buildControls();
    Form_Load(dialer);
    // A fixed dialog sized from its layout, so every control shows whole at any font, and no
    // larger than the screen leaves room for.
    ensurePolished();
    // Polished first, so the size hint reflects the style and font in use. The lambda lets
    // keepOnScreen recompute that same size.
    setFixedSize(sizeHint());
    WindowPlacement::keepOnScreen(*this, [this] { return sizeHint(); });
}

frmConfigura::~frmConfigura() = default;

void frmConfigura::buildControls()
{
    // The frames scroll where the screen is too small for them; the buttons stay in view.
    auto *frames = new QWidget;
    frames->setObjectName(QStringLiteral("frames"));
    auto *column = new QVBoxLayout(frames);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(buildConnectionFrame());
    column->addWidget(buildSqlFrame());
    column->addWidget(buildUpdateFrame());
    column->addWidget(buildMailFrame());
    auto *main = new QVBoxLayout(this);
    main->addWidget(new ScrollingContent(frames, this));
    main->addLayout(buildButtons());

    // The tab order follows the frames from top to bottom and ends on the two buttons. Each
    // setTabOrder call links one widget to the next, the first linking optSempreLigado to
    // eintTempoVerificacao.
    const QList<QWidget *> order = {
        optSempreLigado, eintTempoVerificacao, optActivaLigacao, cboLigacao,   optActivaTempo,
        eintTempoActiva, optActivaEnvio,       eintTempoRecebe,  txtServer,    txtLogin,
        txtPassword,     chkActualizaAuto,     txtSMTPServer,    txtSMTPLogin, txtSMTPPassword,
        txtSMTPFrom,     txtEmailDestino,      cmdGravar,        cmdCancelar};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));

    // The window previews the keys of every control, inner boxes included.
    for (QWidget *const w : findChildren<QWidget *>())
        w->installEventFilter(this);

    // One option of each pair starts checked, so a file that names no trigger leaves
    // optActivaTempo chosen. Radio buttons are exclusive among siblings: the two connection
    // options share fraLigacao, and the two triggers share fraActivaLigacao.
    optSempreLigado->setChecked(true);
    optActivaTempo->setChecked(true);
    // clicked fires only on an operator's click, not on setChecked, which is why select calls
    // these handlers itself.
    connect(optSempreLigado, &QRadioButton::clicked, this, &frmConfigura::optSempreLigado_Click);
    connect(optActivaLigacao, &QRadioButton::clicked, this, &frmConfigura::optActivaLigacao_Click);
    connect(optActivaTempo, &QRadioButton::clicked, this, &frmConfigura::optActivaTempo_Click);
    connect(optActivaEnvio, &QRadioButton::clicked, this, &frmConfigura::optActivaEnvio_Click);
    connect(cmdGravar, &QPushButton::clicked, this, &frmConfigura::cmdGravar_Click);
    // Cancelar closes without writing anything; keyPressEvent keeps Escape from doing the same.
    connect(cmdCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

QGroupBox *frmConfigura::buildConnectionFrame()
{
    fraLigacao = named(new QGroupBox(QStringLiteral("Ligação :"), this), "fraLigacao", false);
    auto *ligacao = new QVBoxLayout(fraLigacao);
    optSempreLigado =
        named(new QRadioButton(QStringLiteral("Sempre Ligado"), fraLigacao), "optSempreLigado");
    ligacao->addWidget(optSempreLigado);
    fraSempreLigado = innerFrame("fraSempreLigado", fraLigacao);
    auto *sempre = new QHBoxLayout(fraSempreLigado);
    // The 20-pixel left margin indents the interval row under its option.
    sempre->setContentsMargins(20, 0, 0, 0);
    sempre->addWidget(label(QStringLiteral("Verifica Mensagens a cada"), "lblVerificaMensagens",
                            fraSempreLigado));
    eintTempoVerificacao = named(new Inteiro(fraSempreLigado), "eintTempoVerificacao");
    sempre->addWidget(eintTempoVerificacao);
    sempre->addWidget(label(QStringLiteral("Segundos"), "lblSegundosVerificacao", fraSempreLigado));
    sempre->addStretch();
    ligacao->addWidget(fraSempreLigado);

    optActivaLigacao =
        named(new QRadioButton(QStringLiteral("Activa Ligação Quando Necessário"), fraLigacao),
              "optActivaLigacao");
    ligacao->addWidget(optActivaLigacao);
    ligacao->addWidget(buildOnDemandFrame());
    return fraLigacao;
}

QFrame *frmConfigura::buildOnDemandFrame()
{
    fraActivaLigacao = innerFrame("fraActivaLigacao", fraLigacao);
    auto *activa = new QVBoxLayout(fraActivaLigacao);
    activa->setContentsMargins(20, 0, 0, 0);
    auto *connectionRow = new QHBoxLayout;
    connectionRow->addWidget(label(QStringLiteral("Ligação :"), "lblLigacao", fraActivaLigacao));
    cboLigacao = named(new QComboBox(fraActivaLigacao), "cboLigacao", false);
    cboLigacao->setMinimumWidth(200);
    connectionRow->addWidget(cboLigacao);
    connectionRow->addStretch();
    activa->addLayout(connectionRow);

    auto *timerRow = new QHBoxLayout;
    optActivaTempo =
        named(new QRadioButton(QStringLiteral("Activa cada"), fraActivaLigacao), "optActivaTempo");
    timerRow->addWidget(optActivaTempo);
    fraActivaTempo = innerFrame("fraActivaTempo", fraActivaLigacao);
    auto *timerBox = new QHBoxLayout(fraActivaTempo);
    timerBox->setContentsMargins(0, 0, 0, 0);
    eintTempoActiva = named(new Inteiro(fraActivaTempo), "eintTempoActiva");
    timerBox->addWidget(eintTempoActiva);
    timerBox->addWidget(label(QStringLiteral("Segundos"), "lblSegundosActiva", fraActivaTempo));
    timerRow->addWidget(fraActivaTempo);
    timerRow->addStretch();
    activa->addLayout(timerRow);

    auto *pendingRow = new QHBoxLayout;
    optActivaEnvio =
        named(new QRadioButton(QStringLiteral("Activa para o Envio"), fraActivaLigacao),
              "optActivaEnvio");
    pendingRow->addWidget(optActivaEnvio);
    fraActivaEnvio = innerFrame("fraActivaEnvio", fraActivaLigacao);
    auto *pendingBox = new QHBoxLayout(fraActivaEnvio);
    pendingBox->setContentsMargins(0, 0, 0, 0);
    pendingBox->addWidget(
        label(QStringLiteral("Verifica a cada"), "lblVerificaCada", fraActivaEnvio));
    eintTempoRecebe = named(new Inteiro(fraActivaEnvio), "eintTempoRecebe");
    pendingBox->addWidget(eintTempoRecebe);
    pendingBox->addWidget(
        label(QStringLiteral("Segundos a Recepcao"), "lblSegundosRecepcao", fraActivaEnvio));
    pendingRow->addWidget(fraActivaEnvio);
    pendingRow->addStretch();
    activa->addLayout(pendingRow);
    return fraActivaLigacao;
}

// A maxLength of 0 leaves QLineEdit's own limit in place, and hidden masks the typed text. Every
// box made here is recorded in m_textBoxes, which eventFilter checks on focus.
QLineEdit *frmConfigura::textBox(QWidget *parent, const char *name, int maxLength, bool hidden)
{
    auto *box = named(new QLineEdit(parent), name);
    if (maxLength > 0)
        box->setMaxLength(maxLength);
    if (hidden)
        box->setEchoMode(QLineEdit::Password);
    m_textBoxes.append(box);
    return box;
}

QGroupBox *frmConfigura::buildSqlFrame()
{
    fraCliTevra =
        named(new QGroupBox(QStringLiteral("Servidor SQL :"), this), "fraCliTevra", false);
    auto *sql = new QFormLayout(fraCliTevra);
    // The SQL fields take any length; the mail fields below are capped at 30 or 40 characters.
    txtServer = textBox(fraCliTevra, "txtServer", 0, false);
    txtLogin = textBox(fraCliTevra, "txtLogin", 0, false);
    txtPassword = textBox(fraCliTevra, "txtPassword", 0, true);
    sql->addRow(label(QStringLiteral("SQL Server :"), "lblServer", fraCliTevra), txtServer);
    sql->addRow(label(QStringLiteral("Utilizador :"), "lblLogin", fraCliTevra), txtLogin);
    sql->addRow(label(QStringLiteral("Password :"), "lblPassword", fraCliTevra), txtPassword);
    return fraCliTevra;
}

QGroupBox *frmConfigura::buildUpdateFrame()
{
    fraActualiza =
        named(new QGroupBox(QStringLiteral("Actualização"), this), "fraActualiza", false);
    auto *actualiza = new QVBoxLayout(fraActualiza);
    chkActualizaAuto = named(new QCheckBox(QStringLiteral("Actualização Automática"), fraActualiza),
                             "chkActualizaAuto");
    actualiza->addWidget(chkActualizaAuto);
    return fraActualiza;
}

QGroupBox *frmConfigura::buildMailFrame()
{
    fraSMTP = named(new QGroupBox(QStringLiteral("Envio de Email :"), this), "fraSMTP", false);
    auto *smtp = new QFormLayout(fraSMTP);
    txtSMTPServer = textBox(fraSMTP, "txtSMTPServer", 30, false);
    txtSMTPLogin = textBox(fraSMTP, "txtSMTPLogin", 40, false);
    txtSMTPPassword = textBox(fraSMTP, "txtSMTPPassword", 40, true);
    txtSMTPFrom = textBox(fraSMTP, "txtSMTPFrom", 40, false);
    txtEmailDestino = textBox(fraSMTP, "txtEmailDestino", 40, false);
    smtp->addRow(label(QStringLiteral("Servidor SMTP :"), "lblSMTPServer", fraSMTP), txtSMTPServer);
    smtp->addRow(label(QStringLiteral("Utilizador :"), "lblSMTPLogin", fraSMTP), txtSMTPLogin);
    smtp->addRow(label(QStringLiteral("Password :"), "lblSMTPPassword", fraSMTP), txtSMTPPassword);
    smtp->addRow(label(QStringLiteral("Conta Origem :"), "lblSMTPFrom", fraSMTP), txtSMTPFrom);
    smtp->addRow(label(QStringLiteral("Conta Destino :"), "lblEmailDestino", fraSMTP),
                 txtEmailDestino);
    return fraSMTP;
}

QHBoxLayout *frmConfigura::buildButtons()
{
    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    cmdGravar = named(new QPushButton(QStringLiteral("&Gravar"), this), "cmdGravar");
    cmdCancelar = named(new QPushButton(QStringLiteral("&Cancelar"), this), "cmdCancelar");
    for (QPushButton *const b : {cmdGravar, cmdCancelar}) {
        // Enter belongs to the key preview, never to a default button.
        b->setAutoDefault(false);
        b->setDefault(false);
        botoes->addWidget(b);
    }
    return botoes;
}

// Each step is wrapped on its own, so a step that fails does not keep the later ones from running.
void frmConfigura::Form_Load(platform::Dialer &dialer)
{
    runLoggingFailure([this] { SetFormIcon(*this); });
    runLoggingFailure([this] { globalEDivWidgets().CenterForm(*this); });
    // The blank first item is the choice of no connection; a stored empty connection matches it
    // when the file is read.
    runLoggingFailure([this] { cboLigacao->addItem(QString()); });
    runLoggingFailure([&] {
        const QStringList entries = dialer.entries();
        for (qsizetype i = 0; i < entries.size() && i < kPhoneBookEntries; ++i)
            cboLigacao->addItem(entries.at(i));
    });
    // The bounds are set before LerConfiguracao, so showInterval clamps against the final maximum.
    runLoggingFailure([this] {
        globalEDivWidgets().SetMinMaxEmInteiros(*this, 1, 32000, true, QStringLiteral("Todos"));
    });
    runLoggingFailure([this] { LerConfiguracao(); });
    // The frames follow the options as they now stand.
    if (optSempreLigado->isChecked())
        select(optSempreLigado);
}

void frmConfigura::LerConfiguracao()
{
    try {
        // A file that cannot be loaded is reported as file not found; the window then keeps what
        // buildControls and Form_Load set.
        const std::unique_ptr<clsMSXML> doc = LoadXmlFile(ConfigFilePath());
        if (!doc)
            throw rt::Error(rt::ErrFileNotFound);
        // Every box shows its own interval, also those of the modes not stored, which a
        // switch of mode then saves; none depends on the keys read after it.
        showInterval(*eintTempoVerificacao, *doc, "tempoverificacao");
        showInterval(*eintTempoActiva, *doc, "tempoactiva");
        showInterval(*eintTempoRecebe, *doc, "temporecebe");
        txtServer->setText(text(*doc, "server"));
        txtLogin->setText(text(*doc, "login"));
        const QString password = text(*doc, "password");
        // A tipoligacao or tipoactivacao that is no number throws here. The catch shows the error,
        // and every field from here on stays unfilled, including the SQL password, which is only
        // decoded further down; the intervals, server and login read above remain.
        const std::int16_t mode = number(*doc, "tipoligacao");
        const std::int16_t trigger = number(*doc, "tipoactivacao");
        const QString entry = text(*doc, "ligacao");

        // Any nonzero mode counts as on demand. For example, tipoligacao 1 with tipoactivacao 2
        // selects optActivaLigacao, then optActivaEnvio, leaving the timer's interval frame
        // disabled.
        if (mode != 0) {
            select(optActivaLigacao);
            if (trigger == 1)
                select(optActivaTempo);
            else if (trigger == 2)
                select(optActivaEnvio);
        } else {
            select(optSempreLigado);
        }

        // Cleared first, so a stored connection missing from the list leaves no item chosen. Each
        // item is compared trimmed and lower-cased with the stored text as it is, which storeInto
        // saves in that same form.
        cboLigacao->setCurrentIndex(-1);
        for (int i = 0; i < cboLigacao->count(); ++i) {
            if (rt::trim(cboLigacao->itemText(i)).toLower() == entry) {
                cboLigacao->setCurrentIndex(i);
                break;
            }
        }

        txtSMTPServer->setText(text(*doc, "smtpserver"));
        txtSMTPLogin->setText(text(*doc, "smtplogin"));
        const QString smtpPassword = text(*doc, "smtppassword");
        txtSMTPFrom->setText(text(*doc, "smtpfrom"));
        txtEmailDestino->setText(text(*doc, "smtpto"));

        // Only a stored password is decoded; an empty one leaves its box empty.
        if (!password.isEmpty())
            txtPassword->setText(ConfigPasswordPlain(password));
        if (!smtpPassword.isEmpty())
            txtSMTPPassword->setText(ConfigPasswordPlain(smtpPassword));

        setCheckValue(*chkActualizaAuto, number(*doc, "actualizaauto"));
    } catch (const std::exception &e) {
        rt::messageBox(errorText(e), rt::mb::Critical);
    }
}

// Checks an option and runs its handler, since setChecked alone leaves the frames as they were.
void frmConfigura::select(QRadioButton *option)
{
    option->setChecked(true);
    if (option == optSempreLigado)
        optSempreLigado_Click();
    else if (option == optActivaLigacao)
        optActivaLigacao_Click();
    else if (option == optActivaTempo)
        optActivaTempo_Click();
    else if (option == optActivaEnvio)
        optActivaEnvio_Click();
}

void frmConfigura::optSempreLigado_Click()
{
    globalEDivWidgets().EnableFrame(*this, *fraSempreLigado, true, true);
    globalEDivWidgets().EnableFrame(*this, *fraActivaLigacao, false, true);
}

void frmConfigura::optActivaLigacao_Click()
{
    globalEDivWidgets().EnableFrame(*this, *fraSempreLigado, false, true);
    globalEDivWidgets().EnableFrame(*this, *fraActivaLigacao, true, true);
    // After the on-demand frame is enabled, the handler of whichever trigger is checked runs
    // again, disabling the other trigger's interval frame.
    runLoggingFailure([this] {
        if (optActivaTempo->isChecked())
            optActivaTempo_Click();
        else
            optActivaEnvio_Click();
    });
}

void frmConfigura::optActivaTempo_Click()
{
    globalEDivWidgets().EnableFrame(*this, *fraActivaTempo, true, true);
    globalEDivWidgets().EnableFrame(*this, *fraActivaEnvio, false, true);
}

void frmConfigura::optActivaEnvio_Click()
{
    globalEDivWidgets().EnableFrame(*this, *fraActivaTempo, false, true);
    globalEDivWidgets().EnableFrame(*this, *fraActivaEnvio, true, true);
}

// Returns mode and trigger: {0, 0} for always connected, {1, 1} for activation by timer, {1, 2}
// for activation on sending. Trigger 2 is chosen whenever the timer option is not checked.
std::pair<std::int16_t, std::int16_t> frmConfigura::chosenMode() const
{
    if (optSempreLigado->isChecked())
        return {0, 0};
    return {1, optActivaTempo->isChecked() ? 1 : 2};
}

// The passwords arrive already converted by ConfigPasswordText; the box texts are not what gets
// written.
void frmConfigura::storeInto(clsMSXML &doc, const QString &password,
                             const QString &smtpPassword) const
{
    const auto set = [&doc](const char *key, const QString &value) {
        doc.SetTagValue(QString::fromLatin1(key), value);
    };
    set("server", txtServer->text());
    set("login", txtLogin->text());
    set("password", password);
    set("ligacao", rt::trim(cboLigacao->currentText()).toLower());
    set("actualizaauto", QString::number(checkValue(*chkActualizaAuto)));

    // Only in mode 1 are tipoactivacao and an activation interval written, so in mode 0 the file
    // keeps its previous tipoactivacao. Intervals not written keep whatever the file held.
    const auto [mode, trigger] = chosenMode();
    set("tipoligacao", QString::number(mode));
    // Only the chosen mode's interval is stored.
    if (mode == 1) {
        set("tipoactivacao", QString::number(trigger));
        if (trigger == 1)
            set("tempoactiva", QString::number(eintTempoActiva->Valor()));
        else
            set("temporecebe", QString::number(eintTempoRecebe->Valor()));
    } else {
        set("tempoverificacao", QString::number(eintTempoVerificacao->Valor()));
    }

    set("smtpserver", txtSMTPServer->text());
    set("smtplogin", txtSMTPLogin->text());
    set("smtppassword", smtpPassword);
    set("smtpfrom", txtSMTPFrom->text());
    set("smtpto", txtEmailDestino->text());
}

// Unlike storeInto, all three intervals and the trigger go to the globals whatever the mode, and
// the passwords go as typed, not converted; in mode 0, TipoActivacao becomes 0.
void frmConfigura::applyToProgram() const
{
    const auto [mode, trigger] = chosenMode();
    ProgramGlobals &g = globals();
    g.SqlServer = txtServer->text();
    g.SqlLogin = txtLogin->text();
    g.SqlPassword = txtPassword->text();
    g.TipoLigacao = mode;
    g.TempoVerificacao = eintTempoVerificacao->Valor();
    g.TipoActivacao = trigger;
    g.TempoActiva = eintTempoActiva->Valor();
    g.TempoRecebe = eintTempoRecebe->Valor();
    g.Ligacao = rt::trim(cboLigacao->currentText()).toLower();
    g.ActualizaAuto = globalEDiv().IntToBool(std::int16_t(checkValue(*chkActualizaAuto)));
    g.SmtpServer = txtSMTPServer->text();
    g.SmtpLogin = txtSMTPLogin->text();
    g.SmtpPassword = txtSMTPPassword->text();
    g.SmtpFrom = txtSMTPFrom->text();
    g.SmtpTo = txtEmailDestino->text();
}

void frmConfigura::cmdGravar_Click()
{
    try {
        // Both passwords are converted before the file is loaded, so a conversion that throws
        // leaves the file untouched.
        const QString password = ConfigPasswordText(txtPassword->text());
        const QString smtpPassword = ConfigPasswordText(txtSMTPPassword->text());

        const QString path = ConfigFilePath();
        const std::unique_ptr<clsMSXML> doc = LoadXmlFile(path);
        // A file that cannot be read now is never replaced by one holding only the keys of
        // this window: the operator's entries stay in the window.
        if (!doc || doc->FindElement(QStringLiteral("Configura")).isNull()) {
            rt::messageBox(QStringLiteral("Não foi possível ler o ficheiro de configuração "
                                          "\"%1\".\rAs alterações não foram gravadas.")
                               .arg(path),
                           rt::mb::Critical);
            return;
        }
        storeInto(*doc, password, smtpPassword);
        SaveConfigDocument(*doc, path);
        // Reached only when the save returned, so a save that throws leaves the program's settings
        // as they were.
        applyToProgram();
    } catch (const std::exception &e) {
        // Nothing was written, or the file could not be: the window stays open with the
        // operator's entries.
        rt::messageBox(errorText(e), rt::mb::Critical);
        return;
    }
    // The schema upgrade runs only after a successful save and before the dialog closes; with no
    // handler set, it is skipped.
    if (m_upgradeSchema)
        m_upgradeSchema();
    accept();
}

// Returns true when the key is consumed here, which makes eventFilter stop the event.
bool frmConfigura::keyPreview(QWidget &target, QKeyEvent &key)
{
    // Every key goes through ControlEnter once, in the control that has the focus; the
    // same event passed on to the boxes around it is not filtered again.
    if (m_replayingKey || &target != QApplication::focusWidget())
        return false;
    std::int16_t keyAscii = VirtualKeys::keyAscii(key);
    // Keys with no character, and Backspace, go to the control untouched.
    if (keyAscii == 0 || keyAscii == VirtualKeys::Backspace)
        return false;
    // A password is taken as typed: only Enter and Escape, which move the focus, are the
    // window's.
    const bool password = &target == txtPassword || &target == txtSMTPPassword;
    if (password && keyAscii != VirtualKeys::Enter && keyAscii != VirtualKeys::Escape)
        return false;
    const std::int16_t typed = keyAscii;
    // The focused widget may be an inner part of a control; controlOf finds the control whose tag
    // goes to ControlEnter, and when none is found an empty tag is passed.
    QWidget *const control = WindowControls::controlOf(*this, &target);
    runLoggingFailure([&] {
        globalEDivWidgets().ControlEnter(keyAscii,
                                         control ? WindowControls::tag(*control) : QString());
    });
    // ControlEnter can rewrite keyAscii. Left unchanged, the original event goes on; set to 0, the
    // key is swallowed; set to another character, that character is sent instead.
    if (keyAscii == typed)
        return false;
    if (keyAscii != 0) {
        // The control gets the character the filter made of the key.
        const QScopedValueRollback replaying(m_replayingKey, true);
        // The flag stays set while the replacement is delivered, because the filter sees that
        // event too and must let it through. Key_unknown with the new text carries only the
        // character.
        QKeyEvent replaced(QEvent::KeyPress, Qt::Key_unknown, key.modifiers(),
                           VirtualKeys::text(keyAscii));
        QCoreApplication::sendEvent(&target, &replaced);
    }
    return true;
}

void frmConfigura::keyPressEvent(QKeyEvent *event)
{
    // Escape, the Cancel sequence, is accepted and dropped so it never rejects the dialog; inside
    // a control, Escape has already passed through keyPreview.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool frmConfigura::eventFilter(QObject *watched, QEvent *event)
{
    auto *const widget = qobject_cast<QWidget *>(watched);
    // Key presses of every watched widget go to keyPreview, whose answer alone decides whether the
    // event stops here.
    if (widget && event->type() == QEvent::KeyPress)
        return keyPreview(*widget, *static_cast<QKeyEvent *>(event));
    // qobject_cast gives null for anything but a QLineEdit, and only boxes recorded by textBox
    // match; the integer boxes and the connection list take no part.
    if (event->type() == QEvent::FocusIn
        && m_textBoxes.contains(qobject_cast<QLineEdit *>(watched))) {
        auto *const box = static_cast<QLineEdit *>(watched);
        runLoggingFailure([box] { globalEDivWidgets().Sel(box); });
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace dravik
