// One player setting on its own: what it shows, how it rounds and reads a
// temperature, how it posts a new value (rate limit, form body), and how a
// multi-master variable and a volatile setting change it.

#include "MessageCapture.h"
#include "devices/HALVolatileSettingItem.h"
#include "devices/MUSCDevice.h"
#include "devices/PlayerStatus.h"
#include "devices/Remote.h"
#include "devices/SettingItem.h"
#include "devices/Variable.h"
#include "MessageCapture.h"
#include "PlayerRig.h"
#include "devices/MUSCDevice.h"
#include "devices/PlayerStatus.h"

#include <QHostAddress>
#include <QStringList>
#include <QtTest>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {

using Attributes = QMap<QString, QString>;

// "id=x;class=range" as an attribute map.
Attributes attributes(const QString &sPairs)
{
    // Empty parts are skipped, so an empty text gives an empty map. Only the first '=' splits a
    // pair, so "a=b=c" files "b=c" under "a"; a value may hold commas or '=' but no ';'. A part
    // without '=' gives nAt -1, and left(-1) and mid(0) both return the whole part, which then
    // becomes key and value alike. A repeated key keeps its last value.
    Attributes aMap;
    for (const QString &sPair : sPairs.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int nAt = sPair.indexOf(QLatin1Char('='));
        aMap.insert(sPair.left(nAt), sPair.mid(nAt + 1));
    }
    return aMap;
}

// Reads one field back out of a posted form body. The body is plain ASCII once percent-encoded, so
// Latin-1 loses nothing, and FullyDecoded turns the escapes back into text. QUrlQuery doesn't read
// '+' as a blank. The caller passes sName in its encoded form, for example "zone%20name".
QString decodedFormValue(const QByteArray &aBody, const QString &sName)
{
    return QUrlQuery(QString::fromLatin1(aBody)).queryItemValue(sName, QUrl::FullyDecoded);
}

} // namespace

// Stands for a widget that reports a text and whether to send it.
class TextSource : public QObject
{
    Q_OBJECT

signals:
    // Carries the send flag along, so it fits the two-argument setValue; the test emits it with
    // false to change an item without a post.
    void edited(QString sText, bool bSend);
    // Carries a text alone, for the connection to the one-argument setValue of the volatile item.
    void text(QString sText);
};

// Qt Test runs the private slots in the order declared, initTestCase first. A slot whose name ends
// in _data fills the table for the slot it is named after, which then runs once for each row. Each
// test builds its own items, so no state passes from one to the next. Tests that need a real
// request start a PlayerRig; the others use a bare MUSCDevice or no player at all.
class tst_SettingItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void freshItem();
    void roundHalfUp_data();
    void roundHalfUp();
    void temperatureLookup_data();
    void temperatureLookup();
    void displayValue_data();
    void displayValue();
    void dualRangeBounds_data();
    void dualRangeBounds();
    void valueFromThePlayer();
    void setValueChangesAndAnnounces();
    void setIntOnlyInsideTheRange();
    void toggleAndButton();
    void equalsAndCopyFrom();
    void copyFromPostsOnlyWhenFollowingAMaster();
    void ioWatcherReportsTheItem();
    void volatileItemOnlyStores();
    void formBody_data();
    void formBody();
    void postGoesToThePlayerWhole();
    void rateLimitPostsFirstAndLast();
    void masterChassisNeedsTheFlag();
    void masterChassisRules_data();
    void masterChassisRules();
};

void tst_SettingItem::initTestCase()
{
    // The spies keep signal arguments as QVariant; with the pointer type registered, the tests can
    // read the item back through value<SettingItem *>().
    qRegisterMetaType<SettingItem *>();
}

void tst_SettingItem::freshItem()
{
    // A null parent means an item without a player. The value, toggle and master tests use items
    // like this too, so those paths must work with no device behind them.
    SettingItem aItem(nullptr);
    // Both bounds start at 0, so until a range is read the integer setter accepts nothing but 0;
    // setIntOnlyInsideTheRange relies on this.
    QCOMPARE(aItem.my_nMin, 0);
    QCOMPARE(aItem.my_nMax, 0);
    QCOMPARE(aItem.my_dMin, 0.0);
    QCOMPARE(aItem.my_dMax, 0.0);
    QCOMPARE(aItem.my_nMinRange, 0);
    QCOMPARE(aItem.my_dStep, 1.0);
    QCOMPARE(aItem.my_nStep, 1);
    QVERIFY(aItem.my_aRateLimitTimer.isSingleShot());
    QVERIFY(aItem.my_aMultiMasterTimer.isSingleShot());
    QVERIFY(aItem.isEnabled());
    // 2 is the resting state. Applying a master's variable sets it to 1, and it comes back to 2 a
    // while later.
    QCOMPARE(aItem.my_nMultiMasterState, 2);
    QCOMPARE(aItem.id(), QStringLiteral(""));
    // QCOMPARE with "" would also pass for a null string, because Qt treats null and empty as
    // equal. This check pins down that the id is empty but not null.
    QVERIFY(!aItem.id().isNull());
    QCOMPARE(aItem.value(), QStringLiteral(""));
    QCOMPARE(aItem.displayValue(), QStringLiteral(""));
}

