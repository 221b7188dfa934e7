#ifndef RESPONSERULE_H
#define RESPONSERULE_H

#include "RequestLog.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// A scripted answer that overrides what a simulated device would say.
// The newest matching rule wins. Unset fields keep the device's own answer,
// so a rule can only delay, only change the status, or replace everything.
struct ResponseRule
{
    enum Action {
        Answer, // answer (after delayMs) with the fields below
        Hold, // keep the request open; never answered unless released
        Close, // close the connection without answering
        Reset // abort the connection (RST) without answering
    };

    QString method; // empty: any method
    QString path; // exact decoded path; empty: any path
    QList<QPair<QString, QString>> query; // items that must be present with these values
    quint16 port = 0; // 0: any port of the device
    Action action = Answer;
    int status = 0; // 0: the device's own status
    std::optional<QByteArray> body; // unset: the device's own body
    QByteArray contentType; // empty: the device's own
    QList<QPair<QByteArray, QByteArray>> headers; // extra response headers
    int delayMs = 0;
    int times = -1; // answers left before the rule retires; -1: forever

    bool matches(const LoggedRequest &request) const;

    // Splits "/path?a=1&b=2" into path and query items.
    static ResponseRule forPath(const QString &pathAndQuery, const QString &method = QString());
};

#endif // RESPONSERULE_H
