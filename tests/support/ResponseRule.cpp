/*
 * Tests a logged request against a scripted rule and builds rules from a path with an optional
 * query, comparing query items in decoded form.
 */
#include "ResponseRule.h"

#include <QUrl>

bool ResponseRule::matches(const LoggedRequest &request) const
{
    if (!RequestLog::matches(request, path, method))
        return false;
    if (port != 0 && request.port != port)
        return false;
    // Extra items in the request do no harm: a rule with a=1 still matches "?a=1&b=2".
    for (const auto &item : query) {
        if (!request.hasQueryItem(item.first) || request.queryValue(item.first) != item.second)
            return false;
    }
    return true;
}

ResponseRule ResponseRule::forPath(const QString &pathAndQuery, const QString &method)
{
    ResponseRule rule;
    rule.method = method;
    const int q = pathAndQuery.indexOf(QLatin1Char('?'));
    if (q < 0) {
        rule.path = pathAndQuery;
        return rule;
    }
    rule.path = pathAndQuery.left(q);
    const QUrlQuery query(pathAndQuery.mid(q + 1));
    rule.query = query.queryItems(QUrl::FullyDecoded);
    return rule;
}
