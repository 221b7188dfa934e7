/*
 * Copies a text one UTF-16 unit at a time, leaving out what XML forbids.
 */
#include "devices/XmlText.h"

QString utils_xmlSafe(const QString &sText)
{
    QString sOut;
    sOut.reserve(sText.size());
    for (int i = 0; i < sText.size(); ++i) {
        const QChar c = sText.at(i);
        const ushort u = c.unicode();
        if ((u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) || u == 0xFFFE || u == 0xFFFF)
            continue;
        if (c.isHighSurrogate()) {
            if (i + 1 < sText.size() && sText.at(i + 1).isLowSurrogate()) {
                sOut.append(c);
                // Moving i on takes the low half along with its high half, so the check below
                // meets only lone ones.
                sOut.append(sText.at(++i));
            }
            continue;
        }
        if (c.isLowSurrogate())
            continue;
        sOut.append(c);
    }
    return sOut;
}
