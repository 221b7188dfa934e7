/*
 * Passes as soon as a Qt Test program compiles, links and starts.
 */
#include <QtTest>

class tst_Skeleton : public QObject
{
    Q_OBJECT
private slots:
    void builds() { QVERIFY(true); }
};

QTEST_MAIN(tst_Skeleton)
#include "tst_skeleton.moc"
