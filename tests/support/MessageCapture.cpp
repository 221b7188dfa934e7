/*
 * Diverts Qt's process-wide message handler to one live object, which the static handler finds
 * through s_pSelf. Each text and its elapsed time go into two lists that share an index, and the
 * queries read those lists.
 */
#include "MessageCapture.h"

MessageCapture *MessageCapture::s_pSelf = nullptr;

MessageCapture::MessageCapture(Echo eEcho)
    : my_eEcho(eEcho)
{
    // Set before the handler goes in, because handler drops any text that arrives while s_pSelf is
    // null.
    s_pSelf = this;
    my_aClock.start();
    my_pPrevious = qInstallMessageHandler(&MessageCapture::handler);
}

MessageCapture::~MessageCapture()
{
    qInstallMessageHandler(my_pPrevious);
    s_pSelf = nullptr;
}

int MessageCapture::countStartingWith(const QString &sPrefix) const
{
    int n = 0;
    for (const QString &sLine : my_aLines)
        n += sLine.startsWith(sPrefix) ? 1 : 0;
    return n;
}

QList<qint64> MessageCapture::times(const QString &sPrefix) const
{
    QList<qint64> aTimes;
    for (int i = 0; i < my_aLines.size(); ++i) {
        // The index found in one list reads the other, so both must grow and be cleared together.
        if (my_aLines.at(i).startsWith(sPrefix))
            aTimes.append(my_aTimes.at(i));
    }
    return aTimes;
}

void MessageCapture::clear()
{
    my_aLines.clear();
    my_aTimes.clear();
}

void MessageCapture::handler(QtMsgType eType, const QMessageLogContext &rContext, const QString &sText)
{
    MessageCapture *pSelf = s_pSelf;
    if (!pSelf)
        return;
    pSelf->my_aLines.append(sText);
    pSelf->my_aTimes.append(pSelf->my_aClock.elapsed());
    if (pSelf->my_eEcho == Echo::On && pSelf->my_pPrevious)
        pSelf->my_pPrevious(eType, rContext, sText);
}
