#include "ScopedEnvironment.h"

#include <QtGlobal>

void ScopedEnvironment::set(const char *pName, const QByteArray &aValue)
{
    my_lSaved.append({QByteArray(pName), qEnvironmentVariableIsSet(pName), qgetenv(pName)});
    qputenv(pName, aValue);
}

ScopedEnvironment::~ScopedEnvironment()
{
    // Newest first, so a name set twice ends at its first saved value.
    for (int i = my_lSaved.size() - 1; i >= 0; --i) {
        const Saved &aSaved = my_lSaved.at(i);
        if (aSaved.bWasSet)
            qputenv(aSaved.aName.constData(), aSaved.aValue);
        else
            qunsetenv(aSaved.aName.constData());
    }
}