void tst_SettingItem::roundHalfUp_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("rounded");
    // Says whether std::round gives the same result. The two differ only on negative halves: -2.5
    // rounds up to -2 here, while std::round goes away from zero to -3. For the huge and NaN rows
    // the column isn't looked at.
    QTest::addColumn<bool>("asStdRound");
    QTest::newRow("2.5") << 2.5 << 3 << true;
    QTest::newRow("-2.5 goes up, not away from zero") << -2.5 << -2 << false;
    QTest::newRow("-0.5") << -0.5 << 0 << false;
    QTest::newRow("-1.5") << -1.5 << -1 << false;
    QTest::newRow("-2.6") << -2.6 << -3 << true;
    QTest::newRow("1.49") << 1.49 << 1 << true;
    QTest::newRow("0.3") << 0.3 << 0 << true;
    // Values beyond int stick to the nearest limit instead of overflowing, and NaN becomes 0.
    QTest::newRow("huge") << 1e30 << std::numeric_limits<int>::max() << false;
    QTest::newRow("hugely negative") << -1e30 << std::numeric_limits<int>::min() << false;
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 0 << false;
}

void tst_SettingItem::roundHalfUp()
{
    QFETCH(double, value);
    QFETCH(int, rounded);
    QFETCH(bool, asStdRound);
    QCOMPARE(SettingItem::roundHalfUp(value), rounded);
    // Converting a double outside the range of int, or NaN, to int is undefined in C++, so the
    // comparison with qRound and std::round is kept to finite values below 1e9. The saturating
    // rows test roundHalfUp alone.
    if (std::isfinite(value) && std::fabs(value) < 1e9) {
        QCOMPARE(qRound(value), rounded);
        QCOMPARE(int(std::round(value)) == rounded, asStdRound);
    }
}

// The scale runs backwards: a higher reading is a lower temperature, from 97 at 125 degrees to 865
// at 0. The two ends behave differently. Anything below the first row, negative numbers included,
// is shown as the hottest value, while anything above the last row is shown as "-".
void tst_SettingItem::temperatureLookup_data()
{
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QString>("shown");
    // U+2103 is the single degree Celsius character; building it from its code keeps the source
    // free of non-ASCII text.
    const QString c = QString(QChar(0x2103));
    QTest::newRow("97, hottest row") << "97" << QStringLiteral("125 ") + c;
    QTest::newRow("96, below every row") << "96" << QStringLiteral("125 ") + c;
    QTest::newRow("negative") << "-40" << QStringLiteral("125 ") + c;
    QTest::newRow("98") << "98" << QStringLiteral("124 ") + c;
    QTest::newRow("100") << "100" << QStringLiteral("123 ") + c;
    QTest::newRow("859") << "859" << QStringLiteral("1 ") + c;
    QTest::newRow("864") << "864" << QStringLiteral("0 ") + c;
    QTest::newRow("865, coldest row") << "865" << QStringLiteral("0 ") + c;
    QTest::newRow("866, colder than the table") << "866" << QStringLiteral("- ") + c;
    // Text that doesn't parse as an int gives the same "-" as a reading off the cold end. That
    // covers an empty text, a fraction such as 100.5 and a number too large for int, so a failed
    // parse must not fall through as 0, which would show 125.
    QTest::newRow("not a number") << "x" << QStringLiteral("- ") + c;
    QTest::newRow("empty") << "" << QStringLiteral("- ") + c;
    QTest::newRow("not an int") << "100.5" << QStringLiteral("- ") + c;
    QTest::newRow("beyond int") << "99999999999" << QStringLiteral("- ") + c;
}

void tst_SettingItem::temperatureLookup()
{
    QFETCH(QString, reading);
    QFETCH(QString, shown);
    QCOMPARE(SettingItem::temperatureLookup(reading), shown);
}

