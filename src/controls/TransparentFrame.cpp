/*
 * Builds a see-through control from two labels that each cover the whole widget: the picture
 * label, which stretches its pixmap to fill, and a background label, and neither fills its
 * background. Each resize, picture change and property read lays both labels out again at the
 * control's full size. The picture label is lowered at construction and on each show, so the
 * background label stays above it. Picture is stored in a property bag under the key "Picture".
 */
#include "TransparentFrame.h"

#include "PropertyBag.h"

#include <QLabel>

namespace controls {

TransparentFrame::TransparentFrame(QWidget *parent)
    : QWidget(parent)
    , imgPicture(new QLabel(this))
    , lblBackGround(new QLabel(this))
{
    imgPicture->setObjectName(QStringLiteral("imgPicture"));
    lblBackGround->setObjectName(QStringLiteral("lblBackGround"));
    // Nothing here paints a background of its own, so the window behind shows through.
    setAutoFillBackground(false);
    for (QLabel *const label : {imgPicture, lblBackGround}) {
        label->setAutoFillBackground(false);
        label->setFrameShape(QFrame::NoFrame);
    }
    imgPicture->setScaledContents(true);
    layoutInner();
    imgPicture->lower();
}

TransparentFrame::~TransparentFrame() = default;

QPixmap TransparentFrame::Picture() const
{
    return imgPicture->pixmap();
}

void TransparentFrame::setPicture(const QPixmap &vNewValue)
{
    // A null pixmap clears the label instead of setting an empty pixmap, so Picture() then reports
    // none.
    if (vNewValue.isNull())
        imgPicture->clear();
    else
        imgPicture->setPixmap(vNewValue);
    layoutInner();
}

void TransparentFrame::layoutInner()
{
    imgPicture->setGeometry(0, 0, width(), height());
    lblBackGround->setGeometry(0, 0, width(), height());
    imgPicture->update();
}

void TransparentFrame::resizeEvent(QResizeEvent *event)
{
    layoutInner();
    QWidget::resizeEvent(event);
}

void TransparentFrame::showEvent(QShowEvent *event)
{
    imgPicture->lower();
    QWidget::showEvent(event);
}

void TransparentFrame::ReadProperties(const PropertyBag &bag)
{
    setPicture(bag.ReadProperty(QStringLiteral("Picture"), QPixmap()).value<QPixmap>());
    layoutInner();
}

void TransparentFrame::WriteProperties(PropertyBag &bag) const
{
    bag.WriteProperty(QStringLiteral("Picture"), Picture());
}

} // namespace controls
