#include "frmRastel1.h"

#include "updater/core/UpdaterRun.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

namespace rastel {

namespace {

// The window's least measures and place, in pixels; a larger font makes it larger.
constexpr int kWidth = 328;
constexpr int kHeight = 135;
constexpr int kTop = 33;
constexpr int kCorner = 40;
constexpr int kSide = 32;
constexpr int kEdge = 16;

QPushButton *button(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

// A row of buttons shown or hidden together; it keeps its place while hidden, so the other
// controls never move when the run changes what it offers.
QFrame *frame(const QString &name, QWidget *parent, const QList<QPushButton *> &buttons)
{
    auto *f = new QFrame(parent);
    f->setObjectName(name);
    f->setAutoFillBackground(true);
    auto *row = new QHBoxLayout(f);
    row->setContentsMargins(0, 0, 0, 0);
    for (QPushButton *b : buttons) {
        b->setParent(f);
        row->addWidget(b);
    }
    row->addStretch();
    QSizePolicy policy = f->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    f->setSizePolicy(policy);
    return f;
}

// One frame of the icon: a ring with a gap that turns a third at each step.
QIcon ringIcon(int step)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 192), 3));
    p.drawArc(QRectF(2.5, 2.5, 11, 11), (90 + step * 120) * 16, 270 * 16);
    p.setBrush(QColor(0, 128, 0));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(6, 6, 4, 4));
    return QIcon(pixmap);
}

QString lines(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
}

} // namespace

QList<QIcon> frmRastel1::animationFrames()
{
    return {ringIcon(0), ringIcon(1), ringIcon(2)};
}

frmRastel1::frmRastel1(UpdaterRun &run, QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::Tool)
    , m_run(run)
    , m_frames(animationFrames())
{
    setObjectName(QStringLiteral("frmRastel1"));
    setWindowTitle(QStringLiteral("Rastel"));
    setFixedSize(kWidth, kHeight);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    lblInfo = new QLabel(this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setWordWrap(true);
    lblInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette blue = lblInfo->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 192));
    lblInfo->setPalette(blue);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setText(QStringLiteral("✕"));
    Image1->setCursor(Qt::PointingHandCursor);
    Image1->installEventFilter(this);

    pgBar = new QProgressBar(this);
    pgBar->setObjectName(QStringLiteral("pgBar"));
    pgBar->setTextVisible(false);
    QSizePolicy barPolicy = pgBar->sizePolicy();
    barPolicy.setRetainSizeWhenHidden(true);
    pgBar->setSizePolicy(barPolicy);

    cmdVerificar = button(QStringLiteral("cmdVerificar"), QStringLiteral("&Verificar"), this);
    cmdDownload = button(QStringLiteral("cmdDownload"), QStringLiteral("&Download"), this);
    cmdCancelar = button(QStringLiteral("cmdCancelar"), QStringLiteral("&Cancelar"), this);
    cmdInstalar = button(QStringLiteral("cmdInstalar"), QStringLiteral("&Instalar"), this);
    cmdFechar = button(QStringLiteral("cmdFechar"), QStringLiteral("&Terminar"), this);
    fraVerifica = frame(QStringLiteral("fraVerifica"), this, {cmdVerificar});
    fraDownload = frame(QStringLiteral("fraDownload"), this, {cmdDownload, cmdCancelar});
    fraInstalar = frame(QStringLiteral("fraInstalar"), this, {cmdInstalar});
    // Hiding "Cancelar" must not move "Download".
    QSizePolicy cancelPolicy = cmdCancelar->sizePolicy();
    cancelPolicy.setRetainSizeWhenHidden(true);
    cmdCancelar->setSizePolicy(cancelPolicy);

    auto *top = new QHBoxLayout;
    top->addWidget(lblInfo, 1);
    top->addWidget(Image1, 0, Qt::AlignTop);
    // The three button rows take turns in one place, left of "Terminar".
    auto *offers = new QGridLayout;
    offers->setContentsMargins(0, 0, 0, 0);
    offers->addWidget(fraVerifica, 0, 0);
    offers->addWidget(fraDownload, 0, 0);
    offers->addWidget(fraInstalar, 0, 0);
    auto *buttons = new QHBoxLayout;
    buttons->addLayout(offers, 1);
    buttons->addWidget(cmdFechar);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kSide, kEdge, kSide - kEdge, kEdge);
    column->addLayout(top);
    column->addWidget(pgBar);
    column->addLayout(buttons);
    // The width is the design's, or what the buttons need at a larger font; the height
    // follows the information text (arrange).
    m_width = std::max(kWidth, sizeHint().width());
    setFixedSize(m_width, kHeight);

    connect(cmdVerificar, &QPushButton::clicked, &m_run, &UpdaterRun::cmdVerificar_Click);
    connect(cmdDownload, &QPushButton::clicked, &m_run, &UpdaterRun::cmdDownload_Click);
    connect(cmdCancelar, &QPushButton::clicked, &m_run, &UpdaterRun::cmdCancelar_Click);
    connect(cmdInstalar, &QPushButton::clicked, &m_run, &UpdaterRun::cmdInstalar_Click);
    connect(cmdFechar, &QPushButton::clicked, &m_run, &UpdaterRun::cmdFechar_Click);
    connect(&m_run, &UpdaterRun::changed, this, &frmRastel1::refresh);
    Form_Load();
}

