// Qt 5.15's JSON parser loses the earlier value of a key that appears twice
// in one object when that value is an array or an object: the parser owns
// it and nothing hands it back. Its frames carry no symbols, and a deeply
// nested answer pushes its public entry past the frames a leak report keeps,
// so no suppression line can name it in every target that reads JSON.
// Instead every call the program makes reaches Qt's parser through here,
// and only what the parser itself allocates is left out of leak checks;
// what the program builds from the document is checked as before.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <dlfcn.h>
#include <sanitizer/lsan_interface.h>

#include <cstdio>
#include <cstdlib>

QJsonDocument QJsonDocument::fromJson(const QByteArray &json, QJsonParseError *error)
{
    using FromJson = QJsonDocument (*)(const QByteArray &, QJsonParseError *);
    static const FromJson qtFromJson = reinterpret_cast<FromJson>(
            dlsym(RTLD_NEXT, "_ZN13QJsonDocument8fromJsonERK10QByteArrayP15QJsonParseError"));
    if (!qtFromJson) {
        fprintf(stderr, "QJsonDocument::fromJson not found in Qt\n");
        abort();
    }
    __lsan::ScopedDisabler parserOnly;
    return qtFromJson(json, error);
}
