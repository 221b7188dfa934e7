// A player's settings map: the "/Settings" document read through the device
// (bounds, choices, signals over a second document, failed and broken
// answers), the subscribed-settings long poll, the setting icons and the
// version setting, against a simulated player where a request is involved.

#include "MessageCapture.h"
#include "devices/MUSCDevice.h"
#include "devices/Remote.h"
#include "devices/SettingItem.h"
#include "PlayerRig.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

QString settings(const QString &sBody)
{
    return QStringLiteral("<?xml version=\"1.0\"?><settings schemaVersion=\"25\">") + sBody
            + QStringLiteral("</settings>");
}

const char *const kFirstDocument = "<value min=\"1\" max=\"2\"/>"
                                   "<setting id=\"bass\" name=\"bass\" class=\"range\" value=\"-2\">"
                                   "<value min=\"-6.5\" max=\"6.4\" step=\"0\" units=\"dB\"/></setting>"
                                   "<setting id=\"balance\" name=\"balance\" class=\"range\" value=\"0\"><value min=\"-1\" max=\"1\" step=\"0.3\"/></setting>"
                                   "<setting id=\"window\" class=\"dual-range\" value=\"-6,6\">"
                                   "<value min=\"-10\" max=\"10\" step=\"2.5\" units=\"dB\" minRange=\"3\"/></setting>"
                                   "<setting id=\"input\" class=\"list\" value=\"opt\">"
                                   "<value name=\"opt\" displayName=\"Optical\"/><value name=\"hdmi\" displayName=\"\" icon=\"hdmi.png\"/>"
                                   "<value name=\"\" displayName=\"Nameless\"/><value name=\"usb\"/></setting>"
                                   "<setting id=\"eq-switch\" name=\"eq\" class=\"iconlist\" value=\"ON\"><value name=\"ON\" icon=\"on.png\"/></setting>";

QStringList texts(std::initializer_list<const char *> aTexts)
{
    QStringList aList;
    for (const char *pText : aTexts)
        aList.append(QString::fromUtf8(pText));
    return aList;
}

} // namespace

class tst_MUSCDeviceSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void documentFillsTheItems();
    void laterDocumentsInOrder();
    void failedAnswerChangesNothing();
    void brokenDocumentEndsTheReading();
    void badDocuments_data();
    void badDocuments();
    void subscribedPollPostsAndRearms();
    void subscribedPollWithNothingPostsNothing();
    void settingIcons();
    void versionAndAddressSettings();

private:
    // "added:id", "changed:id", "enabled:id", "disabled:id" and "updated", in order.
    void record();

    std::unique_ptr<PlayerRig> my_pRig;
    QStringList my_aEvents;
};

void tst_MUSCDeviceSettings::initTestCase()
{
    qRegisterMetaType<SettingItem *>();
}

void tst_MUSCDeviceSettings::init()
{
    my_pRig.reset(new PlayerRig());
    QVERIFY2(my_pRig->bStarted, qPrintable(my_pRig->sim->errorString()));
    my_aEvents.clear();
    record();
}

void tst_MUSCDeviceSettings::cleanup()
{
    my_pRig.reset();
}

void tst_MUSCDeviceSettings::record()
{
    MUSCDevice *d = my_pRig->device;
    auto note = [this](const QString &sWhat) {
        return [this, sWhat](SettingItem *pSetting) { my_aEvents.append(sWhat + QLatin1Char(':') + pSetting->id()); };
    };
    connect(d, &MUSCDevice::PlayerSettingAdded, this, note(QStringLiteral("added")));
    connect(d, &MUSCDevice::PlayerSettingChanged, this, note(QStringLiteral("changed")));
    connect(d, &MUSCDevice::PlayerSettingEnabled, this, note(QStringLiteral("enabled")));
    connect(d, &MUSCDevice::PlayerSettingDisabled, this, note(QStringLiteral("disabled")));
    connect(d, &MUSCDevice::PlayerSettingsUpdated, this, [this](MUSCDevice *) { my_aEvents.append(QStringLiteral("updated")); });
}