void tst_SettingItem::displayValue_data()
{
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<QString>("listItems");
    QTest::addColumn<QString>("units");
    // A value waiting for the rate limit timer; empty means none is waiting.
    QTest::addColumn<QString>("held");
    QTest::addColumn<QString>("shown");
    // The value 3 has a list entry and the class is range with units, yet the description is what
    // appears: it ranks above both.
    QTest::newRow("description wins") << "id=a;class=range;value=3;description=Loud"
                                      << "3=Three"
                                      << "dB"
                                      << ""
                                      << "Loud";
    QTest::newRow("list item of the value") << "id=a;class=list;value=hdmi"
                                            << "hdmi=HDMI;opt=Optical"
                                            << ""
                                            << ""
                                            << "HDMI";
    // A value missing from the list shows as empty text, not as the raw "usb".
    QTest::newRow("list without that item") << "id=a;class=list;value=usb"
                                            << "hdmi=HDMI"
                                            << ""
                                            << ""
                                            << "";
    QTest::newRow("range with units") << "id=a;class=range;value=-3"
                                      << ""
                                      << "dB"
                                      << ""
                                      << "-3dB";
    QTest::newRow("range shows the held value") << "id=a;class=range;value=-3"
                                                << ""
                                                << "dB"
                                                << "-1"
                                                << "-1dB";
    // The two numbers are split at the comma and each gets the units, so "-6,6" becomes "-6dB to
    // 6dB".
    QTest::newRow("dual range") << "id=a;class=dual-range;value=-6,6"
                                << ""
                                << "dB"
                                << ""
                                << "-6dB to 6dB";
    QTest::newRow("toggle") << "id=a;class=toggle;value=ON"
                            << ""
                            << ""
                            << ""
                            << "ON";
    // For this id the description is passed over and the value is shown. With no player to ask,
    // that is the document's own 7.
    QTest::newRow("reindex without a player") << "id=reindex;value=7;description=x"
                                              << ""
                                              << ""
                                              << ""
                                              << "7";
}

void tst_SettingItem::displayValue()
{
    QFETCH(QString, attrs);
    QFETCH(QString, listItems);
    QFETCH(QString, units);
    QFETCH(QString, held);
    QFETCH(QString, shown);
    SettingItem aItem(nullptr);
    aItem.my_aAttributes = attributes(attrs);
    aItem.my_aListItems = attributes(listItems);
    aItem.my_sUnits = units;
    // Sets up the waiting state by hand: a held value plus a running timer. One minute is far
    // longer than the test takes, so the timer can't fire and clear the value before the
    // comparison.
    if (!held.isEmpty()) {
        aItem.my_sRateLimitedValue = held;
        aItem.my_aRateLimitTimer.start(60000);
    }
    QCOMPARE(aItem.displayValue(), shown);
}

void tst_SettingItem::dualRangeBounds_data()
{
    QTest::addColumn<QString>("typeClass");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::newRow("two numbers") << "dual-range"
                                 << "-6,6" << -6 << 6;
    // Both bounds go through the same half-up rounding, so a symmetric pair comes out uneven: -2.5
    // gives -2 and 2.5 gives 3.
    QTest::newRow("halves upward") << "dual-range"
                                   << "-2.5,2.5" << -2 << 3;
    // Unless the value is exactly two numbers, both bounds are 0; no partial result is taken from
    // the parts that do parse.
    QTest::newRow("three numbers") << "dual-range"
                                   << "1,2,3" << 0 << 0;
    QTest::newRow("one number") << "dual-range"
                                << "4" << 0 << 0;
    QTest::newRow("not numbers") << "dual-range"
                                 << "a,b" << 0 << 0;
    // 1e30 still fits a float, whose largest value is about 3.4e38, so it parses and is then
    // clamped to the limits of int. The 1e39 row doesn't fit, counts as unreadable and gives 0 for
    // both bounds.
    QTest::newRow("huge, clamped") << "dual-range"
                                   << "-1e30,1e30" << std::numeric_limits<int>::min()
                                   << std::numeric_limits<int>::max();
    QTest::newRow("beyond single precision") << "dual-range"
                                             << "-1e39,1e39" << 0 << 0;
    // The class decides first: the same "-6,6" that works for a dual range gives 0 and 0 for a
    // plain range.
    QTest::newRow("other class") << "range"
                                 << "-6,6" << 0 << 0;
}

void tst_SettingItem::dualRangeBounds()
{
    QFETCH(QString, typeClass);
    QFETCH(QString, value);
    QFETCH(int, low);
    QFETCH(int, high);
    SettingItem aItem(nullptr);
    aItem.setAttribute(QStringLiteral("class"), typeClass);
    aItem.setAttribute(QStringLiteral("value"), value);
    QCOMPARE(aItem.dualRangeMinValue(), low);
    QCOMPARE(aItem.dualRangeMaxValue(), high);
}

