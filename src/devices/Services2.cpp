/*
 * Builds a player's list of services from two XML replies, /Services and /RadioBrowse with
 * service=Capture, requested side by side at construction. Each reply passes through its finish
 * slot to its own parser, and both parsers file records through addService into one map keyed by
 * name, where the first record under a name wins. Either reply may come first: the finish slot
 * that finds the other request no longer outstanding marks the list parsed and emits
 * ServicesDataModelFinishedChanged. The records are children of this object, so the lookups hand
 * out borrowed pointers.
 */
#include "devices/Services2.h"

#include "devices/AbstractQuiloDevice.h"
#include "devices/MUSCDevice.h"
#include "devices/PlayerStatus.h"
#include "devices/Service.h"

#include <QDebug>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QXmlStreamReader>

namespace {

const int kWatchdogMs = 60000;
// The pause before a failed request is sent again; without it a connection refused at once would
// be retried in a tight loop.
const int kRetryMs = 500;
// The schema versions this program understands.
const int kMaxSchemaVersion = 13;
// A services menu is tens of kilobytes; anything near this is not one.
const qint64 kMaxServicesBytes = 4 * 1024 * 1024;

} // namespace

Services2::Services2(QObject *parent)
    : QObject(parent)
{
    my_pServiceMap = new QMap<QString, Service *>();
    // This record is not put into my_pServiceMap, so the lookups by name, ID or URL do not return
    // it.
    my_pCaptureService = new Service(this);
    my_pCaptureService->my_sName = QStringLiteral("Capture");
    // Null when the parent is not a MUSCDevice; both send methods then return without a request,
    // and the parsers check the pointer before each use.
    my_pDevice = qobject_cast<MUSCDevice *>(parent);

    // The watchdogs exist before any request can report back.
    my_pCaptureTimer = new QTimer(this);
    my_pCaptureTimer->setSingleShot(true);
    connect(my_pCaptureTimer, &QTimer::timeout, this, &Services2::servicesFailedSlot);
    my_pServicesTimer = new QTimer(this);
    my_pServicesTimer->setSingleShot(true);
    connect(my_pServicesTimer, &QTimer::timeout, this, &Services2::servicesFailedSlot);

    sendServicesRequest();
    sendCaptureRequest();
    my_pCaptureTimer->start(kWatchdogMs);
    my_pServicesTimer->start(kWatchdogMs);
    // Stays -1 until parseServicesXML meets a services element with a numeric sid.
    my_nSid = -1;
}

Services2::~Services2()
{
    // Requests still running are ours to end; the records go with us as children.
    if (my_aServicesLive)
        cutLoose(my_aServicesLive);
    if (my_aCaptureLive)
        cutLoose(my_aCaptureLive);
    delete my_pServiceMap;
}

// Turns true in whichever finish slot completes the pair, just before the finished signal goes
// out, so a receiver of that signal already sees true.
bool Services2::isParsed() const
{
    return my_bParsed;
}

void Services2::cutLoose(QNetworkReply *pReply)
{
    AbstractQuiloDevice::releaseReply(pReply, this);
}

// ---------------------------------------------------------------- requests

void Services2::sendServicesRequest()
{
    // Nothing is sent for a device that is upgrading, offline or not authenticated. The check
    // comes before the old reply is released, so a refused call leaves the current request
    // untouched.
    if (!my_pDevice || my_pDevice->my_bUpgrading || my_pDevice->my_bOffline || !my_pDevice->isAuthenticated())
        return;
    // At most one /Services request is live: an older one is let go before its successor takes
    // over the pointers.
    if (my_aServicesLive)
        cutLoose(my_aServicesLive);
    QNetworkReply *pReply = my_pDevice->sendNetworkRequest(QStringLiteral("/Services"), QUrlQuery(), 11000);
    // The two pointers answer different questions. my_pServicesReply is only tested for null, to
    // tell whether the request is outstanding, while my_aServicesLive identifies the reply and is
    // the one to read through.
    my_pServicesReply = pReply;
    my_aServicesLive = pReply;
    AbstractQuiloDevice::limitReplySize(pReply, kMaxServicesBytes);
    connect(pReply, &QNetworkReply::errorOccurred, this, &Services2::networkRequestErrorSlot);
    connect(pReply, &QNetworkReply::finished, this, &Services2::finishedServicesSlot);
    // The finish slot above is connected directly and reads the body during the signal itself; the
    // deletion waits for the event loop, so the data is still there when the slot needs it.
    connect(pReply, &QNetworkReply::finished, pReply, &QObject::deleteLater);
}