void tst_MUSCDeviceSettings::documentFillsTheItems()
{
    MUSCDevice *d = my_pRig->device;
    MessageCapture aLog;
    d->processSettingsDocument(settings(QString::fromLatin1(kFirstDocument)));
    QCOMPARE(d->my_aSettings.keys(),
             (texts({"balance", "bass", "eq-switch", "input", "window"})));

    SettingItem *pBass = d->my_aSettings.value(QStringLiteral("bass"));
    QCOMPARE(pBass->parent(), d);
    QCOMPARE(pBass->my_dMin, -6.5);
    QCOMPARE(pBass->my_nMin, -6); // halves upward
    QCOMPARE(pBass->my_nMax, 6);
    QCOMPARE(pBass->my_dStep, 1.0);
    QCOMPARE(pBass->my_nStep, 1);
    QCOMPARE(pBass->displayValue(), QStringLiteral("-2dB"));
    SettingItem *pBalance = d->my_aSettings.value(QStringLiteral("balance"));
    QCOMPARE(pBalance->my_dStep, 0.3);
    QCOMPARE(pBalance->my_nStep, 1);
    QCOMPARE(pBalance->my_sUnits, QStringLiteral(""));
    SettingItem *pWindow = d->my_aSettings.value(QStringLiteral("window"));
    QCOMPARE(pWindow->my_nMinRange, 3);
    QCOMPARE(pWindow->my_nStep, 3);
    QCOMPARE(pWindow->displayValue(), QStringLiteral("-6dB to 6dB"));
    SettingItem *pInput = d->my_aSettings.value(QStringLiteral("input"));
    QCOMPARE(pInput->my_aListItems, (QMap<QString, QString> {{QStringLiteral("opt"), QStringLiteral("Optical")}, {QStringLiteral("hdmi"), QStringLiteral("hdmi.png")}}));
    QCOMPARE(pInput->displayValue(), QStringLiteral("Optical"));
    QCOMPARE(d->my_aSettings.value(QStringLiteral("eq-switch"))->getListItem(QStringLiteral("ON")), QStringLiteral("on.png"));

    // Only the watched ids are subscribed.
    QCOMPARE(d->my_aSubscribedSettings, QList<SettingItem *> {d->my_aSettings.value(QStringLiteral("eq-switch"))});
    QCOMPARE(my_aEvents, (texts({"added:bass", "changed:bass", "added:balance", "changed:balance", "added:window", "changed:window", "added:input", "changed:input", "added:eq-switch", "changed:eq-switch", "updated"})));
    QVERIFY(aLog.contains(QStringLiteral("2new setting: bass -2")));
    QCOMPARE(d->findChildren<SettingItem *>().size(), 5);
}

void tst_MUSCDeviceSettings::laterDocumentsInOrder()
{
    MUSCDevice *d = my_pRig->device;
    const QString sA = QStringLiteral("<setting id=\"a\" class=\"toggle\" value=\"ON\"/>");
    const QString sB = QStringLiteral("<setting id=\"b\" class=\"toggle\" value=\"ON\"/>");
    const QString sC = QStringLiteral("<setting id=\"capture-dynamic-1-fixedVolume\" class=\"toggle\" value=\"OFF\"/>");
    d->processSettingsDocument(settings(sA + sB + sC));
    QCOMPARE(d->my_aSubscribedSettings.size(), 1);
    SettingItem *pA = d->my_aSettings.value(QStringLiteral("a"));
    SettingItem *pB = d->my_aSettings.value(QStringLiteral("b"));
    my_aEvents.clear();

    // b is gone, a changed.
    MessageCapture aLog;
    d->processSettingsDocument(settings(QStringLiteral("<setting id=\"a\" class=\"toggle\" value=\"OFF\"/>") + sC));
    QCOMPARE(my_aEvents, (texts({"changed:a", "disabled:b", "updated"})));
    QVERIFY(aLog.contains(QStringLiteral("1setting a changed from:ON to:OFF")));
    QCOMPARE(pA->value(), QStringLiteral("OFF"));
    QVERIFY(!pB->isEnabled());
    my_aEvents.clear();

    // b is back, changed too; a is as before. The filed items stay the same objects.
    d->processSettingsDocument(settings(QStringLiteral("<setting id=\"a\" class=\"toggle\" value=\"OFF\"/>"
                                                       "<setting id=\"b\" class=\"toggle\" value=\"OFF\"/>")
                                        + sC));
    QCOMPARE(my_aEvents, (texts({"changed:b", "enabled:b", "updated"})));
    QCOMPARE(d->my_aSettings.value(QStringLiteral("b")), pB);
    QVERIFY(pB->isEnabled());
    QCOMPARE(d->findChildren<SettingItem *>().size(), 3);
    QCOMPARE(d->my_aSubscribedSettings.size(), 1);
}

