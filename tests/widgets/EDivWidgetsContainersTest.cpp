#include "FakeInputControl.h"

#include "support/TestDoubles.h"
#include "util/EDiv.h"
#include "widgets/EDivWidgets.h"
#include "widgets/ListViewWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidgetItem>
#include <gtest/gtest.h>

using namespace util;
using namespace widgets;

namespace {

// A window with a frame holding a text box, a box tagged "0", a close button, an input
// control, a text box inside an unnamed panel, and an inner frame with a text box of its
// own; one text box sits on the window itself.
struct FramedWindow
{
    FramedWindow()
    {
        form.setObjectName(QStringLiteral("frmTeste"));
        fraFrame = named<QGroupBox>(&form, "fraFrame");
        txtA = named<QLineEdit>(fraFrame, "txtA");
        txtTag0 = named<QLineEdit>(fraFrame, "txtTag0");
        txtTag0->setProperty("Tag", QStringLiteral("0"));
        cmdFechar = named<QPushButton>(fraFrame, "cmdFechar");
        eintBox = new FakeInputControl(QStringLiteral("eintBox"), fraFrame);
        auto *panel = new QWidget(fraFrame); // unnamed: a layout panel, not a control
        txtInPanel = named<QLineEdit>(panel, "txtInPanel");
        picInner = named<QFrame>(fraFrame, "picInner");
        txtInner = named<QLineEdit>(picInner, "txtInner");
        txtOutside = named<QLineEdit>(&form, "txtOutside");
    }

    template<typename W> static W *named(QWidget *parent, const char *name)
    {
        auto *w = new W(parent);
        w->setObjectName(QString::fromLatin1(name));
        return w;
    }

    QWidget form;
    QGroupBox *fraFrame;
    QLineEdit *txtA;
    QLineEdit *txtTag0;
    QPushButton *cmdFechar;
    FakeInputControl *eintBox;
    QLineEdit *txtInPanel;
    QFrame *picInner;
    QLineEdit *txtInner;
    QLineEdit *txtOutside;
};

} // namespace

// EnableFrame switches what the frame holds, inner frames only with the recurse flag, and
// never the frames themselves, controls tagged "0", the close button or anything outside.
TEST(EDivWidgetsEnableFrame, SwitchesTheControlsOfTheFrame)
{
    const EDiv utility;
    const EDivWidgets helpers(utility);
    for (const bool recurse : {true, false}) {
        SCOPED_TRACE(recurse);
        FramedWindow w;
        helpers.EnableFrame(w.form, *w.fraFrame, false, recurse);
        EXPECT_FALSE(w.txtA->isEnabled());
        EXPECT_FALSE(w.txtInPanel->isEnabled());
        EXPECT_EQ(w.eintBox->writes, QStringList({QStringLiteral("Enabled=0")}));
        EXPECT_EQ(w.txtInner->isEnabled(), !recurse);
        EXPECT_TRUE(w.fraFrame->isEnabled());
        EXPECT_TRUE(w.picInner->isEnabled());
        EXPECT_TRUE(w.txtTag0->isEnabled());
        EXPECT_TRUE(w.cmdFechar->isEnabled());
        EXPECT_TRUE(w.txtOutside->isEnabled());

        helpers.EnableFrame(w.form, *w.fraFrame, true, true);
        EXPECT_TRUE(w.txtA->isEnabled());
        EXPECT_TRUE(w.txtInner->isEnabled());
    }
}

// A widget's own enabled state, whatever its parents' state.
static bool ownEnabled(const QWidget *w)
{
    return !w->testAttribute(Qt::WA_ForceDisabled);
}

// EnableControlContainer enables the control and the containers around it, but not the
// outermost one, which sits on the window; a control on the window is left as it is.
TEST(EDivWidgetsEnableFrame, EnableControlContainer)
{
    const EDiv utility;
    const EDivWidgets helpers(utility);
    FramedWindow w;
    const QList<QWidget *> all = {w.fraFrame, w.picInner, w.txtInner, w.txtOutside};
    for (QWidget *const x : all)
        x->setEnabled(false);
    EXPECT_TRUE(helpers.EnableControlContainer(w.form, *w.txtInner).isEmpty());
    EXPECT_TRUE(ownEnabled(w.txtInner));
    EXPECT_TRUE(ownEnabled(w.picInner));
    EXPECT_FALSE(ownEnabled(w.fraFrame));
    helpers.EnableControlContainer(w.form, *w.txtOutside);
    EXPECT_FALSE(ownEnabled(w.txtOutside));
}

