#include "setup/UploadCountdown.h"

#include <QNetworkAccessManager>
#include <QTimer>

UploadCountdown::UploadCountdown(QObject *parent)
    : QObject(parent), my_nSent(0), my_nFinished(0), my_nTimeoutMs(0), my_bSendingDone(false), my_bEnded(false)
{
}

UploadCountdown::~UploadCountdown() = default;

void UploadCountdown::setRequestTimeout(int nMs)
{
    my_nTimeoutMs = nMs;
}

int UploadCountdown::requestTimeout() const
{
    return my_nTimeoutMs;
}

void UploadCountdown::start()
{
    // The last upload's replies stay connected: they are still released when
    // they finish, but no longer counted.
    my_lPending.clear();
    my_aNames.clear();
    my_lTimedOut.clear();
    my_lFailures.clear();
    my_nSent = 0;
    my_nFinished = 0;
    my_bSendingDone = false;
    my_bEnded = false;
}

void UploadCountdown::track(QNetworkReply *pReply, const QString &sName)
{
    if (!pReply)
        return;
    my_lPending.append(pReply);
    my_aNames.insert(pReply, sName);
    ++my_nSent;
    connect(pReply, &QNetworkReply::finished, this, &UploadCountdown::replyFinishedSlot);
    // A reply that dies unfinished (its device gone) must not stall the
    // count-down. By then only its QObject part is left: compare the
    // address, never cast.
    connect(pReply, &QObject::destroyed, this, [this, pReply]() { replyGone(pReply); });
    if (my_nTimeoutMs > 0) {
        // Dies with the reply; its connection dies with either.
        auto *pTimer = new QTimer(pReply);
        pTimer->setSingleShot(true);
        connect(pTimer, &QTimer::timeout, this, [this, pReply]() { requestTimedOut(pReply); });
        pTimer->start(my_nTimeoutMs);
    }
}

void UploadCountdown::addFailure(const QString &sName, const QString &sError)
{
    Failure aFailure;
    aFailure.sName = sName;
    aFailure.sError = sError;
    aFailure.nError = -1;
    my_lFailures.append(aFailure);
}

void UploadCountdown::sendingDone()
{
    my_bSendingDone = true;
    if (my_lPending.isEmpty() && !my_bEnded) {
        my_bEnded = true;
        emit finished();
    }
}

void UploadCountdown::abortAll()
{
    // An abort finishes its reply at once, which takes it off the list.
    const QList<QNetworkReply *> lReplies = my_lPending;
    for (QNetworkReply *pReply : lReplies) {
        if (my_lPending.contains(pReply))
            pReply->abort();
    }
}

bool UploadCountdown::isRunning() const
{
    return !my_lPending.isEmpty();
}

int UploadCountdown::sentCount() const
{
    return my_nSent;
}

int UploadCountdown::finishedCount() const
{
    return my_nFinished;
}

QList<QNetworkReply *> UploadCountdown::pendingReplies() const
{
    return my_lPending;
}

QList<UploadCountdown::Failure> UploadCountdown::failures() const
{
    return my_lFailures;
}

void UploadCountdown::replyFinishedSlot()
{
    auto *pReply = qobject_cast<QNetworkReply *>(sender());
    if (!pReply)
        return;
    pReply->deleteLater();
    const bool bTimedOut = my_lTimedOut.removeAll(pReply) > 0;
    // Not of the running upload (or already counted): nothing to count.
    if (my_lPending.removeAll(pReply) == 0)
        return;
    const QString sName = my_aNames.take(pReply);
    const int nStatus = pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Nothing there to remove is what a removal wants.
    const bool bNothingToRemove = !bTimedOut && pReply->operation() == QNetworkAccessManager::DeleteOperation
            && nStatus == 404;
    const bool bFailed = !bNothingToRemove
            && (bTimedOut || pReply->error() != QNetworkReply::NoError || nStatus >= 400);
    if (bFailed) {
        Failure aFailure;
        aFailure.sName = sName;
        if (bTimedOut) {
            aFailure.nError = QNetworkReply::TimeoutError;
            aFailure.sError = QStringLiteral("no answer in time");
        } else if (pReply->error() != QNetworkReply::NoError) {
            aFailure.nError = pReply->error();
            aFailure.sError = pReply->errorString();
        } else {
            aFailure.nError = QNetworkReply::UnknownServerError;
            aFailure.sError = QStringLiteral("HTTP status ") + QString::number(nStatus);
        }
        my_lFailures.append(aFailure);
    }
    emit requestFinished(pReply, bFailed);
    countOne();
}

void UploadCountdown::replyGone(QNetworkReply *pReply)
{
    // Only the address is used: the object is no reply any more.
    my_lTimedOut.removeAll(pReply);
    if (my_lPending.removeAll(pReply) == 0)
        return;
    Failure aFailure;
    aFailure.sName = my_aNames.take(pReply);
    aFailure.nError = QNetworkReply::OperationCanceledError;
    aFailure.sError = QStringLiteral("upload request vanished");
    my_lFailures.append(aFailure);
    countOne();
}

void UploadCountdown::requestTimedOut(QNetworkReply *pReply)
{
    if (pReply->isFinished())
        return;
    // A reply of an earlier upload is let go of the same way, uncounted.
    if (my_lPending.contains(pReply))
        my_lTimedOut.append(pReply);
    pReply->abort();
}

void UploadCountdown::countOne()
{
    ++my_nFinished;
    if (my_bSendingDone && my_lPending.isEmpty() && !my_bEnded) {
        my_bEnded = true;
        emit finished();
    }
}
