#ifndef SETTINGITEM_H
#define SETTINGITEM_H

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

class MUSCDevice;
class Variable;

// One adjustable setting of a player, as its "/Settings" document describes
// it: every attribute of the setting element, the bounds or choices of its
// value, and the road back to the player as a form post.
class SettingItem : public QObject
{
    Q_OBJECT

public:
    explicit SettingItem(QObject *parent);
    ~SettingItem() override;

    virtual QString value() const;

    QString id() const;
    QString name() const;
    QString displayName() const;
    QString typeClass() const;

    QString getAttribute(QString sName) const;
    void setAttribute(QString sName, QString sValue);
    QString getListItem(QString sName) const;
    void setListItem(QString sName, QString sText);

    void enableRateLimit(bool bEnable);
    void setEnabled(bool bEnabled);
    bool isEnabled() const;

    QString displayValue() const;
    int dualRangeMinValue() const;
    int dualRangeMaxValue() const;
    bool equals(SettingItem *pOther) const;
    void copyFrom(SettingItem *pOther);

    // A raw sensor reading as a Celsius text.
    static QString temperatureLookup(QString sReading);
    // Nearest integer, halves upward (2.5 gives 3, -2.5 gives -2); values no
    // int holds are clamped, NaN gives 0.
    static int roundHalfUp(double dValue);
    // A single-precision number; 0 when the text is none.
    static double readFloat(const QString &sText);
    // "name=value" as a form body: both percent-encoded from UTF-8, so only
    // the unreserved characters stay as they are.
    static QByteArray formBody(const QString &sName, const QString &sValue);

    int my_nMin = 0;
    int my_nMax = 0;
    double my_dMin = 0.0;
    double my_dMax = 0.0;
    double my_dStep = 1.0;
    int my_nStep = 1;
    int my_nMinRange = 0;
    QString my_sUnits = QStringLiteral("");
    QMap<QString, QString> my_aAttributes;
    QMap<QString, QString> my_aListItems;
    QTimer my_aRateLimitTimer;
    QTimer my_aMultiMasterTimer;
    QString my_sRateLimitedValue = QStringLiteral("");
    bool my_bRateLimit = false;
    bool my_bEnabled = true;
    bool my_bMultiMaster = false;
    int my_nMultiMasterState = 2;
    QString my_sMultiMasterVariable = QStringLiteral("");

signals:
    void settingIOWatchChanged(SettingItem *pSetting);
    void changed();

public slots:
    virtual void setValue(QString sValue, bool bSendToMS = true);
    virtual void setValue(int nValue);
    void setValueFromMasterChassis(Variable &var);
    void pressButton();
    void toggleBool();

private slots:
    void rateLimitTimeoutSlot();
    void multiMasterTimeoutSlot();
    void processIOWatcherSlot(QString sValue);

protected:
    // The current player, else the player that filed this setting; null
    // when there is neither.
    MUSCDevice *player() const;

private:
    void postToPlayer(const QString &sValue);
    int dualRangePart(int nPart) const;
};

#endif // SETTINGITEM_H
