/*
 * Holds one named value and converts it from and to the text of a line. parseByteArray fills name,
 * value and operator, the setters change single parts, and stringValue and valueWithSuffix build
 * the text to send or show from them.
 */
#include "devices/Variable.h"

#include <QDebug>
#include <QStringList>

Variable::Variable() = default;

Variable::Variable(QString sPrefix)
    : my_sPrefix(sPrefix)
{
}

Variable::Variable(Variable *pOther)
{
    if (!pOther)
        return;
    my_sPrefix = pOther->my_sPrefix;
    my_sValue = pOther->my_sValue;
    my_aAttributes = pOther->my_aAttributes;
    my_bNotEquals = pOther->my_bNotEquals;
}

QString Variable::prefix() const
{
    return my_sPrefix;
}

QString Variable::value() const
{
    return my_sValue;
}

QXmlStreamAttributes Variable::attributes() const
{
    return my_aAttributes;
}

bool Variable::isNotEquals() const
{
    return my_bNotEquals;
}

void Variable::setNotEquals(bool bNotEquals)
{
    my_bNotEquals = bNotEquals;
}

QChar Variable::getOperator() const
{
    return my_cOperator;
}

void Variable::setVariableValue(QString sValue)
{
    my_sValue = sValue;
}

void Variable::setVariablePrefix(QString sPrefix)
{
    // "Main.volume" with the prefix "Zone1" becomes "Zone1.volume"; a name of a single part,
    // "volume", has nothing to replace and gets the prefix put in front, with the same result.
    QStringList aParts = my_sPrefix.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (aParts.size() < 2) {
        my_sPrefix = QStringLiteral("%1.%2").arg(sPrefix, my_sPrefix);
        return;
    }
    aParts[0] = sPrefix;
    my_sPrefix = aParts.join(QLatin1Char('.'));
}

QString Variable::stringValue() const
{
    // Both texts go in with one call, so a "%2" inside the name is not taken for a placeholder.
    return QStringLiteral("%1=%2").arg(my_sPrefix, my_sValue);
}

QString Variable::valueWithSuffix() const
{
    for (const QXmlStreamAttribute &aAttribute : my_aAttributes) {
        if (aAttribute.qualifiedName() == QLatin1String("displaySuffix"))
            return my_sValue + aAttribute.value().toString();
    }
    return my_sValue;
}

bool Variable::parseByteArray(const QByteArray &aLine)
{
    QByteArray aBytes = aLine;
    if (aBytes.isEmpty() || aBytes.at(0) == '\0') {
        qDebug().noquote() << QStringLiteral("address present");
        aBytes = aBytes.mid(2);
    }
    // Whatever follows the first zero byte is padding to this parser and is cut off.
    const int nEnd = aBytes.indexOf('\0');
    const QString sText = QString::fromUtf8(nEnd < 0 ? aBytes : aBytes.left(nEnd));

    // The first "=" splits the line, so "a = b=c" gives the name "a" and the value "b=c".
    const int nAssign = sText.indexOf(QLatin1Char('='));
    if (nAssign >= 1) {
        my_sPrefix = sText.left(nAssign).trimmed();
        my_sValue = sText.mid(nAssign + 1).trimmed();
        my_cOperator = QLatin1Char('=');
        return true;
    }

    if (sText.contains(QLatin1Char('?')) || sText.contains(QLatin1Char('-')) || sText.contains(QLatin1Char('+'))) {
        QString sName = sText.trimmed();
        my_cOperator = sName.at(sName.size() - 1);
        sName.remove(QLatin1Char('?'));
        sName.remove(QLatin1Char('-'));
        sName.remove(QLatin1Char('+'));
        my_sPrefix = sName.trimmed();
        my_sValue = QStringLiteral("");
        return true;
    }
    // Name, value and operator keep what they held before.
    return false;
}

void Variable::parseAttributes(QXmlStreamAttributes aAttributes)
{
    my_aAttributes = aAttributes;
}
