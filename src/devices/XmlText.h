#ifndef XMLTEXT_H
#define XMLTEXT_H

#include <QString>

// Text from outside (a keypad's labels, a player's name, a report's values)
// without the characters an XML 1.0 document cannot carry: most control
// characters, U+FFFE, U+FFFF and a surrogate without its other half. Qt's
// writer would otherwise emit a document no reader accepts.
QString utils_xmlSafe(const QString &sText);

#endif // XMLTEXT_H