void Services2::sendCaptureRequest()
{
    // The same conditions as for /Services, tested separately because each request is retried on
    // its own.
    if (!my_pDevice || my_pDevice->my_bUpgrading || my_pDevice->my_bOffline || !my_pDevice->isAuthenticated())
        return;
    if (my_aCaptureLive)
        cutLoose(my_aCaptureLive);
    QNetworkReply *pReply = my_pDevice->sendNetworkRequest(QStringLiteral("/RadioBrowse"),
                                                           QUrlQuery(QStringLiteral("service=Capture")), 11000);
    // Set while the capture list is outstanding; finishedServicesSlot holds back the finished
    // signal as long as this is not null.
    my_pCaptureReply = pReply;
    my_aCaptureLive = pReply;
    AbstractQuiloDevice::limitReplySize(pReply, kMaxServicesBytes);
    connect(pReply, &QNetworkReply::errorOccurred, this, &Services2::networkRequestErrorSlot);
    // The slot is queued, and a loop may run deferred deletions before queued
    // calls: a deleteLater on finished could free the reply unread and leave
    // the list never complete. The slot (or the error slot) releases it.
    connect(pReply, &QNetworkReply::finished, this, &Services2::finishedCaptureQuerySlot, Qt::QueuedConnection);
}

void Services2::servicesFailedSlot()
{
}

// Serves both requests: the sender is matched against the live pointers to decide which one to
// repeat. A reply that matches neither is only released, with no retry.
void Services2::networkRequestErrorSlot(QNetworkReply::NetworkError error)
{
    QNetworkReply *pReply = qobject_cast<QNetworkReply *>(sender());
    if (!pReply)
        return;
    const bool bUpgrading = my_pDevice && my_pDevice->my_bUpgrading;
    // Told apart by the live pointers: a raw member may still hold the address
    // of a reply already freed, which a new reply can reuse.
    if (pReply == my_aServicesLive) {
        // During an upgrade the send method would return without sending, so no retry is scheduled
        // and the watchdog starts over with its full 60 seconds. Otherwise only this request is
        // repeated, after 500 ms; the other one carries on undisturbed.
        if (bUpgrading)
            my_pServicesTimer->start(kWatchdogMs);
        else
            QTimer::singleShot(kRetryMs, this, &Services2::sendServicesRequest);
        qDebug().noquote() << QStringLiteral("services error, retry") + pReply->request().url().toString()
                        + AbstractQuiloDevice::networkErrorName(error);
    } else if (pReply == my_aCaptureLive) {
        if (bUpgrading)
            my_pCaptureTimer->start(kWatchdogMs);
        else
            QTimer::singleShot(kRetryMs, this, &Services2::sendCaptureRequest);
        qDebug().noquote() << QStringLiteral("capture error, retry") + pReply->request().url().toString()
                        + AbstractQuiloDevice::networkErrorName(error);
    }
    // The member keeps pointing at the reply so the request still counts as
    // outstanding until its retry replaces it; the reply itself is let go.
    if (pReply == my_aServicesLive)
        my_aServicesLive.clear();
    if (pReply == my_aCaptureLive)
        my_aCaptureLive.clear();
    cutLoose(pReply);
}

