#ifndef KD300ELEMENT_H
#define KD300ELEMENT_H

#include <QByteArray>
#include <QList>
#include <QString>

// One keypad-to-player assignment as a keypad's stored document holds it.
struct KD300Element
{
    QString KD300Name;
    QString KD300ID;
    QString PlayerName;
    QString PlayerID;
    QString KeyLock;

    bool operator==(const KD300Element &other) const
    {
        return KD300Name == other.KD300Name && KD300ID == other.KD300ID
                && PlayerName == other.PlayerName && PlayerID == other.PlayerID
                && KeyLock == other.KeyLock;
    }
    bool operator!=(const KD300Element &other) const { return !(*this == other); }
};

// Reads a keypad's stored assignments document (a reply body, read up to
// its first NUL byte). Every "KD300" element directly below the root gives
// one record, missing attributes empty; a body that is not well-formed XML
// gives no records at all, and the reader's complaint in *pError.
QList<KD300Element> utils_parseKD300Document(const QByteArray &body, QString *pError = nullptr);

// The assignments document for the given records, in their order: root
// "KD300Devices", one empty "KD300" element per record. Characters XML
// cannot carry (most control characters) are left out; *pError then says so.
QByteArray utils_writeKD300Document(const QList<KD300Element> &elements, QString *pError = nullptr);

#endif // KD300ELEMENT_H
