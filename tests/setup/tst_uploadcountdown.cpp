// One upload's count-down against a simulated keypad: every way a request
// can end is counted once, as a failure where it failed, and the upload
// always ends.

#include "DeviceFarm.h"
#include "setup/UploadCountdown.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

class tst_UploadCountdown : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void everyOutcomeCounted();
    void nothingPendingEndsAtOnce();
    void vanishedAndAbortedRequestsFail();
    void earlierUploadNotCounted();
    void deleteOfNothingIsDone();

private:
    QNetworkReply *post(const QString &sType);
    static QStringList names(const QList<UploadCountdown::Failure> &lFailures);

    DeviceFarm *my_pFarm = nullptr;
    SimulatedKeypad *my_pKeypad = nullptr;
    QNetworkAccessManager *my_pManager = nullptr;
};

void tst_UploadCountdown::init()
{
    my_pFarm = new DeviceFarm(nullptr, false);
    my_pKeypad = my_pFarm->addKeypad(QHostAddress(QStringLiteral("127.0.0.2")), QStringLiteral("Front Door"));
    QVERIFY(my_pKeypad);
    my_pKeypad->failPath(QStringLiteral("/ci_conf?type=broken"), 500);
    my_pKeypad->holdPath(QStringLiteral("/ci_conf?type=held"));
    my_pManager = new QNetworkAccessManager();
}

void tst_UploadCountdown::cleanup()
{
    delete my_pManager;
    delete my_pFarm;
}

QNetworkReply *tst_UploadCountdown::post(const QString &sType)
{
    QNetworkRequest aRequest(QUrl(my_pKeypad->baseUrl() + QStringLiteral("/ci_conf?type=") + sType));
    aRequest.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/xml"));
    return my_pManager->post(aRequest, QByteArray("<devices/>"));
}

QStringList tst_UploadCountdown::names(const QList<UploadCountdown::Failure> &lFailures)
{
    QStringList lNames;
    for (const UploadCountdown::Failure &aFailure : lFailures)
        lNames.append(aFailure.sName);
    return lNames;
}

void tst_UploadCountdown::everyOutcomeCounted()
{
    UploadCountdown aCountdown;
    aCountdown.setRequestTimeout(300);
    QSignalSpy aEnded(&aCountdown, &UploadCountdown::finished);
    QSignalSpy aEach(&aCountdown, &UploadCountdown::requestFinished);

    aCountdown.start();
    aCountdown.track(post(QStringLiteral("kd300")), QStringLiteral("good"));
    aCountdown.addFailure(QStringLiteral("unsent"), QStringLiteral("could not post"));
    aCountdown.track(post(QStringLiteral("broken")), QStringLiteral("broken"));
    aCountdown.track(post(QStringLiteral("held")), QStringLiteral("held"));
    QCOMPARE(aCountdown.sentCount(), 3);
    QVERIFY(aCountdown.isRunning());
    aCountdown.sendingDone();

    QVERIFY(aEnded.wait(10000));
    QCOMPARE(aEnded.count(), 1);
    QCOMPARE(aEach.count(), 3);
    QCOMPARE(aCountdown.finishedCount(), 3);
    QVERIFY(!aCountdown.isRunning());
    const QList<UploadCountdown::Failure> lFailures = aCountdown.failures();
    QCOMPARE(names(lFailures), (QStringList {QStringLiteral("unsent"), QStringLiteral("broken"), QStringLiteral("held")}));
    QCOMPARE(lFailures.at(0).nError, -1);
    QCOMPARE(lFailures.at(0).sError, QStringLiteral("could not post"));
    QCOMPARE(lFailures.at(1).nError, int(QNetworkReply::InternalServerError));
    QCOMPARE(lFailures.at(2).nError, int(QNetworkReply::TimeoutError));
    QVERIFY(!lFailures.at(2).sError.isEmpty());
    QCOMPARE(my_pKeypad->ciConf(QStringLiteral("kd300")), QByteArray("<devices/>"));
}

