#ifndef ROWDATA_H
#define ROWDATA_H

#include <QList>
#include <QMetaType>
#include <QStringList>

class KeypadDevice;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// One keypad row of the Quilo page. The widgets belong to the table; the
// record only points at them.
struct RowData
{
    KeypadDevice *pKeypad = nullptr;
    QComboBox *pPlayerCombo = nullptr;
    QCheckBox *pKeyLockBox = nullptr;
    QVBoxLayout *pPlayersLayout = nullptr;
    QLabel *pVersionLabel = nullptr;
    QWidget *pVersionCell = nullptr;
    QPushButton *pUpgradeButton = nullptr;
    QList<QWidget *> lPlayerWidgets;
    QStringList lPlayerKeys;
    // The name the keypad was last given from this row (its announced name
    // until a rename is sent); the announced name lags behind a rename.
    QString sSentName;
};

Q_DECLARE_METATYPE(RowData *)

#endif // ROWDATA_H