// Handles the /Services reply: the body is turned into text, parsed into the map, and then the
// state of the capture request decides whether the list is complete.
void Services2::finishedServicesSlot()
{
    QNetworkReply *pReply = qobject_cast<QNetworkReply *>(sender());
    if (!pReply)
        return;
    // A reply that has since been replaced must not touch the list or the pointers of its
    // successor, so it is only deleted.
    if (pReply != my_aServicesLive) {
        pReply->deleteLater();
        return;
    }
    if (my_bParsing) {
        qDebug().noquote() << QStringLiteral("already parsing???");
        return;
    }
    if (pReply->error() != QNetworkReply::NoError) {
        qDebug().noquote() << QStringLiteral("http /Services query error");
    } else {
        my_sServicesXML = AbstractQuiloDevice::replyBodyText(pReply->readAll());
        // Raised around the parse so that a second finish arriving meanwhile is turned away by the
        // check above instead of filling the same map.
        my_bParsing = true;
        parseServicesXML(my_sServicesXML);
        my_bParsing = false;
        // Tested after parsing, so the records are in the map before anyone is told. If the
        // capture request is still outstanding, nothing is emitted here and
        // finishedCaptureQuerySlot does it later, once it finds my_pServicesReply null.
        if (!my_pCaptureReply) {
            my_bParsed = true;
            emit ServicesDataModelFinishedChanged();
        }
        my_pServicesTimer->stop();
    }
    cutLoose(pReply);
    my_aServicesLive.clear();
    // Cleared last: from here on the capture slot regards the /Services half as done.
    my_pServicesReply = nullptr;
}

// The counterpart of finishedServicesSlot for the capture list. It goes by the live pointer and
// not by sender(), since the reply may be gone by the time the queued call is delivered.
void Services2::finishedCaptureQuerySlot()
{
    // Delivered queued: read the reply only while it still exists.
    QNetworkReply *pReply = my_aCaptureLive.data();
    if (!pReply || pReply->error() != QNetworkReply::NoError) {
        qDebug().noquote() << QStringLiteral("http /RadioBrowse?Service=Capture error");
    } else {
        my_sCaptureXML = AbstractQuiloDevice::replyBodyText(pReply->readAll());
        parseCaptureQueryXML(my_sCaptureXML);
        // Mirrors the test in finishedServicesSlot, so with /Services done first the signal is
        // emitted here, and with capture done first it is emitted there.
        if (!my_pServicesReply) {
            my_bParsed = true;
            emit ServicesDataModelFinishedChanged();
        }
        my_pCaptureTimer->stop();
    }
    cutLoose(pReply);
    my_aCaptureLive.clear();
    my_pCaptureReply = nullptr;
}

// ---------------------------------------------------------------- readers

bool Services2::filterOutUnknownSchemaVersion(QXmlStreamReader &xml)
{
    // Only a start element carries attributes to judge. A true result means the element has been
    // consumed, and the caller must go straight on to the next token.
    if (xml.atEnd() || xml.tokenType() != QXmlStreamReader::StartElement)
        return false;
    const QXmlStreamAttributes aAttributes = xml.attributes();
    for (const QXmlStreamAttribute &aAttribute : aAttributes) {
        if (aAttribute.name() != QLatin1String("minimumSchemaVersion"))
            continue;
        bool bOk = false;
        int nVersion = aAttribute.value().toString().toInt(&bOk, 10);
        // A version that is not a number counts as 0, so the element is kept.
        if (!bOk)
            nVersion = 0;
        // With a limit of 13, an element asking for 13 is read and one asking for 14 is skipped
        // with all its children. The reader then stands on the matching end tag, which the
        // caller's next readNext passes, so the caller never handles that end tag.
        if (nVersion > kMaxSchemaVersion) {
            xml.skipCurrentElement();
            return true;
        }
    }
    return false;
}

