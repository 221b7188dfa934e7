/*
 * Registers a fixed table of resource fonts with Qt and builds the application's default font.
 * Each face is tried on its own.
 */
#include "app/ApplicationFonts.h"

#include <QDebug>
#include <QFontDatabase>
#include <QLatin1String>

void loadApplicationFonts()
{
    struct FontEntry
    {
        const char *pPath;
        const char *pFailureText;
    };
    static const FontEntry fonts[] = {
            {":/fonts/unisansregular", "Error loading Uni Sans Regular"},
            {":/fonts/unisansbold", "Error loading Uni sans bold"},
            {":/fonts/unisansbook", "Error loading Uni sans book"},
            {":/fonts/Lato-Black", "Lato-Black"},
            {":/fonts/Lato-Regular", "Lato-Regular"},
            {":/fonts/Lato-Bold", "Lato-Bold"},
            {":/fonts/Lato-Light", "Lato-Light"},
            {":/fonts/Lato-Hairline", "Lato-Hairline"},
    };
    for (const FontEntry &font : fonts) {
        // addApplicationFont() returns -1 on failure; the loop then logs that entry's text and
        // goes on.
        if (QFontDatabase::addApplicationFont(QLatin1String(font.pPath)) == -1)
            qDebug().noquote() << QLatin1String(font.pFailureText);
    }
}

QFont applicationFont()
{
    // Noto Sans is not in the table above, so Qt takes it from the system or substitutes another
    // family.
    QFont font(QStringLiteral("Noto Sans"), 10, QFont::Normal, false);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}
