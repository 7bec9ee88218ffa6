// The windows as the operator sees them: every control whole, at the default font and at a
// larger one, and pictures of them from a real X server kept in the build tree.
#include "GuiFixture.h"

#include "client/gui/frmAbout.h"
#include "client/gui/frmConfigura.h"
#include "client/gui/frmSendMail.h"
#include "controls/Inteiro.h"
#include "support/TestChild.h"
#include "support/layout/LayoutCheck.h"
#include "support/tray/TrayHost.h"
#include "widgets/WAlert1.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QTextLayout>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace testing_support;
using namespace controls;
using namespace dravik;

namespace {

struct FontCase
{
    const char *name;
    double factor; // of the application font; 1 leaves it as it is
};

const FontCase kFonts[] = {{"default font", 1.0}, {"larger font", 1.6}};

// Shows the window and waits until it is drawn.
void present(QWidget &w)
{
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
}

// The configuration window of a stored mode: 0 (permanent), 1 with trigger 1 or 2.
std::unique_ptr<frmConfigura> configurationWindow(MainWindowFixture &site, int mode, int trigger)
{
    site.setConfigValue(QStringLiteral("tipoligacao"), QString::number(mode));
    site.setConfigValue(QStringLiteral("tipoactivacao"), QString::number(trigger));
    auto w = std::make_unique<frmConfigura>(site.dialer);
    w->setSchemaUpgrade([] {});
    return w;
}

// The main window as an operator finds it after a few cycles.
void fillMainWindow(frmMain &w)
{
    w.Load();
    for (int i = 0; i < 12; ++i) {
        w.AppendToLog(QStringLiteral("Processo Iniciado a 07-12-2026 14:%1:00").arg(10 + i), 0);
        w.AppendToLog(QStringLiteral("Processo Terminado a 07-12-2026 14:%1:05").arg(10 + i), 0);
    }
    w.Ftp_Progress(50, 200);
    // A status as long as a polled code's listing says it.
    w.SetStatus(QStringLiteral("Extraindo Lista de Transacções para o Código:0034"));
}

// Types into every box of the window that takes input, as an operator filling it in would:
// numbers into the interval boxes, text elsewhere.
void typeIntoEveryBox(QWidget &window)
{
    // Typing goes to the active window; a box that takes the focus scrolls into view there.
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window);
    for (QLineEdit *const box : window.findChildren<QLineEdit *>()) {
        if (!box->isVisible() || !box->isEnabled() || box->isReadOnly()
            || box->focusPolicy() == Qt::NoFocus)
            continue;
        box->setFocus();
        QCoreApplication::processEvents();
        box->selectAll();
        const bool number = qobject_cast<Inteiro *>(box->parentWidget()) != nullptr;
        QTest::keyClicks(box, number ? QStringLiteral("600") : QStringLiteral("posto-0012"));
    }
}

// One window of each kind, in each of its looks, as a name and a check to run on it.
struct WindowCase
{
    const char *name;
    std::function<void(MainWindowFixture &site, const std::function<void(QWidget &)> &look)> run;
};

const WindowCase kWindows[] = {
    {"frmConfigura-sempre-ligado",
     [](MainWindowFixture &site, const auto &look) {
         const auto w = configurationWindow(site, 0, 1);
         look(*w);
     }},
    {"frmConfigura-activa-cada",
     [](MainWindowFixture &site, const auto &look) {
         const auto w = configurationWindow(site, 1, 1);
         look(*w);
     }},
    {"frmConfigura-activa-para-envio",
     [](MainWindowFixture &site, const auto &look) {
         const auto w = configurationWindow(site, 1, 2);
         look(*w);
     }},
    {"frmAbout",
     [](MainWindowFixture &, const auto &look) {
         frmAbout about;
         look(about);
     }},
    {"frmMain",
     [](MainWindowFixture &site, const auto &look) {
         fillMainWindow(site.window());
         look(site.window());
     }},
    {"frmSendMail",
     [](MainWindowFixture &, const auto &look) {
         frmSendMail mail;
         platform::MailRequest request;
         request.server = QStringLiteral("correio.sede.parlow.pt");
         mail.begin(request, std::make_shared<std::atomic<bool>>(false));
         mail.showProgress(QStringLiteral("Enviando Ficheiro(s) (2/3) "
                                          "E0012R0034T0001N000000000001-anexo-com-nome-longo.pdf"));
         mail.showAttachments(
             QStringLiteral("/tmp"),
             {QStringLiteral("a.pdf"), QStringLiteral("b.pdf"), QStringLiteral("c.pdf")});
         mail.showSending(40, 100);
         look(mail);
     }},
    {"WAlert1",
     [](MainWindowFixture &, const auto &look) {
         widgets::WAlert1 alert;
         alert.setQuestion(QStringLiteral("Pretende Terminar o Processo?"));
         alert.setOptions({QStringLiteral("Não"), QStringLiteral("Sim")});
         look(alert);
     }},
};

// The fixed dialogs, by their names: configuration, about box and the question of "Fechar".
const QStringList kFixedDialogs {QStringLiteral("frmConfigura"), QStringLiteral("frmAbout"),
                                 QStringLiteral("WAlert1")};

