/*
 * Puts an icon button inside each end of a line edit and keeps the text margins, the button
 * geometry and the icon opacity in step. The setters index the arrays of the private object by
 * logical side. Where both change, updateMargins has to run before updateButtonPositions, because
 * the positions are worked out from the margins. A click opens the side's menu or, without one,
 * goes out as signals. Text changes reach checkButtons, which fades the auto-hiding buttons.
 */
#include "app/FancyLineEdit.h"

#include "app/IconButton.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QEvent>
#include <QMenu>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>

// Owns the per-side state and turns a tab into a button into its menu.
class FancyLineEditPrivate : public QObject
{
public:
    explicit FancyLineEditPrivate(FancyLineEdit *pParent);

    bool eventFilter(QObject *pObject, QEvent *pEvent) override;

    FancyLineEdit *my_pLineEdit;
    // The copy that buttonPixmap hands back; the margins are measured from the pixmap the button
    // itself holds.
    QPixmap my_aPixmaps[2];
    // Stored as given and not deleted here; null means that a click is reported by signals.
    QMenu *my_aMenus[2] = {nullptr, nullptr};
    bool my_aMenuTabFocusTrigger[2] = {false, false};
    // Both exist from the constructor on, as children of the line edit, so the code uses them
    // without a null check.
    IconButton *my_aIconButtons[2];
    // What setButtonVisible last asked for. The button's own isVisible() would also be false while
    // the line edit around it is hidden.
    bool my_aIconEnabled[2] = {false, false};
};

namespace {
// Opens the menu under the button, or above it when the screen ends first.
void execMenuAtWidget(QMenu *pMenu, QWidget *pWidget)
{
    QPoint aPos;
    const QRect aScreen = QApplication::desktop()->availableGeometry(pWidget);
    const QSize aSize = pMenu->sizeHint();
    const QRect aRect = pWidget->rect();
    if (pWidget->isRightToLeft())
        aPos = pWidget->mapToGlobal(aRect.bottomRight()) - QPoint(aSize.width(), 0);
    else
        aPos = pWidget->mapToGlobal(aRect.bottomLeft());
    if (aPos.y() + aSize.height() > aScreen.height())
        aPos.setY(pWidget->mapToGlobal(aRect.topLeft()).y() - aSize.height());
    // The inner qMin keeps the right edge on the screen, and the outer qMax has the last word, so
    // a menu wider than the screen starts at the left edge. Example: with left 0, right 1919 and a
    // menu 300 wide, x 1800 becomes 1619.
    aPos.rx() = qMax(aScreen.left(), qMin(aPos.x(), aScreen.right() - aSize.width()));
    aPos.ry() += 1;
    // Runs a nested event loop and returns once the menu has closed.
    pMenu->exec(aPos);
}
} // namespace

FancyLineEditPrivate::FancyLineEditPrivate(FancyLineEdit *pParent)
    : QObject(pParent), my_pLineEdit(pParent)
{
    for (int i = 0; i < 2; ++i) {
        my_aIconButtons[i] = new IconButton(pParent);
        // Lets eventFilter see a FocusIn before the button does, which the tab trigger depends on.
        my_aIconButtons[i]->installEventFilter(this);
        // A side stays hidden, and takes no margin, until setButtonVisible turns it on.
        my_aIconButtons[i]->hide();
        my_aIconButtons[i]->setAutoHide(false);
    }
}

bool FancyLineEditPrivate::eventFilter(QObject *pObject, QEvent *pEvent)
{
    int nSide = -1;
    for (int i = 0; i < 2; ++i) {
        if (pObject == my_aIconButtons[i]) {
            nSide = i;
            break;
        }
    }
    if (nSide == -1)
        return QObject::eventFilter(pObject, pEvent);

    // All three conditions must hold; a FocusIn on a side without a menu gives the button the
    // focus as usual.
    if (pEvent->type() == QEvent::FocusIn && my_aMenuTabFocusTrigger[nSide] && my_aMenus[nSide]) {
        // Done before the menu opens, so the focus is back in the text when it closes. QLineEdit
        // selects its whole text on a tab focus; this reason leaves the selection alone.
        my_pLineEdit->setFocus(Qt::OtherFocusReason);
        execMenuAtWidget(my_aMenus[nSide], my_aIconButtons[nSide]);
        return true;
    }
    return QObject::eventFilter(pObject, pEvent);
}

