// How a page's document reaches the disk: whole or not at all, never
// through a link planted in the temporary folder, owner-only when asked.

#include "setup/DocumentFile.h"

#include "FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// An unreadable file gives an empty array, like an empty file. Every comparison made with it
// expects some content, so a missing file still fails.
QByteArray readAll(const QString &sPath)
{
    QFile aFile(sPath);
    if (!aFile.open(QIODevice::ReadOnly))
        return QByteArray();
    return aFile.readAll();
}

const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// QFileInfo also reports what the current user may do, in separate bits. They have to be masked
// out, or a comparison with the owner, group and other bits would fail.
const QFileDevice::Permissions kPermissionMask = QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

QFileDevice::Permissions permissionsOf(const QString &sPath)
{
    return QFileInfo(sPath).permissions() & kPermissionMask;
}

} // namespace

class tst_DocumentFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void chosenFileKeptWholeOnFailure();
    void ownerOnly_data();
    void ownerOnly();
    void temporaryFileNeverFollowsALink();

private:
    QScopedPointer<QTemporaryDir> my_pDir;
    QByteArray my_aSavedTmp;
};

void tst_DocumentFile::init()
{
    my_pDir.reset(new QTemporaryDir());
    QVERIFY(my_pDir->isValid());
    // Saved before it is overwritten, so that cleanup() can put the caller's value back.
    my_aSavedTmp = qgetenv("TMPDIR");
    // Qt takes its temporary folder from TMPDIR on Unix, so the names chosen by
    // chooseTemporaryName() land in this case's own folder.
    qputenv("TMPDIR", my_pDir->path().toUtf8());
}

void tst_DocumentFile::cleanup()
{
    // Put back before the folder goes, so TMPDIR does not point to a folder that has been removed.
    qputenv("TMPDIR", my_aSavedTmp);
    my_pDir.reset();
}

void tst_DocumentFile::chosenFileKeptWholeOnFailure()
{
    const QString sPath = QDir(my_pDir->path()).filePath(QStringLiteral("bindings.xml"));
    DocumentFile aFile;
    // Two different texts, so the checks below can tell which of the two failures was reported.
    aFile.setErrorTexts(QStringLiteral("open text"), QStringLiteral("write text"));
    aFile.setChosenName(sPath);
    QVERIFY(!aFile.isTemporary());
    // An empty string from save() means success, and otherwise it returns the error text.
    QCOMPARE(aFile.save("<devices type=\"iPort\"/>"), QString());
    QCOMPARE(aFile.failure(), DocumentFile::NoFailure);
    QCOMPARE(readAll(sPath), QByteArray("<devices type=\"iPort\"/>"));

    {
        // The 64 bytes exceed the limit of 8, so the write fails although the file could be
        // opened. The braces end the limit here: the later "<devices/>" is 10 bytes and has to
        // succeed.
        FileSizeLimit aLimit(8);
        QCOMPARE(aFile.save(QByteArray(64, 'x')), QStringLiteral("write text"));
    }
    QCOMPARE(aFile.failure(), DocumentFile::WriteFailure);
    // The earlier document is still there in full, neither cut to 8 bytes nor emptied.
    QCOMPARE(readAll(sPath), QByteArray("<devices type=\"iPort\"/>"));
    QCOMPARE(aFile.fileName(), sPath);

    // The folder "missing" does not exist, so this save fails at opening, before any write.
    aFile.setChosenName(QDir(my_pDir->path()).filePath(QStringLiteral("missing/bindings.xml")));
    QCOMPARE(aFile.save("<devices/>"), QStringLiteral("open text"));
    QCOMPARE(aFile.failure(), DocumentFile::OpenFailure);

    // A later success clears the last failure.
    aFile.setChosenName(sPath);
    QCOMPARE(aFile.save("<devices/>"), QString());
    QCOMPARE(aFile.failure(), DocumentFile::NoFailure);
    QCOMPARE(aFile.errorText(), QString());
    QCOMPARE(readAll(sPath), QByteArray("<devices/>"));
}

void tst_DocumentFile::ownerOnly_data()
{
    QTest::addColumn<bool>("temporary");
    QTest::newRow("chosen file") << false;
    QTest::newRow("temporary file") << true;
}