// Two ids don't answer with their own value attribute while they have a player: sleep reads the
// device's sleep text, and reindex reads the indexing count of the player status. The attributes 0
// and 9 are chosen so that a wrong source would show up.
void tst_SettingItem::valueFromThePlayer()
{
    MUSCDevice aDevice(nullptr);
    // The device is the QObject parent: it owns the item, and the item finds its player through
    // it.
    auto *pSleep = new SettingItem(&aDevice);
    pSleep->my_aAttributes = attributes(QStringLiteral("id=sleep;class=sleep;value=0"));
    auto *pReindex = new SettingItem(&aDevice);
    pReindex->my_aAttributes = attributes(QStringLiteral("id=reindex;class=button;value=9"));

    aDevice.my_sSleep = QStringLiteral("45");
    QCOMPARE(pSleep->value(), QStringLiteral("45"));
    // The count has three meanings: 1 is an index run in progress, 0 gives an empty text, and a
    // larger number such as 2500 is shown as the number of songs.
    aDevice.my_pPlayerStatus->my_nIndexing = 1;
    QCOMPARE(pReindex->value(), QStringLiteral("Indexing..."));
    QCOMPARE(pReindex->displayValue(), QStringLiteral("Indexing..."));
    aDevice.my_pPlayerStatus->my_nIndexing = 0;
    QCOMPARE(pReindex->value(), QStringLiteral(""));
    aDevice.my_pPlayerStatus->my_nIndexing = 2500;
    QCOMPARE(pReindex->value(), QStringLiteral("2500 songs"));

    // Without a player only the document's value is left.
    pSleep->setParent(nullptr);
    // Clearing the parent also ended the device's ownership, so the test takes it over. The
    // pointer frees the item even if the comparison below fails and returns early.
    std::unique_ptr<SettingItem> pOrphan(pSleep);
    QCOMPARE(pSleep->value(), QStringLiteral("0"));
}

// Without the send flag, setValue still does all the local work: it stores the value, takes the
// description from the list item of the new value, emits changed on the item and
// PlayerSettingChanged on the device, and logs the change. Only the post is left out.
void tst_SettingItem::setValueChangesAndAnnounces()
{
    MUSCDevice aDevice(nullptr);
    auto *pItem = new SettingItem(&aDevice);
    pItem->my_aAttributes = attributes(QStringLiteral("id=input;name=input;class=list;value=hdmi;description=HDMI"));
    pItem->my_aListItems = attributes(QStringLiteral("hdmi=HDMI;opt=Optical"));
    QSignalSpy aChanged(pItem, &SettingItem::changed);
    QSignalSpy aPlayerChanged(&aDevice, &MUSCDevice::PlayerSettingChanged);
    // The capture has to exist before the first setValue, because the checks below look for that
    // call's log line.
    MessageCapture aLog;

    pItem->setValue(QStringLiteral("opt"), false);
    QCOMPARE(pItem->value(), QStringLiteral("opt"));
    QCOMPARE(pItem->getAttribute(QStringLiteral("description")), QStringLiteral("Optical"));
    QCOMPARE(aChanged.count(), 1);
    QCOMPARE(aPlayerChanged.count(), 1);
    QCOMPARE(aPlayerChanged.at(0).at(0).value<SettingItem *>(), pItem);
    QVERIFY(aLog.contains(QStringLiteral("9SettingItem setValue input opt")));
    QVERIFY(!aLog.hasLineStartingWith(QStringLiteral("9KVRDevice::postRequest")));

    // The same value again changes and announces nothing.
    pItem->setValue(QStringLiteral("opt"), false);
    QCOMPARE(aChanged.count(), 1);
    pItem->setValue(QStringLiteral("usb"), false);
    // "usb" isn't in the list, so the description is emptied. Left at "Optical", it would be
    // displayed for the wrong input, since displayValue prefers the description.
    QCOMPARE(pItem->getAttribute(QStringLiteral("description")), QStringLiteral(""));
    QCOMPARE(aChanged.count(), 2);

    // A one-argument source reaches the two-argument slot only through a
    // connection that names the overload.
    TextSource aSource;
    connect(&aSource, &TextSource::edited, pItem, QOverload<QString, bool>::of(&SettingItem::setValue));
    emit aSource.edited(QStringLiteral("hdmi"), false);
    QCOMPARE(pItem->value(), QStringLiteral("hdmi"));
}

void tst_SettingItem::setIntOnlyInsideTheRange()
{
    SettingItem aItem(nullptr);
    aItem.my_aAttributes = attributes(QStringLiteral("id=bass;class=range;value=0"));
    QSignalSpy aChanged(&aItem, &SettingItem::changed);
    // Nothing read yet: the range is [0, 0].
    aItem.setValue(1);
    // 1 lies outside [0, 0], so the call is dropped without a change or a signal.
    QCOMPARE(aItem.value(), QStringLiteral("0"));
    aItem.my_nMin = -6;
    aItem.my_nMax = 6;
    aItem.setValue(7);
    aItem.setValue(-7);
    QCOMPARE(aChanged.count(), 0);
    // Both ends belong to the range: -6 and 6 are taken, while -7 and 7 were dropped. The two
    // accepted calls are the two signals counted below.
    aItem.setValue(-6);
    QCOMPARE(aItem.value(), QStringLiteral("-6"));
    aItem.setValue(6);
    QCOMPARE(aItem.value(), QStringLiteral("6"));
    QCOMPARE(aChanged.count(), 2);
    // 1 lies inside [-6, 6], but a dual range holds a pair of numbers, so the integer setter
    // leaves it alone and the value stays 6.
    aItem.setAttribute(QStringLiteral("class"), QStringLiteral("dual-range"));
    aItem.setValue(1);
    QCOMPARE(aItem.value(), QStringLiteral("6"));
}