void tst_MUSCDeviceSettings::failedAnswerChangesNothing()
{
    MUSCDevice *d = my_pRig->device;
    SimulatedPlayer *p = my_pRig->sim;
    p->setSettingsDocument(settings(QStringLiteral("<setting id=\"a\" class=\"toggle\" value=\"ON\"/>")).toUtf8());
    QSignalSpy aUpdated(d, &MUSCDevice::PlayerSettingsUpdated);
    d->pollSettingsSlot();
    QVERIFY(aUpdated.wait());
    QCOMPARE(p->requestLog()->last(QStringLiteral("/Settings")).queryValue(QStringLiteral("schemaVersion")), QStringLiteral("25"));
    my_aEvents.clear();

    MessageCapture aLog;
    p->failPath(QStringLiteral("/Settings"), 500, 1);
    d->pollSettingsSlot();
    QTRY_VERIFY(aLog.hasLineStartingWith(QStringLiteral("0/Settings request failed, keeping the current settings")));
    QCoreApplication::processEvents();
    QVERIFY(my_aEvents.isEmpty());
    QVERIFY(d->my_aSettings.value(QStringLiteral("a"))->isEnabled());

    // An answer the player closes without a document is a failure too.
    const int nClose = p->closeOnPath(QStringLiteral("/Settings"));
    d->pollSettingsSlot();
    QTRY_COMPARE(aLog.countStartingWith(QStringLiteral("0/Settings request failed")), 2);
    QVERIFY(my_aEvents.isEmpty());
    p->removeRule(nClose);

    d->pollSettingsSlot();
    QVERIFY(aUpdated.wait());
    QCOMPARE(my_aEvents, QStringList {QStringLiteral("updated")});
}

void tst_MUSCDeviceSettings::brokenDocumentEndsTheReading()
{
    MUSCDevice *d = my_pRig->device;
    d->processSettingsDocument(settings(QStringLiteral("<setting id=\"a\" value=\"1\"/><setting id=\"b\" value=\"1\"/>")));
    my_aEvents.clear();
    d->processSettingsDocument(QStringLiteral("<settings><setting id=\"a\" value=\"1\"/><setting id=\"b\" value=\"2\"><oops></settings>"));
    QCOMPARE(my_aEvents, (texts({"disabled:b", "updated"})));
    QCOMPARE(d->my_aSettings.value(QStringLiteral("b"))->value(), QStringLiteral("1"));
    QCOMPARE(d->findChildren<SettingItem *>().size(), 2);
}

void tst_MUSCDeviceSettings::badDocuments_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("not XML") << QStringLiteral("\x01{}<<") << QStringList();
    QTest::newRow("setting without id") << settings(QStringLiteral("<setting class=\"range\"/>")) << QStringList {QString()};
    QTest::newRow("nested settings") << settings(QStringLiteral("<setting id=\"a\"><setting id=\"b\"/></setting><setting id=\"c\"/>"))
                                     << texts({"b", "c"});
    QTest::newRow("unfinished setting") << QStringLiteral("<settings><setting id=\"a\"/><setting id=\"b\">") << texts({"a"});
    QTest::newRow("numbers of every kind")
            << settings(QStringLiteral("<setting id=\"a\" class=\"dual-range\" value=\"x,1e400\">"
                                       "<value min=\"1e39\" max=\"-1e30\" step=\"nan\" minRange=\"99999999999\"/>"
                                       "<value min=\"inf\" step=\"1e300\" minRange=\"-2\"/></setting>"))
            << texts({"a"});
    QTest::newRow("the same id twice") << settings(QStringLiteral("<setting id=\"a\" value=\"1\"/><setting id=\"a\" value=\"2\"/>"))
                                       << texts({"a"});
}

void tst_MUSCDeviceSettings::badDocuments()
{
    QFETCH(QString, document);
    QFETCH(QStringList, ids);
    MUSCDevice *d = my_pRig->device;
    d->processSettingsDocument(document);
    QCOMPARE(d->my_aSettings.keys(), ids);
    QCOMPARE(d->findChildren<SettingItem *>().size(), ids.size());
    for (SettingItem *pSetting : d->my_aSettings) {
        QVERIFY(pSetting->my_nStep != 0);
        QVERIFY(pSetting->my_dStep != 0.0);
        QCOMPARE(pSetting->displayValue(), pSetting->displayValue());
    }
    QCOMPARE(my_aEvents.last(), QStringLiteral("updated"));
}

