/*
 * Tests a line edit that carries an icon button at each end. The tests configure the buttons
 * through the line edit, then look up the child button objects to check geometry, opacity and
 * focus policy or to click them. Buttons are addressed by a logical side, which right-to-left
 * layout moves to the opposite end, so several checks translate between side and end. The menu
 * tests queue a timer before they trigger the menu, because the triggering call is expected to
 * return only after the menu has closed.
 */
#include "app/FancyLineEdit.h"
#include "app/IconButton.h"

#include <QAbstractAnimation>
#include <QElapsedTimer>
#include <QMenu>
#include <QPropertyAnimation>
#include <QProxyStyle>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

// The line edit widens small icons under a style of this class name.
class OxygenStyle : public QProxyStyle
{
    Q_OBJECT
};

namespace {
// A size of 0 gives a null pixmap of width 0, which the "right 16" row uses for its hidden left
// button.
QPixmap squarePixmap(int nSize)
{
    QPixmap aPixmap(nSize, nSize);
    aPixmap.fill(Qt::red);
    return aPixmap;
}

// Relies on the buttons being found in the order of the Side values, so that the enum can serve as
// the list index. Returns null unless there are exactly two.
IconButton *button(FancyLineEdit &aEdit, FancyLineEdit::Side side)
{
    const QList<IconButton *> lButtons = aEdit.findChildren<IconButton *>();
    return lButtons.size() == 2 ? lButtons.at(int(side)) : nullptr;
}
} // namespace