void tst_SettingItem::toggleAndButton()
{
    SettingItem aToggle(nullptr);
    aToggle.my_aAttributes = attributes(QStringLiteral("id=eq-switch;class=toggle;value=ON"));
    aToggle.toggleBool();
    QCOMPARE(aToggle.value(), QStringLiteral("OFF"));
    aToggle.toggleBool();
    QCOMPARE(aToggle.value(), QStringLiteral("ON"));
    // Only ON turns to OFF. Any other text, even one that is neither, turns to ON, so a toggle
    // with an odd value recovers at the first press.
    aToggle.setAttribute(QStringLiteral("value"), QStringLiteral("maybe"));
    aToggle.toggleBool();
    QCOMPARE(aToggle.value(), QStringLiteral("ON"));

    SettingItem aButton(nullptr);
    aButton.my_aAttributes = attributes(QStringLiteral("id=reset;class=button;value=0"));
    aButton.pressButton();
    QCOMPARE(aButton.value(), QStringLiteral("1"));
    // pressButton sets 1 only for the class button. On a toggle it does nothing, so the 0 stays.
    aToggle.setAttribute(QStringLiteral("value"), QStringLiteral("0"));
    aToggle.pressButton();
    QCOMPARE(aToggle.value(), QStringLiteral("0"));
}

void tst_SettingItem::equalsAndCopyFrom()
{
    SettingItem aFiled(nullptr);
    aFiled.my_aAttributes = attributes(QStringLiteral("id=a;class=list;value=1"));
    aFiled.my_aListItems = attributes(QStringLiteral("1=One"));
    SettingItem aNew(nullptr);
    // Equality goes by content, the attributes and the list items, so two separate objects with
    // the same maps are equal. One extra list item is enough to break it.
    aNew.my_aAttributes = aFiled.my_aAttributes;
    aNew.my_aListItems = aFiled.my_aListItems;
    QVERIFY(aFiled.equals(&aNew));
    QVERIFY(!aFiled.equals(nullptr));
    aNew.setListItem(QStringLiteral("2"), QStringLiteral("Two"));
    QVERIFY(!aFiled.equals(&aNew));
    aNew.setAttribute(QStringLiteral("value"), QStringLiteral("2"));
    aNew.setAttribute(QStringLiteral("displayName"), QStringLiteral("A"));

    QSignalSpy aChanged(&aFiled, &SettingItem::changed);
    aFiled.copyFrom(&aNew);
    QVERIFY(aFiled.equals(&aNew));
    QCOMPARE(aFiled.value(), QStringLiteral("2"));
    QCOMPARE(aFiled.displayName(), QStringLiteral("A"));
    // A plain copy replaces the content silently; whoever calls copyFrom on an item without a
    // master gets no changed signal from it.
    QCOMPARE(aChanged.count(), 0);

    // Following a master, the copied value goes through setValue.
    aFiled.my_bMultiMaster = true;
    aNew.setAttribute(QStringLiteral("value"), QStringLiteral("1"));
    aFiled.copyFrom(&aNew);
    QCOMPARE(aFiled.value(), QStringLiteral("1"));
    QCOMPARE(aChanged.count(), 0); // the attributes already held the new value
}

// A setting that follows a master passes a copied value on to its player;
// one that does not only stores it.
void tst_SettingItem::copyFromPostsOnlyWhenFollowingAMaster()
{
    PlayerRig aRig;
    QVERIFY2(aRig.bStarted, qPrintable(aRig.sim->errorString()));
    // Unlike the items of the test above, this one has a player, so a post has somewhere to go and
    // can be seen at the simulated player.
    auto *pFiled = new SettingItem(aRig.device);
    pFiled->my_aAttributes = attributes(QStringLiteral("id=bass;name=bass;class=range;value=1"));
    SettingItem aNew(nullptr);
    aNew.my_aAttributes = attributes(QStringLiteral("id=bass;name=bass;class=range;value=2"));
    MessageCapture aLog;

    pFiled->copyFrom(&aNew);
    QCOMPARE(pFiled->value(), QStringLiteral("2"));
    QCOMPARE(aLog.countStartingWith(QStringLiteral("9KVRDevice::postRequest")), 0);

    pFiled->my_bMultiMaster = true;
    aNew.setAttribute(QStringLiteral("value"), QStringLiteral("3"));
    pFiled->copyFrom(&aNew);
    QCOMPARE(pFiled->value(), QStringLiteral("3"));
    // The request travels through the event loop and arrives some time after copyFrom has
    // returned, so the test must wait before it reads the request log. The size of 1 checked next
    // also proves that the first copy, with value 2, wasn't sent late.
    QVERIFY(aRig.log()->waitForRequest(QStringLiteral("/setting"), 5000, QStringLiteral("POST")));
    QCOMPARE(aRig.requests(QStringLiteral("/setting")).size(), 1);
    QCOMPARE(aRig.log()->last(QStringLiteral("/setting")).body, QByteArray("bass=3"));
}

