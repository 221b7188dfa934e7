#ifndef TST_MUSCDEVICE_FIXTURE_H
#define TST_MUSCDEVICE_FIXTURE_H

// A player device pointed at one simulated player on loopback, set up the
// way discovery sets it up, and a capture of the debug texts it writes.

#include "MUSCDevice.h"
#include "PlayerStatus.h"
#include "SimulatedPlayer.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QStringList>
#include <QtTest>

class MessageCapture
{
public:
    MessageCapture()
    {
        s_pSelf = this;
        my_aClock.start();
        my_pPrevious = qInstallMessageHandler(&MessageCapture::handler);
    }
    ~MessageCapture()
    {
        qInstallMessageHandler(my_pPrevious);
        s_pSelf = nullptr;
    }
    int count(const QString& sText) const { return my_aLines.count(sText); }
    int countStartingWith(const QString& sPrefix) const
    {
        int n = 0;
        for (const QString& s : my_aLines)
            n += s.startsWith(sPrefix) ? 1 : 0;
        return n;
    }
    // Milliseconds since the capture began, of each line with the prefix.
    QList<qint64> times(const QString& sPrefix) const
    {
        QList<qint64> aTimes;
        for (int i = 0; i < my_aLines.size(); ++i) {
            if (my_aLines.at(i).startsWith(sPrefix))
                aTimes.append(my_aTimes.at(i));
        }
        return aTimes;
    }

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& sText)
    {
        if (!s_pSelf)
            return;
        s_pSelf->my_aLines.append(sText);
        s_pSelf->my_aTimes.append(s_pSelf->my_aClock.elapsed());
    }
    static inline MessageCapture* s_pSelf = nullptr;
    QStringList my_aLines;
    QList<qint64> my_aTimes;
    QElapsedTimer my_aClock;
    QtMessageHandler my_pPrevious = nullptr;
};

class PlayerRig
{
public:
    explicit PlayerRig(const QString& sAddress = QStringLiteral("127.0.0.2"))
    {
        sim = new SimulatedPlayer(QHostAddress(sAddress), QStringLiteral("Den"), QString());
        bStarted = sim->start();
        device = new MUSCDevice(nullptr);
        device->my_sIPAddress = sAddress;
        device->my_nPort = 11000;
        device->my_sPort = QStringLiteral("11000");
        device->my_sMAC = sim->mac().replace(QLatin1Char(':'), QLatin1Char('_'));
        device->my_nDeviceClass = 1;
        device->my_aAnnounceMap.insert(QStringLiteral("name"), QStringLiteral("Den"));
    }
    ~PlayerRig()
    {
        device->abortNetworkConnections();
        delete device;
        delete sim;
    }

    RequestLog* log() const { return sim->requestLog(); }
    QList<LoggedRequest> requests(const QString& sPath) const { return log()->requests(sPath); }

    // Milliseconds between the requests of a path with the given indexes.
    qint64 gap(const QString& sPath, int nFrom, int nTo) const
    {
        const QList<LoggedRequest> aList = requests(sPath);
        return aList.at(nTo).monotonicMs - aList.at(nFrom).monotonicMs;
    }

    SimulatedPlayer* sim = nullptr;
    MUSCDevice* device = nullptr;
    bool bStarted = false;
};

#endif // TST_MUSCDEVICE_FIXTURE_H
