/*
 * Paints one centred pixmap whose opacity an animation can drive through the iconOpacity property.
 */
#include "app/IconButton.h"

#include <QPainter>
#include <QPaintEvent>
#include <QPropertyAnimation>

IconButton::IconButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
}

void IconButton::setPixmap(const QPixmap &aPixmap)
{
    my_aPixmap = aPixmap;
    update();
}

void IconButton::setIconOpacity(float fValue)
{
    my_fIconOpacity = fValue;
    update();
}

void IconButton::paintEvent(QPaintEvent *pEvent)
{
    Q_UNUSED(pEvent)
    QPainter aPainter(this);
    // Example: a width of 24 and a 16 pixel icon give 11 - 7 = 4.
    const int nX = (width() - 1) / 2 - (my_aPixmap.width() - 1) / 2;
    const int nY = (height() - 1) / 2 - (my_aPixmap.height() - 1) / 2;
    // Without auto-hide the stored opacity has no effect.
    if (my_bAutoHide)
        aPainter.setOpacity(my_fIconOpacity);
    aPainter.drawPixmap(nX, nY, my_aPixmap);
}

void IconButton::animateShow(bool bVisible)
{
    // With no start value the fade begins at the current opacity, so a reversed fade does not
    // jump.
    auto *pAnimation = new QPropertyAnimation(this, "iconOpacity", this);
    pAnimation->setDuration(160);
    pAnimation->setEndValue(bVisible ? 1.0f : 0.0f);
    pAnimation->start(QAbstractAnimation::DeleteWhenStopped);
}
