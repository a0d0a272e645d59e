#pragma once

#include <QGroupBox>
#include <QImage>
#include <QPaintEvent>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QStylePainter>

// A group box that keeps the picture of its frame. Each new label text
// repaints the group under the label, and Fusion draws the frame as a scaled
// translucent image over the whole group however little of it is exposed: a
// quarter of a poll tick's work. The picture is drawn as QGroupBox draws it,
// and again when anything the style is given changes. A titled group draws
// directly: text in a transparent picture loses its subpixel smoothing.
class FrameCachingGroupBox : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QStyleOptionGroupBox option;
        initStyleOption(&option);
        if (!option.text.isEmpty()) {
            QGroupBox::paintEvent(event);
            return;
        }
        const qreal ratio = devicePixelRatio();
        if (!Matches(option, ratio)) {
            frame_ = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
            frame_.setDevicePixelRatio(ratio);
            frame_.fill(Qt::transparent);
            QStylePainter painter(&frame_, this);
            painter.setFont(font());
            painter.setPen(palette().color(foregroundRole()));
            painter.drawComplexControl(QStyle::CC_GroupBox, option);
            drawnFor_ = option;
            drawnBy_ = style();
            drawnAt_ = ratio;
        }
        QPainter painter(this);
        painter.drawImage(QPoint(0, 0), frame_);
    }

    void changeEvent(QEvent *event) override
    {
        // A new style may take the place of the old one at its address.
        if (event->type() == QEvent::StyleChange)
            frame_ = QImage();
        QGroupBox::changeEvent(event);
    }

private:
    bool Matches(const QStyleOptionGroupBox &option, qreal ratio) const
    {
        const QStyleOptionGroupBox &old = drawnFor_;
        return !frame_.isNull() && drawnBy_ == style() && drawnAt_ == ratio && old.rect == option.rect &&
               old.state == option.state && old.direction == option.direction &&
               old.fontMetrics == option.fontMetrics && old.palette == option.palette &&
               old.palette.currentColorGroup() == option.palette.currentColorGroup() &&
               old.subControls == option.subControls && old.activeSubControls == option.activeSubControls &&
               old.features == option.features && old.text == option.text &&
               old.textAlignment == option.textAlignment && old.textColor == option.textColor &&
               old.lineWidth == option.lineWidth && old.midLineWidth == option.midLineWidth;
    }

    QImage frame_;
    QStyleOptionGroupBox drawnFor_;
    const QStyle *drawnBy_ = nullptr;
    qreal drawnAt_ = 0;
};
