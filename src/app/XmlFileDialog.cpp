/*
 * Asks for the path of an XML file to save, in a modal dialog, and writes nothing itself.
 */
#include "app/XmlFileDialog.h"

#include <QFileDialog>
#include <QStringList>

QString XmlFileDialog::saveFileName(QWidget *pParent, const QString &sCaption, const QString &sStart)
{
    QFileDialog aDialog(pParent, sCaption, sStart, QStringLiteral("XML files (*.xml)"));
    aDialog.setAcceptMode(QFileDialog::AcceptSave);
    // Accepts a name that does not exist yet.
    aDialog.setFileMode(QFileDialog::AnyFile);
    aDialog.setDefaultSuffix(QStringLiteral("xml"));
    if (aDialog.exec() != QDialog::Accepted)
        return QString();
    // An empty list gives an empty string.
    return aDialog.selectedFiles().value(0);
}
