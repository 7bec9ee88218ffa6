#include "frmAbout.h"

#include "client/core/AppVersion.h"
#include "client/core/RunLoggingFailure.h"
#include "runtime/ProgramName.h"
#include "runtime/Services.h"
#include "util/EDiv.h"
#include "util/ProgramGlobals.h"
#include "widgets/EDivWidgets.h"
#include "widgets/FormIcon.h"
#include "widgets/Twips.h"
#include "widgets/WindowPlacement.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <exception>

using namespace util;
using namespace widgets;

namespace dravik {

namespace {

// &HFF0000 as an OLE colour: blue.
const QColor kLinkHover(0, 0, 255);

QWidget *mainWindow()
{
    for (QWidget *const w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("frmMain"))
            return w;
    }
    return nullptr;
}

} // namespace

frmAbout::frmAbout(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    // A fixed dialog: no minimise or maximise button. Only hints said in full (with
    // CustomizeWindowHint) keep the window manager's defaults away.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                   | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setMouseTracking(true);

    auto *layout = new QVBoxLayout(this);
    lblTitle = new QLabel(this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont big = lblTitle->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    lblTitle->setFont(big);
    lblVersion = new QLabel(this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    layout->addWidget(lblTitle);
    layout->addWidget(lblVersion);
    for (int i = 0; i < 2; ++i) {
        Line1[i] = new QFrame(this);
        Line1[i]->setObjectName(QStringLiteral("Line1_%1").arg(i));
        Line1[i]->setProperty("Index", i);
        Line1[i]->setFrameShape(QFrame::HLine);
        Line1[i]->setFrameShadow(i == 0 ? QFrame::Sunken : QFrame::Plain);
    }
    layout->addWidget(Line1[0]);
    layout->addWidget(Line1[1]);
    lblAssist = new QLabel(QStringLiteral("Pedido de Assistência Online"), this);
    lblAssist->setObjectName(QStringLiteral("lblAssist"));
    lblHomePage = new QLabel(homePageAddress(), this);
    lblHomePage->setObjectName(QStringLiteral("lblHomePage"));
    for (QLabel *const link : {lblAssist, lblHomePage}) {
        link->setMouseTracking(true);
        link->installEventFilter(this);
        layout->addWidget(link);
    }
    layout->addStretch();
    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    // Both the default button (Enter) and the cancel button (Escape).
    cmdOK->setDefault(true);
    botoes->addWidget(cmdOK);
    layout->addLayout(botoes);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);

    Form_Load();
    // The designed size, or more where a larger font needs it; within the screen.
    const auto size = [this] {
        return sizeHint().expandedTo(
            QSize(kWidthTwips / kTwipsPerPixel, kHeightTwips / kTwipsPerPixel));
    };
    setFixedSize(size());
    WindowPlacement::keepOnScreen(*this, size);
}

frmAbout::~frmAbout() = default;

// Placeholders of the documentation domain until the network has pages of its own: a
// link must never lead an operator to somebody else's site.
QString frmAbout::assistAddress()
{
    return QStringLiteral("https://www.example.org/dravik/assistencia");
}

QString frmAbout::homePageAddress()
{
    return QStringLiteral("https://www.example.org/dravik");
}

void frmAbout::Form_Load()
{
    runLoggingFailure([this] { SetFormIcon(*this); });
    runLoggingFailure([this] { globalEDivWidgets().CenterForm(*this, mainWindow()); });
    runLoggingFailure(
        [this] { setWindowTitle(QStringLiteral("Informações ") + rt::applicationTitle()); });
    runLoggingFailure([this] {
        lblVersion->setText(QStringLiteral("Versão %1.%2.%3")
                                .arg(QString::number(AppVersion::Major),
                                     QString::number(AppVersion::Minor),
                                     QString::number(AppVersion::Revision)));
    });
    runLoggingFailure([this] { lblTitle->setText(rt::programName()); });
}

void frmAbout::openLink(const QString &address)
{
    QDesktopServices::openUrl(QUrl(address));
}

void frmAbout::hover(QLabel *link)
{
    // Over a link: that link in blue and the hand; over the window: both back to the menu
    // text colour and the usual pointer.
    for (QLabel *const l : {lblAssist, lblHomePage}) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText,
                   l == link ? kLinkHover : QApplication::palette().color(QPalette::WindowText));
        l->setPalette(p);
    }
    if (link)
        link->setCursor(Qt::PointingHandCursor);
    else
        for (QLabel *const l : {lblAssist, lblHomePage})
            l->unsetCursor();
}

bool frmAbout::eventFilter(QObject *watched, QEvent *event)
{
    auto *const link = qobject_cast<QLabel *>(watched);
    if (link && (link == lblAssist || link == lblHomePage)) {
        if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter)
            hover(link);
        else if (event->type() == QEvent::MouseButtonRelease) {
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
                openLink(link == lblAssist ? assistAddress() : homePageAddress());
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmAbout::mouseMoveEvent(QMouseEvent *event)
{
    hover(nullptr);
    QDialog::mouseMoveEvent(event);
}

void frmAbout::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    // Any other window becoming active closes the box.
    if (isActiveWindow())
        m_wasActive = true;
    else if (m_wasActive)
        runLoggingFailure([this] { close(); });
}

} // namespace dravik