QRect frmRastel1::availableArea() const
{
    const QScreen *screen = this->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void frmRastel1::Form_Load()
{
    refresh();
    // At the top of the screen, its right edge on the screen's right edge; inside the part of
    // the screen that the desktop's panels leave.
    const QRect area = availableArea();
    move(keptInside(QPoint(area.right() + 1 - width(), kTop)));
}

QPoint frmRastel1::keptInside(QPoint topLeft) const
{
    const QRect area = availableArea();
    const auto within = [](int wanted, int size, int start, int room) {
        return size >= room ? start : std::clamp(wanted, start, start + room - size);
    };
    return {within(topLeft.x(), width(), area.left(), area.width()),
            within(topLeft.y(), height(), area.top(), area.height())};
}

void frmRastel1::arrange()
{
    // Every line of the information text shows: the window is as high as the text needs at
    // its width, and never less than the design's height nor more than the screen's.
    QLayout *const column = layout();
    // The rows' own layouts keep what they measured until the whole layout runs again.
    column->invalidate();
    column->activate();
    const int needed = column->hasHeightForWidth() ? column->totalHeightForWidth(m_width)
                                                   : column->totalSizeHint().height();
    const int height = std::min(std::max({kHeight, needed, column->totalMinimumSize().height()}),
                                std::max(kHeight, availableArea().height()));
    if (height == this->height())
        return;
    setFixedSize(m_width, height);
    // Grown downwards from where it is, and still on the screen.
    move(keptInside(pos()));
}

void frmRastel1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(rect()), kCorner / 2.0, kCorner / 2.0);
    setMask(QRegion(rounded.toFillPolygon().toPolygon()));
}

void frmRastel1::refresh()
{
    const WindowState &s = m_run.state();
    if (const QString info = lines(s.lblInfo); info != lblInfo->text()) {
        lblInfo->setText(info);
        arrange();
    }
    pgBar->setVisible(s.pgBar);
    pgBar->setMaximum(std::max(s.pgBarMax, 0));
    // A total of 0 KB has no scale: the bar shows that something moves.
    if (s.pgBarMax <= 0)
        pgBar->setRange(0, 0);
    else
        pgBar->setValue(std::clamp(s.pgBarValue, 0, s.pgBarMax));
    fraVerifica->setVisible(s.fraVerifica);
    fraDownload->setVisible(s.fraDownload);
    fraInstalar->setVisible(s.fraInstalar);
    cmdCancelar->setVisible(s.cmdCancelar);
    if (s.IndiceIcone >= 1 && s.IndiceIcone <= m_frames.size())
        setWindowIcon(m_frames.at(s.IndiceIcone - 1));
    if (s.shown && !isVisible()) {
        show();
        raise();
        activateWindow();
    } else if (!s.shown && isVisible()) {
        hide();
    }
}

void frmRastel1::closeEvent(QCloseEvent *event)
{
    // A close only hides the window: the run goes on in the notification area. The program's
    // own end (Terminar, the connection's close, the session's end) never closes the window.
    event->ignore();
    m_run.ShowHide(QStringLiteral("H"));
}

void frmRastel1::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void frmRastel1::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - m_dragOffset);
}

void frmRastel1::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
}

void frmRastel1::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 192), 2));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kCorner / 2.0, kCorner / 2.0);
}

bool frmRastel1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Image1 && event->type() == QEvent::MouseButtonRelease) {
        m_run.Image1_Click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace rastel