void tst_SettingItem::ioWatcherReportsTheItem()
{
    SettingItem aItem(nullptr);
    QSignalSpy aWatch(&aItem, &SettingItem::settingIOWatchChanged);
    // Calls the slot by name through the meta-object; the call returns false if no such slot takes
    // a QString. The text is dropped, and the signal hands on the item itself so that a receiver
    // can tell which setting it was.
    QVERIFY(QMetaObject::invokeMethod(&aItem, "processIOWatcherSlot", Q_ARG(QString, QStringLiteral("ignored"))));
    QCOMPARE(aWatch.count(), 1);
    QCOMPARE(aWatch.at(0).at(0).value<SettingItem *>(), &aItem);
}

// This subclass replaces setValue in all its forms with a plain store. Five changes are made
// below, by text, by number, through the base, by toggle and by signal, and at the end neither
// signal has fired and no post has been logged.
void tst_SettingItem::volatileItemOnlyStores()
{
    MUSCDevice aDevice(nullptr);
    auto *pItem = new HALVolatileSettingItem(&aDevice);
    pItem->my_aAttributes = attributes(QStringLiteral("id=v;name=v;class=range;value=1"));
    QSignalSpy aChanged(pItem, &SettingItem::changed);
    QSignalSpy aPlayerChanged(&aDevice, &MUSCDevice::PlayerSettingChanged);
    MessageCapture aLog;

    // The send flag is true on purpose: even then nothing may be posted.
    pItem->setValue(QStringLiteral("2"), true);
    QCOMPARE(pItem->value(), QStringLiteral("2"));
    // The range here is still [0, 0], so the base class would have dropped 99.
    pItem->setValue(99); // no range test
    QCOMPARE(pItem->value(), QStringLiteral("99"));
    // Calling through the base pointer shows that setValue is virtual. toggleBool, called the same
    // way, must end in the stored value too; "3" isn't ON, so it becomes ON.
    SettingItem *pBase = pItem;
    pBase->setValue(QStringLiteral("3"));
    QCOMPARE(pItem->value(), QStringLiteral("3"));
    pBase->toggleBool();
    QCOMPARE(pItem->value(), QStringLiteral("ON"));

    TextSource aSource;
    connect(&aSource, &TextSource::text, pItem, QOverload<QString>::of(&HALVolatileSettingItem::setValue));
    emit aSource.text(QStringLiteral("4"));
    QCOMPARE(pItem->value(), QStringLiteral("4"));

    QCOMPARE(aChanged.count(), 0);
    QCOMPARE(aPlayerChanged.count(), 0);
    QVERIFY(!aLog.hasLineStartingWith(QStringLiteral("9KVRDevice::postRequest")));
}

void tst_SettingItem::formBody_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("body");
    // Letters, digits and - . _ ~ stay as they are in both name and value.
    QTest::newRow("unreserved only, byte for byte") << "zone-name_1.x~"
                                                    << "Abc-9._~" << QByteArray("zone-name_1.x~=Abc-9._~");
    // A bare '&' would end the field and start another, so it becomes %26. Blanks become %20
    // rather than '+', which a strict percent decoder would leave as a plus sign.
    QTest::newRow("ampersand and blanks") << "name"
                                          << "Kitchen & Dining" << QByteArray("name=Kitchen%20%26%20Dining");
    // The name is encoded as well, so the only bare '=' in the body is the separator. A real plus
    // sign becomes %2B, or a form reader would take it for a blank.
    QTest::newRow("equals, plus, percent") << "a=b"
                                           << "1+1=2 100%" << QByteArray("a%3Db=1%2B1%3D2%20100%25");
    // Each character is escaped byte by byte from its UTF-8 form: U+00FC gives the two bytes C3
    // BC, and U+263A the three bytes E2 98 BA.
    QTest::newRow("outside Latin-1 as UTF-8") << "name" << QStringLiteral("K\u00fcche \u263a") << QByteArray("name=K%C3%BCche%20%E2%98%BA");
    QTest::newRow("empty value") << "name"
                                 << "" << QByteArray("name=");
}

void tst_SettingItem::formBody()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QByteArray, body);
    QCOMPARE(SettingItem::formBody(name, value), body);
    // Reads the value back as a receiver would. The name is looked up in encoded form because that
    // is how it stands in the body.
    QCOMPARE(decodedFormValue(body, QString::fromLatin1(QUrl::toPercentEncoding(name))), value);
}