// Reads the menu token by token. A service element opens a record, its attributes and nested
// search element fill it, and its end tag decides whether it is filed, adjusted first or dropped.
void Services2::parseServicesXML(QString sXML)
{
    QXmlStreamReader xml(sXML);
    // The record between its start and end tag. It belongs to this method until addService takes
    // it, and it is null outside a usable service element.
    Service *pCurrent = nullptr;
    QString sContext;

    while (!xml.atEnd() && !xml.hasError()) {
        const QXmlStreamReader::TokenType eToken = xml.readNext();
        if (eToken == QXmlStreamReader::StartElement) {
            if (filterOutUnknownSchemaVersion(xml))
                continue;
            const QStringRef sName = xml.name();
            if (sName == QLatin1String("service")) {
                const QXmlStreamAttributes aAttributes = xml.attributes();
                // An unclosed record is never filed: drop it now.
                delete pCurrent;
                pCurrent = nullptr;
                // Without a type no record is opened; pCurrent stays null, so the search and
                // menuGroup elements inside and the end tag are passed over.
                if (!aAttributes.hasAttribute(QStringLiteral("type")))
                    continue;
                pCurrent = new Service(this);
                // The flag on the device is what remains of the alarms entry, as a record named
                // Alarms is taken out of the list at the end of this method.
                if (aAttributes.value(QStringLiteral("type")) == QLatin1String("Alarms") && my_pDevice)
                    my_pDevice->my_bHasAlarms = true;
                for (const QXmlStreamAttribute &aAttribute : aAttributes) {
                    const QStringRef sAttr = aAttribute.name();
                    const QString sValue = aAttribute.value().toString();
                    if (sAttr == QLatin1String("name")) {
                        pCurrent->my_sName = sValue;
                    } else if (sAttr == QLatin1String("type")) {
                        pCurrent->my_sType = sValue;
                    } else if (sAttr == QLatin1String("inputType")) {
                        pCurrent->my_sInputType = sValue;
                    } else if (sAttr == QLatin1String("displayname")) {
                        pCurrent->my_sDisplayName = sValue;
                    } else if (sAttr == QLatin1String("icon")) {
                        pCurrent->my_sIcon = sValue;
                    } else if (sAttr == QLatin1String("url")) {
                        pCurrent->my_sUrl = sValue;
                        // Attributes are applied in document order, so this test sees a name only
                        // if it stood before url, and the suffix is added to the icon text read so
                        // far.
                        if (pCurrent->my_sName == QLatin1String("HRA"))
                            pCurrent->my_sIcon += QStringLiteral("?style=Sorvane");
                    }
                }
            } else if (sName == QLatin1String("services")) {
                bool bOk = false;
                const int nSid = xml.attributes().value(QStringLiteral("sid")).toString().toInt(&bOk, 10);
                // A missing or non-numeric sid leaves the previous value in place.
                if (bOk)
                    my_nSid = nSid;
            } else if (sName == QLatin1String("search")) {
                if (!pCurrent)
                    continue;
                // Marks the search as given by the player, which keeps the local defaults at the
                // end tag from overwriting it.
                pCurrent->my_bSearchSet = true;
                const QXmlStreamAttributes aAttributes = xml.attributes();
                for (const QXmlStreamAttribute &aAttribute : aAttributes) {
                    if (aAttribute.name() == QLatin1String("prompt"))
                        pCurrent->my_sSearchPrompt = aAttribute.value().toString();
                    else if (aAttribute.name() == QLatin1String("parameterName"))
                        pCurrent->my_sSearchParameter = aAttribute.value().toString();
                }
            } else if (sName == QLatin1String("menuGroup")) {
                sContext = xml.attributes().value(QStringLiteral("context")).toString();
                if (pCurrent && sContext == QLatin1String("Playqueue")) {
                    // Moves the same reader forward, so the loop here does not see the entries of
                    // the play queue menu and resumes behind them.
                    parsePlayqueueMenu(xml, pCurrent);
                    sContext.clear();
                }
            }
        } else if (eToken == QXmlStreamReader::EndElement) {
            const QStringRef sName = xml.name();
            if (sName == QLatin1String("service") && pCurrent) {
                Service *pService = pCurrent;
                // Cleared before the record is deleted or handed over; otherwise the cleanup after
                // the loop would delete it a second time.
                pCurrent = nullptr;
                // The general Capture entry is not listed; the single inputs come from
                // parseCaptureQueryXML instead.
                if (pService->my_sName == QLatin1String("Capture")) {
                    delete pService;
                } else if (pService->my_sType == QLatin1String("AudioInputs")) {
                    // Only the image of this entry is asked for; the record itself does not enter
                    // the map.
                    if (my_pDevice)
                        my_pDevice->getServiceImage(pService);
                    delete pService;
                } else {
                    const bool bLocalMusic = pService->my_sName == QLatin1String("LocalMusic");
                    const bool bUSB = pService->my_sDisplayName == QLatin1String("USB");
                    const bool bCD = pService->my_sName == QLatin1String("cdrom");
                    // USB is recognised by its display name, the other two by their internal name.
                    // USB and the CD drive get a built-in icon whatever the player sent, while the
                    // music library gets one only if it has none.
                    if (bLocalMusic || bUSB || bCD) {
                        if (bUSB)
                            pService->my_sIcon = QStringLiteral(":/images-vorn-ui/USB.png");
                        else if (bCD)
                            pService->my_sIcon = QStringLiteral(":/images-vorn-ui/cdserviceicon.png");
                        else if (pService->my_sIcon.isEmpty())
                            pService->my_sIcon = QStringLiteral(":/images-vorn-ui/LocalLibrary.png");
                        // These sources get a default search with the parameter expr unless a
                        // search element was read for them.
                        if (!pService->my_bSearchSet) {
                            pService->my_sSearchPrompt = QStringLiteral("Search...");
                            pService->my_sSearchParameter = QStringLiteral("expr");
                            pService->my_bSearchSet = true;
                        }
                    }
                    if (pService->my_sName == QLatin1String("LocalMedia"))
                        pService->my_sIcon = QStringLiteral("");
                    addService(pService);
                }
            } else if (sName == QLatin1String("menuGroup")) {
                sContext.clear();
            }
        }
    }
    // Still set only if the text ended or broke off inside a service element; such a half-read
    // record is discarded, while those filed earlier stay.
    delete pCurrent;

    // take removes the entry and returns null if there was none. The record must be deleted here
    // because the map does not own it.
    if (Service *pAlarms = my_pServiceMap->take(QStringLiteral("Alarms")))
        delete pAlarms;
}

