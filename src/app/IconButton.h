#ifndef ICONBUTTON_H
#define ICONBUTTON_H

#include <QAbstractButton>
#include <QPixmap>

class QPaintEvent;

// A flat button that only paints its pixmap, optionally faded.
class IconButton : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(float iconOpacity READ iconOpacity WRITE setIconOpacity)
    Q_PROPERTY(bool autoHide READ hasAutoHide WRITE setAutoHide)
    Q_PROPERTY(QPixmap pixmap READ pixmap WRITE setPixmap)

public:
    explicit IconButton(QWidget *parent = nullptr);

    void paintEvent(QPaintEvent *pEvent) override;

    void setPixmap(const QPixmap &aPixmap);
    QPixmap pixmap() const { return my_aPixmap; }

    float iconOpacity() const { return my_fIconOpacity; }
    void setIconOpacity(float fValue);

    void setAutoHide(bool bValue) { my_bAutoHide = bValue; }
    bool hasAutoHide() const { return my_bAutoHide; }

    // Fades the icon in (true) or out (false).
    void animateShow(bool bVisible);

private:
    float my_fIconOpacity = 1.0f;
    bool my_bAutoHide = false;
    QPixmap my_aPixmap;
};

#endif // ICONBUTTON_H