// Three items, three targets: an ordinary setting posts to /setting, the id volumeLimits to
// /audiomodes, and an item with a url attribute to that url. The field name in the body comes from
// the name attribute, not the id, which is why the first item has a different one for each.
void tst_SettingItem::postGoesToThePlayerWhole()
{
    PlayerRig aRig;
    QVERIFY2(aRig.bStarted, qPrintable(aRig.sim->errorString()));
    auto *pName = new SettingItem(aRig.device);
    pName->my_aAttributes = attributes(QStringLiteral("id=zoneName;name=zone name;class=text;value=Den"));
    auto *pLimits = new SettingItem(aRig.device);
    pLimits->my_aAttributes = attributes(QStringLiteral("id=volumeLimits;name=limit;class=range;value=80"));
    auto *pOwnUrl = new SettingItem(aRig.device);
    pOwnUrl->my_aAttributes = attributes(QStringLiteral("id=x;name=x;class=text;value=a;url=/special"));

    pName->setValue(QStringLiteral("Kitchen & Dining"));
    QVERIFY(aRig.log()->waitForRequest(QStringLiteral("/setting"), 5000, QStringLiteral("POST")));
    const LoggedRequest aPost = aRig.log()->last(QStringLiteral("/setting"), QStringLiteral("POST"));
    QCOMPARE(aPost.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(decodedFormValue(aPost.body, QStringLiteral("zone%20name")), QStringLiteral("Kitchen & Dining"));
    // Were the '&' not escaped, the value would break in two and the query would hold two items.
    QCOMPARE(QUrlQuery(QString::fromLatin1(aPost.body)).queryItems().size(), 1);

    pLimits->setValue(QStringLiteral("70"));
    QVERIFY(aRig.log()->waitForRequest(QStringLiteral("/audiomodes"), 5000, QStringLiteral("POST")));
    // The post goes out even when the value is already the item's.
    pOwnUrl->setValue(QStringLiteral("a"));
    QVERIFY(aRig.log()->waitForRequest(QStringLiteral("/special"), 5000, QStringLiteral("POST")));
    QCOMPARE(aRig.log()->last(QStringLiteral("/special")).body, QByteArray("x=a"));
}

// The first value goes out at once and starts the timer. While it runs, a newer value only
// replaces the held one, and when it fires the held value is posted. Setting 1, 2 and 3 quickly
// therefore posts 1 and 3, and 2 is lost by design of the limit.
void tst_SettingItem::rateLimitPostsFirstAndLast()
{
    PlayerRig aRig;
    QVERIFY2(aRig.bStarted, qPrintable(aRig.sim->errorString()));
    auto *pItem = new SettingItem(aRig.device);
    pItem->my_aAttributes = attributes(QStringLiteral("id=bass;name=bass;class=range;value=0"));
    pItem->my_sUnits = QStringLiteral("dB");
    pItem->enableRateLimit(true);
    MessageCapture aLog;

    pItem->setValue(QStringLiteral("1"));
    QVERIFY(pItem->my_aRateLimitTimer.isActive());
    pItem->setValue(QStringLiteral("2"));
    pItem->setValue(QStringLiteral("3"));
    QCOMPARE(aLog.countStartingWith(QStringLiteral("9KVRDevice::postRequest")), 1);
    // While a value is held, the two readers differ: value() still gives the 1 that was posted,
    // and displayValue() already shows the held 3, so a user sees the latest choice.
    QCOMPARE(pItem->value(), QStringLiteral("1"));
    QCOMPARE(pItem->displayValue(), QStringLiteral("3dB"));

    // When the timer fires, the held 3 becomes the item's value and is posted, the held text is
    // cleared, and the timer runs once more to space out whatever comes next.
    QTRY_COMPARE(aLog.countStartingWith(QStringLiteral("9KVRDevice::postRequest")), 2);
    QCOMPARE(pItem->value(), QStringLiteral("3"));
    QVERIFY(pItem->my_sRateLimitedValue.isEmpty());
    // The second timer run has nothing held, so nothing more goes out.
    QTRY_VERIFY(!pItem->my_aRateLimitTimer.isActive());
    // Lets events still queued run first, so that a stray third post would be counted below.
    QCoreApplication::processEvents();
    QCOMPARE(aLog.countStartingWith(QStringLiteral("9KVRDevice::postRequest")), 2);

    QVERIFY(aRig.log()->waitForCount(QStringLiteral("/setting"), 2));
    const QList<LoggedRequest> aPosts = aRig.requests(QStringLiteral("/setting"));
    QCOMPARE(aPosts.size(), 2);
    QCOMPARE(aPosts.at(0).body, QByteArray("bass=1"));
    QCOMPARE(aPosts.at(1).body, QByteArray("bass=3"));
}

// Two conditions must both hold before a master's variable has an effect: the item follows a
// master, and the variable's name is the one the item is bound to. If either fails, the value and
// the state stay untouched.
void tst_SettingItem::masterChassisNeedsTheFlag()
{
    SettingItem aItem(nullptr);
    aItem.my_aAttributes = attributes(QStringLiteral("id=fixedVolume;class=toggle;value=OFF"));
    aItem.my_sMultiMasterVariable = QStringLiteral("Zone1.VolumeFixed");
    Variable aVariable;
    QVERIFY(aVariable.parseByteArray("Zone1.VolumeFixed=Fixed"));
    aItem.setValueFromMasterChassis(aVariable);
    QCOMPARE(aItem.value(), QStringLiteral("OFF"));
    QCOMPARE(aItem.my_nMultiMasterState, 2);

    aItem.my_bMultiMaster = true;
    Variable aOther;
    QVERIFY(aOther.parseByteArray("Zone2.VolumeFixed=Fixed"));
    aItem.setValueFromMasterChassis(aOther);
    QCOMPARE(aItem.value(), QStringLiteral("OFF"));
    QCOMPARE(aItem.my_nMultiMasterState, 2);

    aItem.setValueFromMasterChassis(aVariable);
    QCOMPARE(aItem.value(), QStringLiteral("ON"));
    QCOMPARE(aItem.my_nMultiMasterState, 1);
    QVERIFY(aItem.my_aMultiMasterTimer.isActive());
    // The state goes back to 2 by itself once the multi-master timer has run out, so the test
    // polls for it.
    QTRY_COMPARE(aItem.my_nMultiMasterState, 2);
}

void tst_SettingItem::masterChassisRules_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("value");
    // Whether a setting post is expected. The mute rows say false because they reach the player by
    // another request, to /Volume, and the last column holds the mute parameter expected there.
    QTest::addColumn<bool>("posted");
    QTest::addColumn<QString>("mute");
    // Only "Variable" means OFF; any other text, whatever its case, means ON. The mute rows ignore
    // case and turn on and off into 1 and 0.
    QTest::newRow("fixed volume, Variable") << QByteArray("Zone1.VolumeFixed=Variable") << "OFF" << true << "";
    QTest::newRow("fixed volume, anything else") << QByteArray("Zone1.VolumeFixed=fixed") << "ON" << true << "";
    QTest::newRow("mute on, any case") << QByteArray("Main.Mute=oN") << "1" << false << "1";
    QTest::newRow("mute off") << QByteArray("Main.Mute=Off") << "0" << false << "0";
    // The value stays "start" and nothing is sent, but the state still changes to 1, as for the
    // other rows.
    QTest::newRow("source name ignored") << QByteArray("Source2.Name=Radio") << "start" << false << "";
    QTest::newRow("any other variable") << QByteArray("Main.Balance=-3") << "-3" << true << "";
}

