#pragma once

#include <QPixmap>
#include <QWidget>

class QLabel;

namespace controls {

class PropertyBag;

// A picture stretched over the whole control on a see-through surface: wherever the
// picture has no opaque pixels, the window behind shows.
class TransparentFrame : public QWidget
{
    Q_OBJECT
    Q_CLASSINFO("InputControl", "true")
    Q_PROPERTY(QPixmap Picture READ Picture WRITE setPicture)

public:
    explicit TransparentFrame(QWidget *parent = nullptr);
    ~TransparentFrame() override;

    // The picture shown (a null pixmap for none).
    QPixmap Picture() const;
    void setPicture(const QPixmap &vNewValue);

    void ReadProperties(const PropertyBag &bag);
    void WriteProperties(PropertyBag &bag) const;

    QLabel *imgPicture;
    QLabel *lblBackGround;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void layoutInner();
};

} // namespace controls