// Steps over the play queue menu without storing anything; its effect is the new position of the
// reader.
void Services2::parsePlayqueueMenu(QXmlStreamReader &xml, Service *pService)
{
    Q_UNUSED(pService)
    int nDepth = 0;
    // The reader already stands on the opening menuGroup, so the first pass examines that token
    // without reading on, which brings nDepth to 1.
    bool bFirst = true;
    for (;;) {
        if (!bFirst)
            xml.readNext();
        bFirst = false;
        if (xml.atEnd() || xml.hasError())
            return;
        if (xml.isStartElement()) {
            // A skipped element is swallowed together with its end tag, so neither is counted and
            // nDepth stays balanced.
            if (!filterOutUnknownSchemaVersion(xml) && xml.name() == QLatin1String("menuGroup"))
                ++nDepth;
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("menuGroup")) {
                // A closing menuGroup at depth 0 belongs to a group opened before this call. The
                // group the call started on only takes nDepth from 1 to 0, and reading goes on
                // until such an outer end tag or a closing menu.
                if (nDepth <= 0)
                    return;
                --nDepth;
            } else if (xml.name() == QLatin1String("menu")) {
                return;
            }
        }
    }
}

// Makes one record from each item element, at whatever depth it stands, with its attributes copied
// over before it is filed.
void Services2::parseCaptureQueryXML(QString sXML)
{
    QXmlStreamReader xml(sXML);
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("item"))
            continue;
        Service *pItem = new Service(this);
        const QXmlStreamAttributes aAttributes = xml.attributes();
        for (const QXmlStreamAttribute &aAttribute : aAttributes) {
            const QStringRef sAttr = aAttribute.name();
            const QString sValue = aAttribute.value().toString();
            if (sAttr == QLatin1String("URL")) {
                pItem->my_sURL = sValue;
                // The marker is 10 characters long and the rest of the text is the ID: in
                // "abc?dynamic%3A42" it is found at 4, and mid(14) gives "42". A marker at the
                // very start does not count.
                const int nIndex = sValue.indexOf(QLatin1String("dynamic%3A"));
                if (nIndex > 0)
                    pItem->my_sDynamicID = sValue.mid(nIndex + 10);
            } else if (sAttr == QLatin1String("image")) {
                pItem->my_sIcon = sValue;
            } else if (sAttr == QLatin1String("text")) {
                pItem->my_sDisplayName = sValue;
            } else if (sAttr == QLatin1String("type")) {
                pItem->my_sType = sValue;
            } else if (sAttr == QLatin1String("inputType")) {
                pItem->my_sInputType = sValue;
            } else if (sAttr == QLatin1String("serviceType")) {
                pItem->my_sServiceType = sValue;
            } else if (sAttr == QLatin1String("id")) {
                // The id serves as map key and as input ID. Only the key may be altered below;
                // my_sID keeps the exact text that getActiveService compares with the device's
                // input ID.
                pItem->my_sName = sValue;
                pItem->my_sID = sValue;
            }
        }
        if (pItem->my_sServiceType == QLatin1String("CloudService")) {
            // Spaces are removed so that the key can match the name used by /Services: an id "My
            // Cloud" is looked up as "MyCloud".
            pItem->my_sName.remove(QLatin1Char(' '));
            // If /Services has already filed this name, addService will drop the new item as a
            // duplicate, so its URL is saved into the listed record first.
            if (Service *pListed = my_pServiceMap->value(pItem->my_sName))
                pListed->my_sURL = pItem->my_sURL;
        }
        // The item may be deleted inside this call and must not be used afterwards.
        addService(pItem);
    }
}