void tst_SettingItem::masterChassisRules()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, value);
    QFETCH(bool, posted);
    QFETCH(QString, mute);
    PlayerRig aRig;
    QVERIFY2(aRig.bStarted, qPrintable(aRig.sim->errorString()));
    auto *pItem = new SettingItem(aRig.device);
    pItem->my_aAttributes = attributes(QStringLiteral("id=x;name=x;class=toggle;value=start"));
    pItem->my_bMultiMaster = true;
    Variable aVariable;
    QVERIFY(aVariable.parseByteArray(line));
    // Binds the item to whichever variable the row carries, so the name check always passes and
    // only the rule for that variable is tested.
    pItem->my_sMultiMasterVariable = aVariable.prefix();
    MessageCapture aLog;

    pItem->setValueFromMasterChassis(aVariable);
    QCOMPARE(pItem->value(), value);
    QCOMPARE(pItem->my_nMultiMasterState, 1);
    QCOMPARE(aLog.countStartingWith(QStringLiteral("9KVRDevice::postRequest")), posted ? 1 : 0);
    QCOMPARE(aLog.contains(QStringLiteral("1Set Multi Master variable Name ignored b/c it's set with RadioBrowse... ugh.")),
             line.startsWith("Source"));
    if (!mute.isEmpty()) {
        QVERIFY(aRig.log()->waitForRequest(QStringLiteral("/Volume")));
        QCOMPARE(aRig.log()->last(QStringLiteral("/Volume")).queryValue(QStringLiteral("mute")), mute);
    } else {
        // With no mute expected, the remote must hold no reply, which shows that no volume request
        // was started.
        QVERIFY(!aRig.device->my_pRemote->my_pReply);
    }
}

// Supplies main() with an application object, which the timers and network requests need for their
// events. The moc file is included below because the classes with Q_OBJECT are declared in this
// source file, not in a header.
QTEST_MAIN(tst_SettingItem)
#include "tst_settingitem.moc"