void tst_DocumentFile::ownerOnly()
{
    QFETCH(bool, temporary);

    // Declared before the DocumentFile that holds its address, so it is destroyed after it.
    QFile aPageFile;
    DocumentFile aFile(&aPageFile);
    aFile.setOwnerOnly(true);
    QString sPath;
    if (temporary) {
        sPath = aFile.chooseTemporaryName(QStringLiteral("Lutron-"));
        QVERIFY(aFile.isTemporary());
        QCOMPARE(QFileInfo(sPath).absolutePath(), QFileInfo(my_pDir->path()).absoluteFilePath());
        QVERIFY(QFileInfo(sPath).fileName().startsWith(QStringLiteral("Lutron-")));
    } else {
        sPath = QDir(my_pDir->path()).filePath(QStringLiteral("lutron.xml"));
        aFile.setChosenName(sPath);
    }
    // Choosing a name also sets it on the page's own QFile, for both kinds of file.
    QCOMPARE(aPageFile.fileName(), sPath);
    QCOMPARE(aFile.save("<devices Password=\"secret\"/>"), QString());
    QCOMPARE(permissionsOf(sPath), kOwnerOnly);
    // Written again, still the owner's only.
    QCOMPARE(aFile.save("<devices Password=\"other\"/>"), QString());
    QCOMPARE(permissionsOf(sPath), kOwnerOnly);
    QCOMPARE(readAll(sPath), QByteArray("<devices Password=\"other\"/>"));

    // A file others may read is saved over as the owner's only; without
    // owner-only it keeps its permissions.
    if (!temporary) {
        // This is 0644, readable by everyone.
        const QFileDevice::Permissions eShared = kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        QVERIFY(QFile::setPermissions(sPath, eShared));
        QCOMPARE(aFile.save("<devices Password=\"third\"/>"), QString());
        QCOMPARE(permissionsOf(sPath), kOwnerOnly);
        QCOMPARE(readAll(sPath), QByteArray("<devices Password=\"third\"/>"));

        // The save above has just narrowed the permissions, so they are opened again for the
        // second half.
        QVERIFY(QFile::setPermissions(sPath, eShared));
        // A new object on which owner-only was never set, to show that 0644 then survives a save.
        DocumentFile aShared;
        aShared.setChosenName(sPath);
        QCOMPARE(aShared.save("<devices/>"), QString());
        QCOMPARE(permissionsOf(sPath), eShared);
    }
}

void tst_DocumentFile::temporaryFileNeverFollowsALink()
{
    const QDir aDir(my_pDir->path());
    // This file is never created. A save that followed the link would create it, so its absence
    // proves that nothing went through.
    const QString sVictim = aDir.filePath(QStringLiteral("victim"));
    QFile aPageFile;
    DocumentFile aFile(&aPageFile);

    // A link planted under the name: nothing written through it, and the
    // name is dropped so the next save can pick a fresh one.
    const QString sPlanted = aFile.chooseTemporaryName(QStringLiteral("KD300-"));
    // The link can be made only because choosing a name leaves no file behind under it.
    QVERIFY(QFile::link(sVictim, sPlanted));
    // No texts were set on this object, so its built-in one is expected.
    QCOMPARE(aFile.save("<KD300Devices/>"), QStringLiteral("Cannot open the XML file to write to!"));
    QCOMPARE(aFile.failure(), DocumentFile::OpenFailure);
    QVERIFY(!QFile::exists(sVictim));
    QCOMPARE(aFile.fileName(), QString());
    QVERIFY(!aFile.isTemporary());
    // Removes the link itself and not what it points to.
    QVERIFY(QFile::remove(sPlanted));

    // Made by this object, then swapped for a link: refused, name kept.
    const QString sName = aFile.chooseTemporaryName(QStringLiteral("KD300-"));
    // This first save creates the file, and that makes the difference: the refusal further down
    // keeps the name, where the one above dropped it.
    QCOMPARE(aFile.save("<KD300Devices/>"), QString());
    QVERIFY(QFile::remove(sName));
    QVERIFY(QFile::link(sVictim, sName));
    QCOMPARE(aFile.save("<KD300Devices/>"), QStringLiteral("Cannot open the XML file to write to!"));
    QVERIFY(!QFile::exists(sVictim));
    QCOMPARE(aFile.fileName(), sName);

    // Cleaned away by the system: made afresh.
    QVERIFY(QFile::remove(sName));
    QCOMPARE(aFile.save("<KD300Devices/>"), QString());
    QCOMPARE(readAll(sName), QByteArray("<KD300Devices/>"));
    QVERIFY(!QFileInfo(sName).isSymLink());
}

QTEST_GUILESS_MAIN(tst_DocumentFile)
#include "tst_documentfile.moc"
