#include "controls/TransparentFrame.h"
#include "controls/PropertyBag.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <gtest/gtest.h>

using namespace controls;

namespace {

// A 2 by 1 picture: its left pixel opaque blue, its right one wholly transparent.
QPixmap halfBlue()
{
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixelColor(0, 0, Qt::blue);
    image.setPixelColor(1, 0, Qt::transparent);
    return QPixmap::fromImage(image);
}

// A red window with a frame at (40, 20).
struct RedWindow
{
    RedWindow()
    {
        parent.resize(200, 100);
        parent.setAutoFillBackground(true);
        QPalette p = parent.palette();
        p.setColor(QPalette::Window, Qt::red);
        parent.setPalette(p);
        frame = new TransparentFrame(&parent);
        frame->setGeometry(40, 20, 100, 50);
        parent.show();
    }
    QColor at(int x, int y) { return parent.grab().toImage().pixelColor(x, y); }

    QWidget parent;
    TransparentFrame *frame;
};

} // namespace

// Without a picture the window shows through the whole frame; a picture is stretched over
// exactly the frame, the window showing where it is transparent; resizing follows.
TEST(TransparentFrame, DrawsOverAColouredWindow)
{
    RedWindow w;
    EXPECT_TRUE(w.frame->Picture().isNull());
    for (const QPoint p : {QPoint(41, 21), QPoint(90, 45), QPoint(139, 69)})
        EXPECT_EQ(w.at(p.x(), p.y()), QColor(Qt::red));

    w.frame->setPicture(halfBlue());
    const struct
    {
        int x, y;
        Qt::GlobalColor colour;
    } points[] = {
        {39, 45, Qt::red},  {41, 21, Qt::blue}, {60, 68, Qt::blue}, {120, 21, Qt::red},
        {138, 68, Qt::red}, {90, 19, Qt::red},  {90, 71, Qt::red},
    };
    for (const auto &p : points)
        EXPECT_EQ(w.at(p.x, p.y), QColor(p.colour)) << p.x << "," << p.y;

    w.frame->resize(60, 40);
    EXPECT_EQ(w.frame->imgPicture->geometry(), QRect(0, 0, 60, 40));
    EXPECT_EQ(w.frame->lblBackGround->geometry(), QRect(0, 0, 60, 40));
    EXPECT_EQ(w.at(45, 30), QColor(Qt::blue));
    EXPECT_EQ(w.at(97, 30), QColor(Qt::red));
    // The picture stays behind the label.
    const QObjectList children = w.frame->children();
    EXPECT_LT(children.indexOf(w.frame->imgPicture), children.indexOf(w.frame->lblBackGround));

    w.frame->setPicture(QPixmap());
    EXPECT_EQ(w.at(50, 30), QColor(Qt::red));
}

// The picture survives a save and load; no stored picture shows none.
TEST(TransparentFrame, PictureSurvivesSaveAndLoad)
{
    TransparentFrame frame;
    frame.setPicture(halfBlue());
    PropertyBag bag;
    frame.WriteProperties(bag);
    TransparentFrame loaded;
    loaded.ReadProperties(bag);
    EXPECT_EQ(loaded.Picture().toImage(), halfBlue().toImage());

    TransparentFrame none;
    none.ReadProperties(PropertyBag());
    EXPECT_TRUE(none.Picture().isNull());
}
