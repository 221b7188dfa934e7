#ifndef XMLFILEDIALOG_H
#define XMLFILEDIALOG_H

#include <QString>

class QWidget;

// The save dialog of the pages' configuration files. A name typed without a
// suffix gets ".xml", as the Windows and macOS dialogs do by themselves, so
// the file shows up in the "XML files (*.xml)" filter of the open dialog; the
// overwrite question is asked for the name that is then written.
class XmlFileDialog
{
public:
    // The chosen path, or the empty string when the dialog was cancelled.
    static QString saveFileName(QWidget *pParent, const QString &sCaption, const QString &sStart);
};

#endif // XMLFILEDIALOG_H