FancyLineEdit::FancyLineEdit(QWidget *parent)
    : QLineEdit(parent), my_pPrivate(new FancyLineEditPrivate(this))
{
    // Applies the style before updateMargins asks which one is in use.
    ensurePolished();
    updateMargins();

    connect(this, &QLineEdit::textChanged, this, &FancyLineEdit::checkButtons);
    connect(my_pPrivate->my_aIconButtons[Left], &QAbstractButton::clicked, this, &FancyLineEdit::iconClicked);
    connect(my_pPrivate->my_aIconButtons[Right], &QAbstractButton::clicked, this, &FancyLineEdit::iconClicked);
}

FancyLineEdit::~FancyLineEdit() = default;

void FancyLineEdit::checkButtons(const QString &sText)
{
    // Only the step between empty and non-empty text matters, so the old text is stored only then.
    // Typing "a" and then "ab" starts one fade, for "a"; clearing the field starts the next.
    if (my_sOldText.isEmpty() || sText.isEmpty()) {
        for (IconButton *pButton : my_pPrivate->my_aIconButtons) {
            if (pButton->hasAutoHide())
                pButton->animateShow(!sText.isEmpty());
        }
        my_sOldText = sText;
    }
}

void FancyLineEdit::setButtonVisible(Side side, bool bVisible)
{
    my_pPrivate->my_aIconButtons[side]->setVisible(bVisible);
    // Must be set before updateMargins, which reserves room only for sides with this flag.
    my_pPrivate->my_aIconEnabled[side] = bVisible;
    updateMargins();
    // The margins just changed; a shown line edit gets no resize to move the buttons.
    updateButtonPositions();
}

bool FancyLineEdit::isButtonVisible(Side side) const
{
    return my_pPrivate->my_aIconEnabled[side];
}

void FancyLineEdit::iconClicked()
{
    // Null when the slot was not called by a signal; that matches no button, so the method returns
    // without effect.
    auto *pButton = qobject_cast<IconButton *>(sender());
    int nIndex = -1;
    for (int i = 0; i < 2; ++i) {
        if (my_pPrivate->my_aIconButtons[i] == pButton)
            nIndex = i;
    }
    if (nIndex == -1)
        return;
    // A menu takes the click for itself: no signal is emitted for that side.
    if (my_pPrivate->my_aMenus[nIndex]) {
        execMenuAtWidget(my_pPrivate->my_aMenus[nIndex], pButton);
    } else {
        emit buttonClicked(static_cast<Side>(nIndex));
        if (nIndex == Left)
            emit leftButtonClicked();
        else
            emit rightButtonClicked();
    }
}

void FancyLineEdit::updateMargins()
{
    const bool bLeftToRight = layoutDirection() == Qt::LeftToRight;
    // Margins are physical while the arrays are logical: in a right-to-left layout the left margin
    // belongs to the Right button.
    const Side realLeft = bLeftToRight ? Left : Right;
    const Side realRight = bLeftToRight ? Right : Left;

    // The icon's width plus 8 pixels of air: a 16 pixel icon reserves 24, a side without a pixmap
    // 8.
    int nLeftMargin = my_pPrivate->my_aIconButtons[realLeft]->pixmap().width() + 8;
    int nRightMargin = my_pPrivate->my_aIconButtons[realRight]->pixmap().width() + 8;
    // Oxygen draws a wide frame that would cut into a small icon.
    if (style()->inherits("OxygenStyle")) {
        nLeftMargin = qMax(24, nLeftMargin);
        nRightMargin = qMax(24, nRightMargin);
    }

    const QMargins aMargins((my_pPrivate->my_aIconEnabled[realLeft] ? nLeftMargin : 0), 0,
                            (my_pPrivate->my_aIconEnabled[realRight] ? nRightMargin : 0), 0);
    setTextMargins(aMargins);
}