class tst_FancyLineEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // QSignalSpy keeps signal arguments as QVariant, so Side has to be a registered meta type
        // before clicksEmitTheirSide() reads it back.
        qRegisterMetaType<FancyLineEdit::Side>();
    }

    // A visible button's margin is its pixmap width plus 8, so 10 gives 18 and 20 gives 28; a
    // hidden one gives 0. The margin columns name the physical ends while the pixmap columns name
    // logical sides, hence the swapped 28 and 18 in the right-to-left row. Under the Oxygen style
    // the 12 pixel icon gets 24, while the 30 pixel one keeps the usual 38.
    void margins_data()
    {
        QTest::addColumn<bool>("rightToLeft");
        QTest::addColumn<bool>("oxygen");
        QTest::addColumn<int>("leftPixmap");
        QTest::addColumn<int>("rightPixmap");
        QTest::addColumn<bool>("leftVisible");
        QTest::addColumn<bool>("rightVisible");
        QTest::addColumn<int>("leftMargin");
        QTest::addColumn<int>("rightMargin");

        QTest::newRow("no buttons") << false << false << 16 << 16 << false << false << 0 << 0;
        QTest::newRow("right 16") << false << false << 0 << 16 << false << true << 0 << 24;
        QTest::newRow("both") << false << false << 10 << 20 << true << true << 18 << 28;
        QTest::newRow("hidden side keeps no margin") << false << false << 10 << 20 << true << false << 18 << 0;
        QTest::newRow("right to left swaps ends") << true << false << 10 << 20 << true << true << 28 << 18;
        QTest::newRow("oxygen 12 becomes 24") << false << true << 12 << 30 << true << true << 24 << 38;
    }

    void margins()
    {
        QFETCH(bool, rightToLeft);
        QFETCH(bool, oxygen);
        QFETCH(int, leftPixmap);
        QFETCH(int, rightPixmap);
        QFETCH(bool, leftVisible);
        QFETCH(bool, rightVisible);
        QFETCH(int, leftMargin);
        QFETCH(int, rightMargin);

        FancyLineEdit aEdit;
        OxygenStyle *pStyle = oxygen ? new OxygenStyle : nullptr;
        if (pStyle)
            aEdit.setStyle(pStyle);
        aEdit.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        aEdit.resize(200, 30);
        // Configured while shown: no resize event comes to place the buttons.
        aEdit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&aEdit));
        aEdit.setButtonPixmap(FancyLineEdit::Left, squarePixmap(leftPixmap));
        aEdit.setButtonPixmap(FancyLineEdit::Right, squarePixmap(rightPixmap));
        aEdit.setButtonVisible(FancyLineEdit::Left, leftVisible);
        aEdit.setButtonVisible(FancyLineEdit::Right, rightVisible);

        QCOMPARE(aEdit.textMargins(), QMargins(leftMargin, 0, rightMargin, 0));
        QCOMPARE(aEdit.isButtonVisible(FancyLineEdit::Left), leftVisible);
        QCOMPARE(aEdit.buttonPixmap(FancyLineEdit::Right).width(), rightPixmap);

        // Each button covers its end: text margin plus 4, full height.
        IconButton *pLeft = button(aEdit, FancyLineEdit::Left);
        IconButton *pRight = button(aEdit, FancyLineEdit::Right);
        QVERIFY(pLeft && pRight);
        // Expected margins belong to physical ends, so under right-to-left the button of the other
        // side has to be compared.
        IconButton *pAtLeftEnd = rightToLeft ? pRight : pLeft;
        IconButton *pAtRightEnd = rightToLeft ? pLeft : pRight;
        // The first width is the current one, so that pass checks the placement made without a
        // resize; 210 then checks that the buttons follow one. In the "both" row the right button
        // is 28 + 4 = 32 wide and moves from x 168 to 178. Hidden buttons are checked too, at a
        // width of 4.
        for (int nWidth : {200, 210}) {
            aEdit.resize(nWidth, 30);
            QCOMPARE(pAtLeftEnd->geometry(), QRect(0, 0, leftMargin + 4, 30));
            QCOMPARE(pAtRightEnd->geometry(), QRect(nWidth - (rightMargin + 4), 0, rightMargin + 4, 30));
        }
        // setStyle() does not take ownership. In rows without the Oxygen style the pointer is null
        // and the delete does nothing.
        delete pStyle;
    }

    // The number of QPropertyAnimation children on the button tells whether a fade is in progress.
    // Fades are expected only when the text changes between empty and non-empty.
    void autoHideFadesWithTheText()
    {
        FancyLineEdit aEdit;
        aEdit.setButtonPixmap(FancyLineEdit::Right, squarePixmap(16));
        aEdit.setButtonVisible(FancyLineEdit::Right, true);
        aEdit.setAutoHideButton(FancyLineEdit::Right, true);
        IconButton *pClear = button(aEdit, FancyLineEdit::Right);
        QVERIFY(aEdit.hasAutoHideButton(FancyLineEdit::Right));
        // The text is still empty, so switching auto-hide on must hide the icon at once.
        QCOMPARE(pClear->iconOpacity(), 0.0f);

        // Started before the key press so that the whole fade is measured. The lower limit below
        // catches an icon that jumps to full opacity, the upper one a fade that drags on.
        QElapsedTimer aClock;
        aClock.start();
        QTest::keyClick(&aEdit, Qt::Key_A);
        QCOMPARE(pClear->findChildren<QPropertyAnimation *>().size(), 1);
        QTRY_COMPARE(pClear->iconOpacity(), 1.0f);
        const qint64 nFadeIn = aClock.elapsed();
        QVERIFY2(nFadeIn >= 120 && nFadeIn < 1500, qPrintable(QString::number(nFadeIn)));
        // The finished animation deletes itself.
        QTRY_COMPARE(pClear->findChildren<QPropertyAnimation *>().size(), 0);

        // More characters start no fade.
        QTest::keyClick(&aEdit, Qt::Key_B);
        QCOMPARE(pClear->findChildren<QPropertyAnimation *>().size(), 0);

        // Going from two characters to none must start the fade out.
        aEdit.clear();
        QCOMPARE(pClear->findChildren<QPropertyAnimation *>().size(), 1);
        QTRY_COMPARE(pClear->iconOpacity(), 0.0f);

        // Turning auto-hide off shows the icon again.
        aEdit.setAutoHideButton(FancyLineEdit::Right, false);
        // The text is empty here, so full opacity can only come from switching auto-hide off.
        QCOMPARE(pClear->iconOpacity(), 1.0f);
        // A button without auto-hide never fades.
        QTest::keyClick(&aEdit, Qt::Key_C);
        // Typing into an empty edit started a fade earlier in this test, so the same step without
        // an animation shows that auto-hide is off.
        QCOMPARE(pClear->findChildren<QPropertyAnimation *>().size(), 0);
    }

    // The right-to-left rows make sure that the signals report the logical side: the Left button
    // then sits at the right end but still has to emit Left.
    void clicksEmitTheirSide_data()
    {
        QTest::addColumn<bool>("rightToLeft");
        QTest::addColumn<int>("side");
        QTest::newRow("left") << false << int(FancyLineEdit::Left);
        QTest::newRow("right") << false << int(FancyLineEdit::Right);
        QTest::newRow("left, right to left") << true << int(FancyLineEdit::Left);
        QTest::newRow("right, right to left") << true << int(FancyLineEdit::Right);
    }

    void clicksEmitTheirSide()
    {
        QFETCH(bool, rightToLeft);
        QFETCH(int, side);

        FancyLineEdit aEdit;
        aEdit.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        aEdit.resize(200, 30);
        for (FancyLineEdit::Side s : {FancyLineEdit::Left, FancyLineEdit::Right}) {
            aEdit.setButtonPixmap(s, squarePixmap(16));
            aEdit.setButtonVisible(s, true);
        }
        aEdit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&aEdit));

        QSignalSpy aClicked(&aEdit, &FancyLineEdit::buttonClicked);
        QSignalSpy aLeft(&aEdit, &FancyLineEdit::leftButtonClicked);
        QSignalSpy aRight(&aEdit, &FancyLineEdit::rightButtonClicked);
        QTest::mouseClick(button(aEdit, FancyLineEdit::Side(side)), Qt::LeftButton);

        // One click must emit the general signal once, carrying the side, and also the signal
        // specific to that side, but not the one for the other side.
        QCOMPARE(aClicked.count(), 1);
        QCOMPARE(aClicked.at(0).at(0).value<FancyLineEdit::Side>(), FancyLineEdit::Side(side));
        QCOMPARE(aLeft.count(), side == FancyLineEdit::Left ? 1 : 0);
        QCOMPARE(aRight.count(), side == FancyLineEdit::Right ? 1 : 0);
    }

    void menuOpensAboveNearTheScreenBottom()
    {
        const QRect aScreen = QGuiApplication::primaryScreen()->availableGeometry();
        FancyLineEdit aEdit;
        aEdit.setButtonPixmap(FancyLineEdit::Left, squarePixmap(16));
        aEdit.setButtonVisible(FancyLineEdit::Left, true);
        QMenu aMenu;
        for (int i = 0; i < 5; ++i)
            aMenu.addAction(QStringLiteral("Entry %1").arg(i));
        aEdit.setButtonMenu(FancyLineEdit::Left, &aMenu);
        QCOMPARE(aEdit.buttonMenu(FancyLineEdit::Left), &aMenu);
        // The edit's last pixel row lies 11 above the bottom of the available area, too little for
        // five entries to open downwards.
        aEdit.setGeometry(aScreen.left() + 50, aScreen.bottom() - 40, 200, 30);
        aEdit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&aEdit));

        QSignalSpy aClicked(&aEdit, &FancyLineEdit::buttonClicked);
        IconButton *pButton = button(aEdit, FancyLineEdit::Left);
        QRect aMenuRect;
        // Queued before the click, because the click blocks while the menu is open. The lambda
        // then runs inside the menu's event loop, and closing the menu lets the click return. The
        // geometry is copied first, while the menu is still on screen.
        QTimer::singleShot(0, &aMenu, [&] {
            QTRY_VERIFY(aMenu.isVisible());
            aMenuRect = aMenu.geometry();
            aMenu.close();
        });
        QTest::mouseClick(pButton, Qt::LeftButton);

        // A button with a menu opens it and emits nothing.
        QCOMPARE(aClicked.count(), 0);
        // A default QRect is invalid, so this fails if the lambda did not get to see the open
        // menu.
        QVERIFY(aMenuRect.isValid());
        const int nButtonTop = pButton->mapToGlobal(QPoint(0, 0)).y();
        // QRect::bottom() is the last row inside the rectangle, so the menu overlaps the button by
        // one row: with the button's top at 700, the menu's bottom() must be 700 as well.
        QCOMPARE(aMenuRect.bottom() + 1, nButtonTop + 1);
        QCOMPARE(aMenuRect.left(), pButton->mapToGlobal(QPoint(0, 0)).x());
    }

    void tabIntoMenuButtonOpensTheMenu()
    {
        QWidget aWindow;
        auto *pBefore = new QLineEdit(&aWindow);
        auto *pEdit = new FancyLineEdit(&aWindow);
        pEdit->move(0, 40);
        pEdit->resize(200, 30);
        pEdit->setButtonPixmap(FancyLineEdit::Right, squarePixmap(16));
        pEdit->setButtonVisible(FancyLineEdit::Right, true);
        QMenu aMenu;
        aMenu.addAction(QStringLiteral("Only"));
        pEdit->setButtonMenu(FancyLineEdit::Right, &aMenu);
        pEdit->setMenuTabFocusTrigger(FancyLineEdit::Right, true);
        QVERIFY(pEdit->hasMenuTabFocusTrigger(FancyLineEdit::Right));
        // The trigger works through the focus policy: Tab can reach the button while it is on, and
        // switching it off at the end must restore NoFocus.
        QCOMPARE(button(*pEdit, FancyLineEdit::Right)->focusPolicy(), Qt::TabFocus);
        aWindow.show();
        // Waits for activation and not just exposure, since a widget receives focus events only in
        // an active window.
        QVERIFY(QTest::qWaitForWindowActive(&aWindow));

        bool bMenuShown = false;
        // As in the test above, this has to be queued first: setFocus() returns only once the menu
        // is closed. By then the menu is hidden again, so the flag records that it was open.
        QTimer::singleShot(0, &aMenu, [&] {
            QTRY_VERIFY(aMenu.isVisible());
            bMenuShown = true;
            aMenu.close();
        });
        // Passes the reason a real Tab press would give, without depending on the tab order.
        button(*pEdit, FancyLineEdit::Right)->setFocus(Qt::TabFocusReason);
        QVERIFY(bMenuShown);
        // The window's focus went back to the line edit (the offscreen
        // platform does not hand activation back after the menu).
        QCOMPARE(aWindow.focusWidget(), pEdit);
        Q_UNUSED(pBefore)

        pEdit->setMenuTabFocusTrigger(FancyLineEdit::Right, false);
        QCOMPARE(button(*pEdit, FancyLineEdit::Right)->focusPolicy(), Qt::NoFocus);
    }
};

// The classes with Q_OBJECT are defined in this source file, so the generated moc code has to be
// included after them.
QTEST_MAIN(tst_FancyLineEdit)
#include "tst_fancylineedit.moc"