// ---------------------------------------------------------------- the list

void Services2::addService(Service *pService)
{
    // Takes ownership of the record; null is ignored.
    if (!pService)
        return;
    // The record filed first stays and the newcomer is deleted, so callers must not rely on their
    // pointer after the call.
    if (my_pServiceMap->contains(pService->my_sName)) {
        delete pService;
        return;
    }
    // The name is the key and must not change once filed, because removeService finds the entry by
    // it.
    my_pServiceMap->insert(pService->my_sName, pService);
    // Runs only for records that were kept and have an icon, so duplicates cause no image request.
    if (!pService->my_sIcon.isEmpty() && my_pDevice)
        my_pDevice->getServiceImage(pService);
}

// Expects a record that is in the map: the entry is removed by name, then the record is deleted,
// which leaves other pointers to it dangling.
void Services2::removeService(Service *pService)
{
    if (!pService)
        return;
    my_pServiceMap->remove(pService->my_sName);
    delete pService;
}

// Matches the exact name, including case; an unknown name gives null, since value does not insert
// anything.
Service *Services2::getServiceFromName(QString sName)
{
    return my_pServiceMap->value(sName);
}

// The map is keyed by name, so this walks through it in name order; if several records share the
// ID, the one with the lowest name is returned, and null if none matches.
Service *Services2::getServiceFromDynamicID(QString sDynamicID)
{
    for (auto it = my_pServiceMap->cbegin(); it != my_pServiceMap->cend(); ++it) {
        if (it.value()->my_sDynamicID == sDynamicID)
            return it.value();
    }
    return nullptr;
}

Service *Services2::getServiceFromStreamURL(QString sStreamURL)
{
    // Both sides are compared as parsed URLs and not as text, so differences such as letter case
    // in the scheme do not prevent a match.
    const QUrl aWanted(sStreamURL, QUrl::TolerantMode);
    for (auto it = my_pServiceMap->cbegin(); it != my_pServiceMap->cend(); ++it) {
        if (QUrl(it.value()->my_sURL, QUrl::TolerantMode) == aWanted)
            return it.value();
    }
    return nullptr;
}

// Finds the record for what the player reports as its current service; null without a device or a
// player status.
Service *Services2::getActiveService()
{
    if (!my_pDevice || !my_pDevice->my_pPlayerStatus)
        return nullptr;
    const QString sService = my_pDevice->my_pPlayerStatus->my_sService;
    // The status names every input just Capture, so the input ID tells which one is playing. An ID
    // that matches no record gives null and does not fall back to the name; the lookup by name is
    // used for Capture only while no input ID is known.
    if (sService == QLatin1String("Capture") && !my_pDevice->my_sInputID.isEmpty()) {
        for (auto it = my_pServiceMap->cbegin(); it != my_pServiceMap->cend(); ++it) {
            if (it.value()->my_sID == my_pDevice->my_sInputID)
                return it.value();
        }
        return nullptr;
    }
    return getServiceFromName(sService);
}

void Services2::addPlaylistService()
{
}