// The least a title bar needs for the whole title: the text in a bold font as large as the
// window's, as window managers draw titles, and a line's height for each of the window's icon,
// its close box and the bar's margins.
int titleBarNeeds(const QWidget &w)
{
    QFont bold = w.font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    return metrics.horizontalAdvance(w.windowTitle()) + 3 * metrics.height();
}

// A fixed dialog's title whole and its buttons: the close box only.
void expectFixedDialog(const QWidget &w)
{
    SCOPED_TRACE(w.windowTitle().toStdString());
    const Qt::WindowFlags flags = w.windowFlags();
    // Without CustomizeWindowHint the window manager adds its own buttons.
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testAnyFlags(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                                    | Qt::WindowFullscreenButtonHint));
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_GE(w.width(), titleBarNeeds(w));
}

// Pictures of a run with a larger scale (QT_SCALE_FACTOR) keep their own names.
QString scaleSuffix()
{
    const QByteArray factor = qgetenv("QT_SCALE_FACTOR");
    return factor.isEmpty() || factor == "1" ? QString() : QStringLiteral("-scaled");
}

// Runs look on every window in each of its looks, at each font, with the window's picture
// name ("frmMain-larger").
void forEachWindow(const std::function<void(QWidget &, const QString &name)> &look)
{
    for (const FontCase &font : kFonts) {
        for (const WindowCase &window : kWindows) {
            SCOPED_TRACE(std::string(window.name) + ", " + font.name);
            const LargerApplicationFont larger(font.factor);
            MainWindowFixture site;
            site.dialer.entryNames = {QStringLiteral("Ligação ao Escritório Central")};
            const QString name = QString::fromLatin1(window.name)
                + (font.factor > 1 ? QStringLiteral("-larger") : QStringLiteral("-default"))
                + scaleSuffix();
            window.run(site, [&](QWidget &w) { look(w, name); });
        }
    }
}

} // namespace

// Every control of every window lies inside its parent, gets at least its minimum size and
// overlaps no other, every wrapped label has the height of its text, and the window lies inside
// the screen's available area, at the default font and at a larger one. (A second run of these
// tests has a larger scale, as a site with a high-resolution setting has it.)
TEST(WindowLayout, EveryControlShowsWhole)
{
    forEachWindow([](QWidget &w, const QString &) {
        present(w);
        EXPECT_EQ(layoutFaults(w), QStringList());
    });
}

// The configuration window, the about box and the question of "Fechar" are fixed dialogs: no
// minimise or maximise button, and wide enough for the title bar to show the whole title (the
// question, for the last), at the default font and at a larger one.
TEST(WindowLayout, FixedDialogsShowTheirWholeTitleAndOnlyTheCloseBox)
{
    int dialogs = 0;
    forEachWindow([&](QWidget &w, const QString &) {
        if (!kFixedDialogs.contains(w.objectName()))
            return;
        ++dialogs;
        present(w);
        expectFixedDialog(w);
    });
    EXPECT_EQ(dialogs, 10); // five looks at two fonts
}

// Each window is centred on the screen once its size is final, whatever the screen leaves room
// for. (The about box goes over the main window, which these cases have not made.)
TEST(WindowLayout, EachWindowIsCentredOnceItsSizeIsFinal)
{
    forEachWindow([](QWidget &w, const QString &) {
        present(w);
        const QRect area = w.screen()->availableGeometry();
        const QRect frame = w.frameGeometry();
        // At most a title bar's guess away from the middle, which is only known once shown.
        EXPECT_LE(std::abs(frame.center().x() - area.center().x()), 6)
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        EXPECT_LE(std::abs(frame.center().y() - area.center().y()), 20)
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    });
}

// Where the screen leaves too little room for the configuration window, its frames scroll and
// its buttons stay in view: Alt+G is not the only way to save. A control that takes the focus
// is scrolled into view.
TEST(WindowLayout, AConfigurationWindowTallerThanTheScreenScrollsItsFrames)
{
    MainWindowFixture site;
    const LargerApplicationFont larger(2.2);
    const auto w = configurationWindow(site, 1, 2);
    present(*w);
    const QRect area = w->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(w->frameGeometry()))
        << w->frameGeometry().height() << " in " << area.height();
    auto *const frames = w->findChild<QScrollArea *>();
    ASSERT_NE(frames, nullptr);
    EXPECT_LT(frames->viewport()->height(), frames->widget()->height());
    for (QPushButton *const b : {w->cmdGravar, w->cmdCancelar}) {
        EXPECT_TRUE(w->rect().contains(QRect(b->mapTo(w.get(), QPoint()), b->size())))
            << b->objectName().toStdString();
    }
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->txtEmailDestino->setFocus();
    QCoreApplication::processEvents();
    const QRect shown(w->txtEmailDestino->mapTo(frames->viewport(), QPoint()),
                      w->txtEmailDestino->size());
    // Its whole height, and its start where it is wider than the area.
    const QRect view = frames->viewport()->rect();
    EXPECT_TRUE(shown.top() >= view.top() && shown.bottom() <= view.bottom()
                && view.contains(shown.topLeft()))
        << shown.x() << "," << shown.y() << " in " << view.width() << "x" << view.height();
    EXPECT_EQ(layoutFaults(*w), QStringList());
}

