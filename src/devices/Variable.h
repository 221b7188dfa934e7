#ifndef VARIABLE_H
#define VARIABLE_H

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QXmlStreamAttributes>

// One multi-master variable: a dotted name, its value, the operator of the
// line it was read from and the attributes its owner gave it. A plain value.
class Variable
{
public:
    Variable();
    explicit Variable(QString sPrefix);
    // Takes name, value, attributes and flag; never the operator.
    explicit Variable(Variable *pOther);

    QString prefix() const;
    QString value() const;
    QXmlStreamAttributes attributes() const;
    bool isNotEquals() const;
    void setNotEquals(bool bNotEquals);
    QChar getOperator() const;

    void setVariableValue(QString sValue);
    // Puts sPrefix in place of the first dotted part of the name.
    void setVariablePrefix(QString sPrefix);
    // "name=value", whatever the operator was.
    QString stringValue() const;
    QString valueWithSuffix() const;

    // One line: "name = value", or a name marked with "?", "-" or "+".
    // A leading zero byte announces a two-byte address in front.
    bool parseByteArray(const QByteArray &aLine);
    void parseAttributes(QXmlStreamAttributes aAttributes);

private:
    QString my_sValue = QStringLiteral("");
    QString my_sPrefix = QStringLiteral("");
    QChar my_cOperator;
    QXmlStreamAttributes my_aAttributes;
    bool my_bNotEquals = false;
};

#endif // VARIABLE_H
