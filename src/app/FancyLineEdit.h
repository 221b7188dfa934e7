#ifndef FANCYLINEEDIT_H
#define FANCYLINEEDIT_H

#include <QLineEdit>
#include <QPixmap>
#include <QString>

class QMenu;
class QResizeEvent;
class FancyLineEditPrivate;

// A line edit with an optional icon button at each end (menu, clear, ...).
class FancyLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    // Logical sides: in a right-to-left layout Left sits at the right end.
    enum Side { Left = 0,
                Right = 1 };
    Q_ENUM(Side)

    explicit FancyLineEdit(QWidget *parent = nullptr);
    ~FancyLineEdit() override;

    QPixmap buttonPixmap(Side side) const;
    void setButtonPixmap(Side side, const QPixmap &aPixmap);

    QMenu *buttonMenu(Side side) const;
    void setButtonMenu(Side side, QMenu *pMenu);

    void setButtonVisible(Side side, bool bVisible);
    bool isButtonVisible(Side side) const;

    void setButtonToolTip(Side side, const QString &sTip);
    void setButtonFocusPolicy(Side side, Qt::FocusPolicy policy);

    // A tab into the button opens its menu instead of focusing it.
    void setMenuTabFocusTrigger(Side side, bool bValue);
    bool hasMenuTabFocusTrigger(Side side) const;

    // The button fades in with the first character and out with the last.
    void setAutoHideButton(Side side, bool bValue);
    bool hasAutoHideButton(Side side) const;

signals:
    void buttonClicked(FancyLineEdit::Side side);
    void leftButtonClicked();
    void rightButtonClicked();

protected:
    void resizeEvent(QResizeEvent *pEvent) override;

private slots:
    void checkButtons(const QString &sText);
    void iconClicked();

private:
    friend class FancyLineEditPrivate;

    void updateMargins();
    void updateButtonPositions();

    FancyLineEditPrivate *my_pPrivate;
    QString my_sOldText;
};

#endif // FANCYLINEEDIT_H