// A long status line is cut to the window's width; the window never widens for it.
TEST(WindowLayout, ALongStatusNeverWidensTheMainWindow)
{
    MainWindowFixture site;
    frmMain &w = site.window();
    fillMainWindow(w);
    present(w);
    const int width = w.width();
    const QString longStatus =
        QStringLiteral("A receber o ficheiro E0012R0034T0001N000000000001.plw ").repeated(6);
    w.SetStatus(longStatus);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.width(), width);
    EXPECT_LE(w.minimumSizeHint().width(), width);
    EXPECT_EQ(w.lblOperacao->text(), longStatus);
    EXPECT_EQ(w.lblOperacao->toolTip(), longStatus);
    EXPECT_EQ(layoutFaults(w), QStringList());
}

namespace {

// How many lines the text takes at the line's width, wrapped at words (inside one only when it
// is wider than the line), as a person would write it out.
int linesNeeded(const QString &text, const QLabel &line)
{
    QTextLayout layout(text, line.font(), const_cast<QLabel *>(&line));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
        l.setLineWidth(line.contentsRect().width());
        ++lines;
    }
    layout.endLayout();
    return lines;
}

} // namespace

// The statuses a cycle says are read whole at each font, on the main window as it opens: the
// line has the room for them, and draws them without a cut. Only a status longer than its two
// lines is cut, and never widens the window.
TEST(WindowLayout, TheStatusLineShowsACyclesStatusWhole)
{
    for (const FontCase &font : kFonts) {
        SCOPED_TRACE(font.name);
        const LargerApplicationFont larger(font.factor);
        MainWindowFixture site;
        frmMain &w = site.window();
        fillMainWindow(w);
        present(w);
        const int width = w.width();
        for (const QString &status :
             {QStringLiteral("Extraindo Lista de Transacções para o Código:0034"),
              QStringLiteral("Enviando Ficheiro E0012R0034T0101N000000000001"),
              QStringLiteral("A Efectuar Download (Ficheiro 120 de 340)"),
              QStringLiteral("Efectuando Ligação ao Site FTP Tevra")}) {
            SCOPED_TRACE(status.toStdString());
            w.SetStatus(status);
            QCoreApplication::processEvents();
            const int lines = linesNeeded(status, *w.lblOperacao);
            EXPECT_LE(lines * w.lblOperacao->fontMetrics().lineSpacing(),
                      w.lblOperacao->contentsRect().height())
                << lines << " lines in " << w.lblOperacao->contentsRect().height() << " pixels";
            EXPECT_EQ(w.lblOperacao->shownLines().join(u' '), status);
        }
        const QString tooLong =
            QStringLiteral("Enviando Ficheiro E0012R0034T0101N000000000001 ").repeated(8).trimmed();
        w.SetStatus(tooLong);
        QCoreApplication::processEvents();
        const QStringList shown = w.lblOperacao->shownLines();
        ASSERT_EQ(shown.size(), StatusLine::kLines);
        EXPECT_TRUE(shown.last().endsWith(u'…')) << shown.last().toStdString();
        EXPECT_TRUE(tooLong.startsWith(shown.first())) << shown.first().toStdString();
        EXPECT_EQ(w.lblOperacao->toolTip(), tooLong);
        EXPECT_EQ(w.width(), width);
        EXPECT_EQ(layoutFaults(w), QStringList());
    }
}

// Under a real X server: each window at the default font and at a larger one, checked as
// above and written to the build tree as a picture for a person to look at. The test runs
// itself again under xvfb-run; that run does the work.
TEST(WindowScreenshots, UnderXvfb)
{
    const TrayChildRun run =
        runUnderXvfb("WindowScreenshotsChild.EachWindow", NotificationArea::None);
    if (run.skipped)
        GTEST_SKIP() << run.reason.toStdString();
    EXPECT_TRUE(run.passed) << run.output.toStdString();
}

TEST_CHILD(WindowScreenshotsChild, EachWindow)
{
    forEachWindow([](QWidget &w, const QString &name) {
        present(w);
        typeIntoEveryBox(w);
        QTest::qWait(100); // drawn on the screen
        EXPECT_EQ(layoutFaults(w), QStringList());
        if (kFixedDialogs.contains(w.objectName()))
            expectFixedDialog(w);
        EXPECT_FALSE(saveScreenshot(w, name).isEmpty()) << name.toStdString();
        // Where on the screen the window stands.
        EXPECT_FALSE(saveScreenPicture(w, name + QStringLiteral("-screen")).isEmpty())
            << name.toStdString();
        // Content that scrolls, seen from its start too.
        if (auto *const area = w.findChild<QScrollArea *>(); area && area->isVisible()) {
            area->ensureVisible(0, 0);
            QTest::qWait(100);
            EXPECT_FALSE(saveScreenPicture(w, name + QStringLiteral("-screen-top")).isEmpty());
        }
    });
}
