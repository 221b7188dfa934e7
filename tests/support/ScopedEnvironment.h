#ifndef SCOPEDENVIRONMENT_H
#define SCOPEDENVIRONMENT_H

#include <QByteArray>
#include <QList>
#include <QPair>

// Environment variables changed for the life of the object: when it goes,
// each is put back as it was, or unset again where it was unset, so one
// test's private home and temporary folder never leak into the next.
class ScopedEnvironment
{
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

    void set(const char *pName, const QByteArray &aValue);

private:
    struct Saved
    {
        QByteArray aName;
        bool bWasSet;
        QByteArray aValue;
    };
    QList<Saved> my_lSaved;
};

#endif // SCOPEDENVIRONMENT_H
