#ifndef SCREENSHOT_H
#define SCREENSHOT_H

#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWidget>

// A picture of the widget as it stands, left in the build's screenshot folder
// (QUILO_BINARY_DIR is the calling test's) for a person to look at.
inline bool saveScreenshot(QWidget *pWidget, const QString &sName)
{
    const QString sDir = QStringLiteral(QUILO_BINARY_DIR "/artifacts/screenshots");
    return QDir().mkpath(sDir) && pWidget->grab().save(sDir + QLatin1Char('/') + sName);
}

#endif // SCREENSHOT_H
