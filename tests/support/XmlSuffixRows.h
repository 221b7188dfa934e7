#ifndef XMLSUFFIXROWS_H
#define XMLSUFFIXROWS_H

#include <QtTest>

// The rows of a Save As test: the name typed in the dialog and the file it
// must write, so that it still shows in the "*.xml" filter of Load.
inline void addXmlSuffixRows()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("no suffix") << "house"
                               << "house.xml";
    QTest::newRow("xml") << "house.xml"
                         << "house.xml";
    QTest::newRow("another suffix") << "house.cfg"
                                    << "house.cfg";
}

#endif // XMLSUFFIXROWS_H
