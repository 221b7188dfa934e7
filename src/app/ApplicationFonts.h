#ifndef APPLICATIONFONTS_H
#define APPLICATIONFONTS_H

#include <QFont>

// The faces of the resource tree, registered with the application's font
// database; a face that does not load is logged and left out.
void loadApplicationFonts();

// The application-wide font set after the faces are loaded.
QFont applicationFont();

#endif // APPLICATIONFONTS_H
