/*
 * Tests an event filter that swallows key presses, and wheel turns over a combo box, while letting
 * other input through. Most tests install the filter on a real widget, send it input and then
 * check the index, value, text or popup. The table-driven test uses a recording widget instead,
 * whose list of event types shows what got past the filter. One helper builds the wheel events,
 * and a second delivers them as window system input where a parent widget has to react as well.
 */
#include "app/EventEater.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QStyleFactory>
#include <QTableWidget>
#include <QWheelEvent>
#include <QtTest>
#include <QtTest/qtestspontaneevent.h>

namespace {
// Remembers which events got past the filter.
class RecordingWidget : public QWidget
{
public:
    QList<QEvent::Type> lSeen;

protected:
    // Event filters run before event(), so a type is recorded here only if the filter let it
    // through.
    bool event(QEvent *pEvent) override
    {
        lSeen.append(pEvent->type());
        return QWidget::event(pEvent);
    }
};

// The caller owns the returned event. It sits at the widget's centre, and nDelta is the vertical
// angle: 120 is one wheel notch up, -120 one notch down.
QWheelEvent *makeWheel(QWidget *pWidget, int nDelta)
{
    const QPointF aLocal(pWidget->width() / 2.0, pWidget->height() / 2.0);
    return new QWheelEvent(aLocal, pWidget->mapToGlobal(aLocal.toPoint()), QPoint(), QPoint(0, nDelta),
                           Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
}

// Qt hands an ignored wheel on to the parent widgets only for events that
// come from the window system, as a real wheel does.
void sendSpontaneous(QWidget *pWidget, QEvent *pEvent)
{
    // sendEvent() would clear the spontaneous flag again, so the event goes straight to notify().
    QSpontaneKeyEvent::setSpontaneous(pEvent);
    QApplication::instance()->notify(pWidget, pEvent);
}
} // namespace

class tst_EventEater : public QObject
{
    Q_OBJECT

private slots:
    void wheelOverComboScrollsTheTable()
    {
        // Sixty rows in a height of 200 pixels give the vertical bar room to move.
        QTableWidget aTable(60, 1);
        aTable.resize(300, 200);
        EventEater aEater(&aTable);
        auto *pCombo = new QComboBox();
        pCombo->addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
        // Starting on the middle item, a wheel step in either direction would change the index.
        pCombo->setCurrentIndex(1);
        pCombo->installEventFilter(&aEater);
        // The table takes ownership of the combo box, which is why it is created on the heap.
        aTable.setCellWidget(0, 0, pCombo);
        aTable.show();
        QVERIFY(QTest::qWaitForWindowExposed(&aTable));

        QScrollBar *pBar = aTable.verticalScrollBar();
        QCOMPARE(pBar->value(), 0);
        // The turn must go down: the bar starts at 0, so an upward one could not move it.
        QScopedPointer<QWheelEvent> pWheel(makeWheel(pCombo, -120));
        sendSpontaneous(pCombo, pWheel.data());

        QCOMPARE(pCombo->currentIndex(), 1);
        QVERIFY2(pBar->value() > 0, "the table under the combo box did not scroll");
    }

    void wheelOnOtherWidgetsPasses()
    {
        QSpinBox aSpin;
        aSpin.setRange(0, 10);
        aSpin.setValue(5);
        EventEater aEater;
        aSpin.installEventFilter(&aEater);
        aSpin.show();
        QVERIFY(QTest::qWaitForWindowExposed(&aSpin));
        QScopedPointer<QWheelEvent> pWheel(makeWheel(&aSpin, 120));
        // The spin box handles the wheel itself, so a plain sendEvent() is enough here. One notch
        // up takes it from 5 to 6.
        QApplication::sendEvent(&aSpin, pWheel.data());
        QCOMPARE(aSpin.value(), 6);
    }

