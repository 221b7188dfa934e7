#ifndef STATUSDOCUMENT_H
#define STATUSDOCUMENT_H

#include <QString>
#include <QVector>
#include <QXmlStreamAttributes>

// One start element of a "/Status" document that the player record looks at,
// with the token that followed it when the element's value is read.
struct StatusElement
{
    QString sName;
    // The token after the start element was character data.
    bool bCharacters = false;
    // Text of the token after the start element ("" for most non-text tokens).
    QString sText;
    // Attributes, kept for "status" and "action".
    QXmlStreamAttributes aAttributes;
};

// A "/Status" document read up to its end or its first error, in document order.
struct StatusDocument
{
    QVector<StatusElement> aElements;
    bool bError = false;
    QString sError;

    bool has(const QString &sName) const;
};

// The value of "notifyurl" is only taken once the player is ready; before that
// the element is looked at like any ignored one.
StatusDocument parseStatusDocument(const QString &sXml, bool bReadNotifyUrl = true);

#endif // STATUSDOCUMENT_H
