#ifndef UPLOADCOUNTDOWN_H
#define UPLOADCOUNTDOWN_H

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QNetworkReply>
#include <QObject>
#include <QString>

class QTimer;

// Counts down one upload: the requests it sent, their finishes and their
// failures, and says when the last one is in. A failure is a network error
// (an HTTP status of 400 or more is one, except 404 to a DELETE: nothing was
// there to remove), a request that could not start, a reply that vanished
// unfinished (matched by its address, never cast), or one that passed its
// bounded wait. Replies of an earlier upload are not counted. Every tracked
// reply is released (deleteLater) once it finished. A request tracked from a
// requestFinished() handler still belongs to the running upload, so one
// answer can decide what is sent next.
//
// A page uses it so:
//     my_pCountdown = new UploadCountdown(this);     // once; a child of the page
//     my_pCountdown->setRequestTimeout(UploadCountdown::kRequestTimeoutMs);
//     connect(my_pCountdown, &UploadCountdown::requestFinished, this, &Page::onReply);
//     connect(my_pCountdown, &UploadCountdown::finished, this, &Page::onUploadEnd);
//     my_pCountdown->start();                        // each upload
//     for (each player) {
//         QNetworkReply *p = pPlayer->postXMLFile(...);   // or deleteFile(...)
//         if (p) my_pCountdown->track(p, pPlayer->getName());
//         else my_pCountdown->addFailure(pPlayer->getName(), sText);
//     }
//     my_pCountdown->sendingDone();                  // finished() now or later
// onReply shows progress from finishedCount() / sentCount(); onUploadEnd
// reads failures(). abortAll() cancels; the aborted requests count as failed.
class UploadCountdown : public QObject
{
    Q_OBJECT

public:
    struct Failure
    {
        QString sName; // what the page gave track() or addFailure()
        QString sError; // the error text to show
        int nError = 0; // QNetworkReply::NetworkError, or -1 for a request never sent
    };

    // The bound the uploads give each request.
    static constexpr int kRequestTimeoutMs = 30000;

    explicit UploadCountdown(QObject *parent = nullptr);
    ~UploadCountdown() override;

    // The wait each request tracked from now on gets before it counts as
    // failed; 0 (the default) waits without bound.
    void setRequestTimeout(int nMs);
    int requestTimeout() const;

    // A new upload: forgets the last one, whose replies no longer count.
    void start();
    // A request sent for this upload, under the name its failure would show.
    void track(QNetworkReply *pReply, const QString &sName);
    // A request that could not be sent.
    void addFailure(const QString &sName, const QString &sError);
    // Every request is sent: finished() follows once none is pending
    // (at once when none is).
    void sendingDone();
    // Aborts every pending request.
    void abortAll();

    // Sent and not yet counted.
    bool isRunning() const;
    int sentCount() const;
    int finishedCount() const;
    QList<QNetworkReply *> pendingReplies() const;
    QList<Failure> failures() const;

signals:
    // One tracked request ended; the reply is still readable here.
    void requestFinished(QNetworkReply *pReply, bool bFailed);
    // The upload is over; failures() says what went wrong.
    void finished();

private slots:
    void replyFinishedSlot();

private:
    void replyGone(QNetworkReply *pReply);
    void requestTimedOut(QNetworkReply *pReply);
    void countOne();

    QList<QNetworkReply *> my_lPending;
    QHash<QNetworkReply *, QString> my_aNames;
    QList<QNetworkReply *> my_lTimedOut;
    QList<Failure> my_lFailures;
    int my_nSent;
    int my_nFinished;
    int my_nTimeoutMs;
    bool my_bSendingDone;
    bool my_bEnded;
};

Q_DECLARE_METATYPE(UploadCountdown::Failure)

#endif // UPLOADCOUNTDOWN_H
