#ifndef SERVICES2_H
#define SERVICES2_H

#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>

class MUSCDevice;
class QTimer;
class QXmlStreamReader;
class Service;

// The services a player offers: its "/Services" menu merged with its capture
// inputs ("/RadioBrowse?service=Capture"). Reported parsed once both answered.
// Without a player as parent it sends nothing, so the readers can be fed
// bytes directly.
class Services2 : public QObject
{
    Q_OBJECT

public:
    explicit Services2(QObject *parent);
    ~Services2() override;

    bool isParsed() const;

    // Both readers take a whole body; callable without a network.
    void parseServicesXML(QString sXML);
    void parseCaptureQueryXML(QString sXML);

    bool filterOutUnknownSchemaVersion(QXmlStreamReader &xml);
    void parsePlayqueueMenu(QXmlStreamReader &xml, Service *pService);
    void addService(Service *pService);
    void removeService(Service *pService);
    Service *getServiceFromName(QString sName);
    Service *getServiceFromDynamicID(QString sDynamicID);
    Service *getServiceFromStreamURL(QString sStreamURL);
    Service *getActiveService();
    void addPlaylistService();

    int my_nSid = -1;
    QMap<QString, Service *> *my_pServiceMap = nullptr;
    MUSCDevice *my_pDevice = nullptr;
    QTimer *my_pCaptureTimer = nullptr;
    QTimer *my_pServicesTimer = nullptr;
    // A reply cut loose by the error slot stays here (never dereferenced)
    // so the request still counts as outstanding until its retry replaces it.
    QNetworkReply *my_pServicesReply = nullptr;
    QNetworkReply *my_pCaptureReply = nullptr;
    Service *my_pCaptureService = nullptr;
    QString my_sServicesXML;
    QString my_sCaptureXML;
    bool my_bParsed = false;
    bool my_bParsing = false;

signals:
    void ServicesDataModelFinishedChanged();

private slots:
    void sendServicesRequest();
    void sendCaptureRequest();
    void servicesFailedSlot();
    void finishedServicesSlot();
    void finishedCaptureQuerySlot();
    void networkRequestErrorSlot(QNetworkReply::NetworkError error);

private:
    void cutLoose(QNetworkReply *pReply);

    // The replies we may still touch; the raw members above may outlive them.
    QPointer<QNetworkReply> my_aServicesLive;
    QPointer<QNetworkReply> my_aCaptureLive;
};

#endif // SERVICES2_H