void FancyLineEdit::updateButtonPositions()
{
    QRect aContents = rect();
    for (int i = 0; i < 2; ++i) {
        Side iconPos = static_cast<Side>(i);
        // Turns the logical side into the physical end at which button i is placed.
        if (layoutDirection() == Qt::RightToLeft)
            iconPos = (iconPos == Left ? Right : Left);

        if (iconPos == FancyLineEdit::Right) {
            // The button gets a full-height strip 4 pixels wider than the margin. Example: width
            // 200 and margin 24 give an offset of 28, so the left edge moves to 172.
            const int nIconOffset = textMargins().right() + 4;
            my_pPrivate->my_aIconButtons[i]->setGeometry(aContents.adjusted(width() - nIconOffset, 0, 0, 0));
        } else {
            const int nIconOffset = textMargins().left() + 4;
            my_pPrivate->my_aIconButtons[i]->setGeometry(aContents.adjusted(0, 0, -width() + nIconOffset, 0));
        }
    }
}

void FancyLineEdit::resizeEvent(QResizeEvent *pEvent)
{
    QLineEdit::resizeEvent(pEvent);
    // The margins depend on pixmaps, style and direction, not on the size, so only the buttons
    // have to move.
    updateButtonPositions();
}

void FancyLineEdit::setButtonPixmap(Side side, const QPixmap &aPixmap)
{
    // The button needs the new pixmap first, since updateMargins measures the one it holds.
    my_pPrivate->my_aIconButtons[side]->setPixmap(aPixmap);
    my_pPrivate->my_aPixmaps[side] = aPixmap;
    updateMargins();
    updateButtonPositions();
    update();
}

QPixmap FancyLineEdit::buttonPixmap(Side side) const
{
    return my_pPrivate->my_aPixmaps[side];
}

void FancyLineEdit::setButtonMenu(Side side, QMenu *pMenu)
{
    // Replaces the earlier menu without deleting it; null brings the click signals back.
    my_pPrivate->my_aMenus[side] = pMenu;
    my_pPrivate->my_aIconButtons[side]->setIconOpacity(1.0f);
}

QMenu *FancyLineEdit::buttonMenu(Side side) const
{
    return my_pPrivate->my_aMenus[side];
}

bool FancyLineEdit::hasMenuTabFocusTrigger(Side side) const
{
    return my_pPrivate->my_aMenuTabFocusTrigger[side];
}

void FancyLineEdit::setMenuTabFocusTrigger(Side side, bool bValue)
{
    if (my_pPrivate->my_aMenuTabFocusTrigger[side] == bValue)
        return;
    my_pPrivate->my_aMenuTabFocusTrigger[side] = bValue;
    // The trigger lives on FocusIn, so the button must be reachable by tab. This overwrites a
    // policy set through setButtonFocusPolicy.
    my_pPrivate->my_aIconButtons[side]->setFocusPolicy(bValue ? Qt::TabFocus : Qt::NoFocus);
}

bool FancyLineEdit::hasAutoHideButton(Side side) const
{
    return my_pPrivate->my_aIconButtons[side]->hasAutoHide();
}

void FancyLineEdit::setAutoHideButton(Side side, bool bValue)
{
    IconButton *pButton = my_pPrivate->my_aIconButtons[side];
    pButton->setAutoHide(bValue);
    // Matches the opacity to the present text at once, because checkButtons runs only on later
    // changes.
    if (bValue)
        pButton->setIconOpacity(text().isEmpty() ? 0.0f : 1.0f);
    else
        pButton->setIconOpacity(1.0f);
}

void FancyLineEdit::setButtonToolTip(Side side, const QString &sTip)
{
    my_pPrivate->my_aIconButtons[side]->setToolTip(sTip);
}

void FancyLineEdit::setButtonFocusPolicy(Side side, Qt::FocusPolicy policy)
{
    my_pPrivate->my_aIconButtons[side]->setFocusPolicy(policy);
}