void tst_MUSCDeviceSettings::subscribedPollPostsAndRearms()
{
    MUSCDevice *d = my_pRig->device;
    SimulatedPlayer *p = my_pRig->sim;
    d->processSettingsDocument(settings(QStringLiteral(
            "<setting id=\"eq-switch\" name=\"eq\" class=\"toggle\" value=\"ON\"/>"
            "<setting id=\"lcd-brightness\" name=\"lcd\" class=\"range\" value=\"5\"/>"
            "<setting id=\"fixedLevel\" class=\"range\" value=\"3\"/>"
            "<setting id=\"other\" class=\"range\" value=\"1\"/>")));
    d->my_aSettings.value(QStringLiteral("fixedLevel"))->setEnabled(false);
    my_aEvents.clear();

    // The player answers the first poll with news and holds the next one.
    p->holdPath(QStringLiteral("/GetSettings"));
    ResponseRule aAnswer = ResponseRule::forPath(QStringLiteral("/GetSettings"), QStringLiteral("POST"));
    aAnswer.body = QByteArray("{\"settings\":{\"eq-switch\":\"OFF\",\"lcd-brightness\":7,\"other\":\"9\",\"unknown\":\"x\"}}");
    aAnswer.times = 1;
    p->addRule(aAnswer);

    MessageCapture aLog;
    d->pollSubscribedSettingsSlot();
    QCOMPARE(d->my_aSubscribedSettingsTimer.interval(), 205000);
    const QByteArray aExpected("{\"settings\":{\"eq-switch\":\"ON\",\"lcd-brightness\":\"5\"},\"timeout\":200}");
    QCOMPARE(d->my_aSubscribedSettingsDoc.toJson(QJsonDocument::Compact), aExpected);
    QVERIFY(p->requestLog()->waitForCount(QStringLiteral("/GetSettings"), 2));
    const LoggedRequest aFirst = p->requestLog()->requests(QStringLiteral("/GetSettings")).at(0);
    QCOMPARE(aFirst.method, QStringLiteral("POST"));
    QCOMPARE(aFirst.body, aExpected);
    QCOMPARE(aFirst.header("Content-Type"), QByteArray("application/json"));

    // Taken without a post back; a number reads as empty; unknown keys skipped.
    QCOMPARE(d->my_aSettings.value(QStringLiteral("eq-switch"))->value(), QStringLiteral("OFF"));
    QCOMPARE(d->my_aSettings.value(QStringLiteral("lcd-brightness"))->value(), QStringLiteral(""));
    QCOMPARE(d->my_aSettings.value(QStringLiteral("other"))->value(), QStringLiteral("9"));
    QCOMPARE(my_aEvents, (texts({"changed:eq-switch", "changed:lcd-brightness", "changed:other"})));
    QVERIFY(!aLog.hasLineStartingWith(QStringLiteral("9KVRDevice::postRequesthttp://127.0.0.2:11000/setting")));
    // The next poll followed at once and carries the new values.
    QCOMPARE(p->requestLog()->last(QStringLiteral("/GetSettings")).body,
             QByteArray("{\"settings\":{\"eq-switch\":\"OFF\",\"lcd-brightness\":\"\"},\"timeout\":200}"));
    QVERIFY(d->my_aSubscribedSettingsTimer.isActive());
    QCOMPARE(d->my_aSubscribedSettingsTimer.interval(), 205000);

    // A poll that is never answered is cut loose by the next; an error waits 5 s.
    p->failPath(QStringLiteral("/GetSettings"), 500, 1);
    d->pollSubscribedSettingsSlot();
    QTRY_VERIFY(aLog.hasLineStartingWith(QStringLiteral("9parseSubscribedSettings network error")));
    QCOMPARE(d->my_aSubscribedSettingsTimer.interval(), 5000);
    QVERIFY(d->my_aSubscribedSettingsTimer.isActive());
    d->my_aSubscribedSettingsTimer.stop();
}