// GetControlDisponivel: the enabled control of the lowest or highest tab position in the
// range whose prefix is listed and whose tag is not "0"; the comparisons are strict.
TEST(EDivWidgetsGetControlDisponivel, FindsTheFirstOrLastUsableControl)
{
    const EDiv utility;
    const EDivWidgets helpers(utility);
    QWidget form;
    const auto add = [&](QWidget *w, const char *name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    QWidget *txt0 = add(new QLineEdit(&form), "txtZero"); // tab position 0
    QWidget *cbo1 = add(new QComboBox(&form), "cboUm");
    QWidget *txt2 = add(new QLineEdit(&form), "txtDois");
    QWidget *txt3 = add(new QLineEdit(&form), "txtTres");
    txt3->setEnabled(false);
    QWidget *chk4 = add(new QCheckBox(&form), "chkQuatro");
    QWidget *txt5 = add(new QLineEdit(&form), "txtCinco");
    txt5->setProperty("Tag", QStringLiteral("0"));
    Q_UNUSED(cbo1)

    EXPECT_EQ(helpers.GetControlDisponivel(form, 0, 10, 1, QStringLiteral("txt")), txt0);
    EXPECT_EQ(helpers.GetControlDisponivel(form, 1, 10, 1, QStringLiteral("txt")), txt2);
    EXPECT_EQ(helpers.GetControlDisponivel(form, 0, 10, 2, QStringLiteral("txt")), txt2);
    EXPECT_EQ(helpers.GetControlDisponivel(form, 0, 10, 2, QStringLiteral("txtcbochk")), chk4);
    EXPECT_EQ(helpers.GetControlDisponivel(form, 0, 0, 2, QStringLiteral("txt")), nullptr);
    EXPECT_EQ(helpers.GetControlDisponivel(form, 0, 10, 3, QStringLiteral("txt")), nullptr);
    EXPECT_EQ(helpers.GetControlDisponivel(form, 0, 10, 1, QString()), nullptr);
}

TEST(EDivWidgetsControlIsArray, TellsMembersOfControlArrays)
{
    const EDiv utility;
    const EDivWidgets helpers(utility);
    QLineEdit single;
    QLineEdit member;
    member.setProperty("Index", 2);
    EXPECT_FALSE(helpers.ControlIsArray(single));
    EXPECT_TRUE(helpers.ControlIsArray(member));
}

// FormAlwaysOnTop: the position kept for the window in twips, 0 without one or for a
// value that is not a number; the window stays on top.
TEST(EDivWidgetsFormAlwaysOnTop, PlacesTheWindowFromItsSettings)
{
    const EDiv utility;
    const EDivWidgets helpers(utility);
    testing_support::MemorySettings settings;
    const rt::ScopedSettings installed(&settings);
    const QString app = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    settings.setValue(app, QStringLiteral("frmTopo"), QStringLiteral("X"), QStringLiteral("1500"));
    settings.setValue(app, QStringLiteral("frmTopo"), QStringLiteral("Y"), QStringLiteral("abc"));
    QWidget w;
    w.setObjectName(QStringLiteral("frmTopo"));
    w.move(300, 300);
    helpers.FormAlwaysOnTop(w);
    EXPECT_EQ(w.pos(), QPoint(100, 0));
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);

    QWidget unknown;
    unknown.setObjectName(QStringLiteral("frmOutra"));
    unknown.move(300, 300);
    helpers.FormAlwaysOnTop(unknown);
    EXPECT_EQ(unknown.pos(), QPoint(0, 0));
}

// The named colours are red + 256 * green + 65536 * blue: a list view item given one shows the
// colour its name says.
TEST(EDivColours, EachPaintsTheColourItsNameSays)
{
    const struct
    {
        const char *name;
        std::int32_t value;
        QColor shown;
    } cases[] = {
        {"VERDE_ESCURO", EDiv::VERDE_ESCURO, QColor(0, 128, 0)},
        {"MAGNENTA", EDiv::MAGNENTA, QColor(255, 0, 255)},
        {"CINZENTO", EDiv::CINZENTO, QColor(192, 192, 192)},
        {"BRANCO", EDiv::BRANCO, QColor(255, 255, 255)},
        {"PRETO", EDiv::PRETO, QColor(0, 0, 0)},
        {"AMARELO", EDiv::AMARELO, QColor(255, 255, 0)},
        {"VERMELHO", EDiv::VERMELHO, QColor(255, 0, 0)},
        {"VERDE", EDiv::VERDE, QColor(0, 255, 0)},
        {"AZUL", EDiv::AZUL, QColor(0, 0, 192)},
    };
    QTreeWidgetItem item;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ListViewWidget::setForeColor(&item, 0, c.value);
        EXPECT_EQ(item.foreground(0).color(), c.shown);
        EXPECT_EQ(ListViewWidget::foreColor(&item, 0), c.value);
    }
}