    void keysAreEatenOnEveryWatchedWidget()
    {
        QComboBox aCombo;
        aCombo.addItems({QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")});
        QLineEdit aEdit;
        EventEater aEater;
        aCombo.installEventFilter(&aEater);
        aEdit.installEventFilter(&aEater);

        // Each message has to be announced before its key press, and the test fails if it does not
        // appear. The number is the Qt key code, for example 71 for Key_G.
        QTest::ignoreMessage(QtDebugMsg, "Ate key press 16777237");
        QTest::keyPress(&aCombo, Qt::Key_Down);
        QTest::ignoreMessage(QtDebugMsg, "Ate key press 71");
        QTest::keyPress(&aCombo, Qt::Key_G);
        QTest::ignoreMessage(QtDebugMsg, "Ate key press 32");
        QTest::keyPress(&aCombo, Qt::Key_Space);
        // Unfiltered, Down would move to "beta", G would pick "gamma" and Space would open the
        // list.
        QCOMPARE(aCombo.currentIndex(), 0);
        QVERIFY(!aCombo.view()->isVisible());

        QTest::ignoreMessage(QtDebugMsg, "Ate key press 88");
        QTest::keyPress(&aEdit, Qt::Key_X);
        QVERIFY(aEdit.text().isEmpty());
    }

    void onlyWheelOnComboAndKeyPressAreEaten_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("passes");
        QTest::newRow("key release") << int(QEvent::KeyRelease) << true;
        QTest::newRow("mouse press") << int(QEvent::MouseButtonPress) << true;
        QTest::newRow("focus in") << int(QEvent::FocusIn) << true;
        QTest::newRow("wheel on a non-combo") << int(QEvent::Wheel) << true;
        QTest::newRow("key press") << int(QEvent::KeyPress) << false;
    }

    void onlyWheelOnComboAndKeyPressAreEaten()
    {
        QFETCH(int, type);
        QFETCH(bool, passes);

        RecordingWidget aWidget;
        aWidget.resize(50, 50);
        EventEater aEater;
        aWidget.installEventFilter(&aEater);

        QScopedPointer<QEvent> pEvent;
        // Every row of the data table needs a case here, or pEvent stays null.
        switch (type) {
        case QEvent::KeyRelease:
        case QEvent::KeyPress:
            pEvent.reset(new QKeyEvent(QEvent::Type(type), Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
            // Announced for the key press row alone: the key release passes without a message, and
            // an unmet expectation would fail that row.
            if (type == QEvent::KeyPress)
                QTest::ignoreMessage(QtDebugMsg, "Ate key press 65");
            break;
        case QEvent::MouseButtonPress:
            pEvent.reset(new QMouseEvent(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
            break;
        case QEvent::FocusIn:
            pEvent.reset(new QFocusEvent(QEvent::FocusIn));
            break;
        case QEvent::Wheel:
            pEvent.reset(makeWheel(&aWidget, 120));
            break;
        }
        // Forget whatever arrived during setup, so that the list reflects the event sent next.
        aWidget.lSeen.clear();
        QApplication::sendEvent(&aWidget, pEvent.data());
        QCOMPARE(aWidget.lSeen.contains(QEvent::Type(type)), passes);
    }

    void mouseStillChoosesAnItem()
    {
        QComboBox aCombo;
        aCombo.addItems({QStringLiteral("alpha"), QStringLiteral("beta")});
        // A plain drop-down list; the default style lays the list over the box.
        QScopedPointer<QStyle> pStyle(QStyleFactory::create(QStringLiteral("Windows")));
        aCombo.setStyle(pStyle.data());
        EventEater aEater;
        aCombo.installEventFilter(&aEater);
        aCombo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&aCombo));

        QTest::mouseClick(&aCombo, Qt::LeftButton);
        QTRY_VERIFY(aCombo.view()->isVisible());
        QAbstractItemView *pView = aCombo.view();
        // visualRect() answers in viewport coordinates, so the click below must go to the viewport
        // and not to the view.
        const QPoint aItem = pView->visualRect(aCombo.model()->index(1, 0)).center();
        // The list ignores a release within a double-click time of opening.
        QTest::mouseClick(pView->viewport(), Qt::LeftButton, Qt::NoModifier, aItem,
                          QApplication::doubleClickInterval() + 50);
        // Index 0 became current when the items were added, so a change to 1 comes from the click.
        QTRY_COMPARE(aCombo.currentIndex(), 1);
        QVERIFY(!pView->isVisible());
    }
};

QTEST_MAIN(tst_EventEater)
#include "tst_eventeater.moc"