void tst_UploadCountdown::nothingPendingEndsAtOnce()
{
    UploadCountdown aCountdown;
    QSignalSpy aEnded(&aCountdown, &UploadCountdown::finished);
    aCountdown.start();
    aCountdown.sendingDone();
    QCOMPARE(aEnded.count(), 1);
    QVERIFY(aCountdown.failures().isEmpty());

    aCountdown.start();
    aCountdown.addFailure(QString(), QStringLiteral("Cannot close the XML file after write!"));
    aCountdown.sendingDone();
    QCOMPARE(aEnded.count(), 2);
    QCOMPARE(aCountdown.failures().size(), 1);
    QCOMPARE(aCountdown.sentCount(), 0);
}

void tst_UploadCountdown::vanishedAndAbortedRequestsFail()
{
    UploadCountdown aCountdown;
    QSignalSpy aEnded(&aCountdown, &UploadCountdown::finished);
    aCountdown.start();
    QNetworkReply *pGone = post(QStringLiteral("held"));
    aCountdown.track(pGone, QStringLiteral("gone"));
    aCountdown.track(post(QStringLiteral("held")), QStringLiteral("aborted"));
    aCountdown.sendingDone();
    QVERIFY(my_pKeypad->waitForHeld(QStringLiteral("/ci_conf"), 2));

    // Its device (and so its manager) gone: the reply dies unfinished.
    delete pGone;
    QCOMPARE(aEnded.count(), 0);
    aCountdown.abortAll();
    QCOMPARE(aEnded.count(), 1);
    const QList<UploadCountdown::Failure> lFailures = aCountdown.failures();
    QCOMPARE(names(lFailures), (QStringList {QStringLiteral("gone"), QStringLiteral("aborted")}));
    QCOMPARE(lFailures.at(0).nError, int(QNetworkReply::OperationCanceledError));
    QCOMPARE(lFailures.at(1).nError, int(QNetworkReply::OperationCanceledError));
}

void tst_UploadCountdown::earlierUploadNotCounted()
{
    UploadCountdown aCountdown;
    QSignalSpy aEnded(&aCountdown, &UploadCountdown::finished);
    aCountdown.start();
    QPointer<QNetworkReply> pOld = post(QStringLiteral("held"));
    aCountdown.track(pOld, QStringLiteral("old"));
    aCountdown.sendingDone();
    QVERIFY(my_pKeypad->waitForHeld(QStringLiteral("/ci_conf")));

    // The next upload starts while the first one's reply is still out.
    aCountdown.start();
    QNetworkReply *pNew = post(QStringLiteral("kd300"));
    aCountdown.track(pNew, QStringLiteral("new"));
    aCountdown.sendingDone();
    QVERIFY(aEnded.wait(5000));
    QCOMPARE(aEnded.count(), 1);

    // The old reply, answered late, ends nothing and is still released.
    my_pKeypad->releaseHeld(QStringLiteral("/ci_conf"));
    QTRY_VERIFY(pOld.isNull());
    QCOMPARE(aEnded.count(), 1);
    QCOMPARE(aCountdown.finishedCount(), 1);
    QVERIFY(aCountdown.failures().isEmpty());
}

void tst_UploadCountdown::deleteOfNothingIsDone()
{
    UploadCountdown aCountdown;
    QSignalSpy aEnded(&aCountdown, &UploadCountdown::finished);
    my_pKeypad->failPath(QStringLiteral("/ci_conf?type=absent"), 404);
    const QUrl aUrl(my_pKeypad->baseUrl() + QStringLiteral("/ci_conf?type=absent"));
    aCountdown.start();
    aCountdown.track(my_pManager->deleteResource(QNetworkRequest(aUrl)), QStringLiteral("removed"));
    QNetworkRequest aPost(aUrl);
    aPost.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/xml"));
    aCountdown.track(my_pManager->post(aPost, QByteArray("<devices/>")), QStringLiteral("stored"));
    aCountdown.sendingDone();
    QVERIFY(aEnded.wait(5000));
    // Nothing there to remove is a removal done; nowhere to store is no store.
    QCOMPARE(names(aCountdown.failures()), QStringList {QStringLiteral("stored")});
    QCOMPARE(aCountdown.failures().first().nError, int(QNetworkReply::ContentNotFoundError));
}

QTEST_GUILESS_MAIN(tst_UploadCountdown)
#include "tst_uploadcountdown.moc"
