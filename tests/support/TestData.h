#ifndef TESTDATA_H
#define TESTDATA_H

#include <QByteArray>
#include <QFile>
#include <QString>

// A file from the data/ folder beside the calling test (each test target gets
// its own QUILO_TEST_DATA_DIR); a missing one ends the run.
inline QByteArray testData(const QString &sName)
{
    QFile aFile(QStringLiteral(QUILO_TEST_DATA_DIR "/") + sName);
    if (!aFile.open(QIODevice::ReadOnly))
        qFatal("missing test data %s", qPrintable(sName));
    return aFile.readAll();
}

#endif // TESTDATA_H