void tst_MUSCDeviceSettings::subscribedPollWithNothingPostsNothing()
{
    MUSCDevice *d = my_pRig->device;
    d->processSettingsDocument(settings(QStringLiteral("<setting id=\"other\" class=\"range\" value=\"1\"/>")));
    d->pollSubscribedSettingsSlot();
    QVERIFY(d->my_aSubscribedSettingsTimer.isActive());
    QCOMPARE(d->my_aSubscribedSettingsTimer.interval(), 205000);
    QCOMPARE(d->my_aSubscribedSettingsDoc.toJson(QJsonDocument::Compact), QByteArray("{\"settings\":{},\"timeout\":200}"));
    QVERIFY(!d->my_pSubscribedSettingsReply);
    d->my_aSubscribedSettingsTimer.stop();

    // An answer of its own in the map's keys still lands, whatever came before.
    d->applySubscribedSettings(QByteArray("{\"settings\":{\"other\":\"4\"}}"));
    QCOMPARE(d->my_aSettings.value(QStringLiteral("other"))->value(), QStringLiteral("4"));
    for (const QByteArray &aJunk : {QByteArray(), QByteArray("[1,2]"), QByteArray("{\"settings\":5}"), QByteArray("{\"settings\":{\"other\":")})
        d->applySubscribedSettings(aJunk);
    QCOMPARE(d->my_aSettings.value(QStringLiteral("other"))->value(), QStringLiteral("4"));
}

void tst_MUSCDeviceSettings::settingIcons()
{
    MUSCDevice *d = my_pRig->device;
    SimulatedPlayer *p = my_pRig->sim;
    MessageCapture aLog;
    d->processSettingsDocument(settings(QStringLiteral(
            "<setting id=\"eq\" class=\"toggle\" value=\"ON\" icon=\"/images/eq.png\"/>"
            "<setting id=\"away\" class=\"toggle\" value=\"ON\" icon=\"@127.0.0.3:11000/x.png\"/>"
            "<setting id=\"plain\" class=\"toggle\" value=\"ON\"/>")));
    QVERIFY(p->requestLog()->waitForRequest(QStringLiteral("/images/eq.png")));
    QTRY_VERIFY(d->my_aSettingIcons.contains(QStringLiteral("eq")));
    QVERIFY(!d->my_aSettingIcons.value(QStringLiteral("eq")).isNull());
    QVERIFY(aLog.contains(QStringLiteral("5loaded setting icon eq")));
    QVERIFY(aLog.hasLineStartingWith(QStringLiteral("9loading setting image failed http://127.0.0.2:11000@127.0.0.3")));
    QCOMPARE(p->requestLog()->count(), 1);

    d->getSettingImage(d->my_aSettings.value(QStringLiteral("eq")));
    QVERIFY(aLog.contains(QStringLiteral("5already obtained setting image")));
    d->processSettingsDocument(settings(QStringLiteral("<setting id=\"eq\" class=\"toggle\" value=\"OFF\" icon=\"/images/eq.png\"/>")));
    QCoreApplication::processEvents();
    QCOMPARE(p->requestLog()->count(QStringLiteral("/images/eq.png")), 1);
}

void tst_MUSCDeviceSettings::versionAndAddressSettings()
{
    MUSCDevice *d = my_pRig->device;
    SimulatedPlayer *p = my_pRig->sim;
    d->processSettingsDocument(settings(QStringLiteral("<setting id=\"quiloversion\" class=\"text\" value=\"?\"/>"
                                                       "<setting id=\"ipaddress\" class=\"text\" value=\"?\"/>")));
    my_aEvents.clear();
    p->setGitVersion(QStringLiteral("5.0.1"));
    d->my_pRemote->gitVersion();
    QTRY_COMPARE(d->my_sVersion, QStringLiteral("5.0.1"));
    QCOMPARE(d->my_aSettings.value(QStringLiteral("quiloversion"))->value(), QStringLiteral("5.0.1"));

    d->ipAddressChangedSlot(QStringLiteral("127.0.0.9"));
    QCOMPARE(d->my_aSettings.value(QStringLiteral("ipaddress"))->value(), QStringLiteral("127.0.0.9"));
    QCOMPARE(my_aEvents, QStringList {QStringLiteral("changed:ipaddress")});
}

QTEST_MAIN(tst_MUSCDeviceSettings)
#include "tst_muscdevice_settings.moc"
