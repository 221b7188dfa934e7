#include "setup/DocumentFile.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

DocumentFile::DocumentFile(QFile *pFile)
    : my_pFile(pFile ? pFile : &my_aOwnFile),
      my_sOpenText(QStringLiteral("Cannot open the XML file to write to!")),
      my_sWriteText(QStringLiteral("Cannot close the XML file after write!")),
      my_bOwnerOnly(false),
      my_bTemporary(false),
      my_bTemporaryMade(false),
      my_eFailure(NoFailure)
{
}

void DocumentFile::setErrorTexts(const QString &sOpenText, const QString &sWriteText)
{
    my_sOpenText = sOpenText;
    my_sWriteText = sWriteText;
}

void DocumentFile::setOwnerOnly(bool bOwnerOnly)
{
    my_bOwnerOnly = bOwnerOnly;
}

QString DocumentFile::fileName() const
{
    return my_pFile->fileName();
}

bool DocumentFile::isTemporary() const
{
    return my_bTemporary;
}

QString DocumentFile::temporaryFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation);
}

QString DocumentFile::chooseTemporaryName(const QString &sStem)
{
    const QDateTime aNow = QDateTime::currentDateTime();
    const QString sName = temporaryFolder() + QLatin1Char('/') + sStem
            + aNow.toString(QStringLiteral("yyMMdd")) + aNow.toString(QStringLiteral("HHmmss"))
            + QStringLiteral(".xml");
    rename(sName, true);
    return sName;
}

void DocumentFile::setChosenName(const QString &sPath)
{
    rename(sPath, false);
}

void DocumentFile::clearName()
{
    rename(QString(), false);
}

void DocumentFile::rename(const QString &sName, bool bTemporary)
{
    if (my_pFile->isOpen())
        my_pFile->close();
    my_pFile->setFileName(sName);
    my_bTemporary = bTemporary;
    my_bTemporaryMade = false;
}

DocumentFile::Failure DocumentFile::failure() const
{
    return my_eFailure;
}

QString DocumentFile::errorText() const
{
    return my_sError;
}

QString DocumentFile::fail(Failure eFailure)
{
    my_eFailure = eFailure;
    my_sError = eFailure == OpenFailure ? my_sOpenText : my_sWriteText;
    return my_sError;
}

QString DocumentFile::save(const QByteArray &document)
{
    my_eFailure = NoFailure;
    my_sError.clear();
    return my_bTemporary ? saveTemporary(document) : saveChosen(document);
}

QString DocumentFile::saveChosen(const QByteArray &document)
{
    // A file the installer chose: replaced whole or not at all.
    QSaveFile aFile(my_pFile->fileName());
    if (!aFile.open(QIODevice::WriteOnly))
        return fail(OpenFailure);
    // Before the first byte: the document may hold a password, and a file
    // saved over would hand it on with the old file's permissions.
    if (my_bOwnerOnly && !aFile.setPermissions(kOwnerOnly))
        return fail(OpenFailure);
    // Flushed before the commit: a commit whose own flush falls short (a full
    // disk) still renames the cut file over the old one and reports success.
    if (aFile.write(document) != document.size() || !aFile.flush() || aFile.error() != QFileDevice::NoError) {
        aFile.cancelWriting();
        return fail(WriteFailure);
    }
    if (!aFile.commit())
        return fail(WriteFailure);
    return QString();
}

QString DocumentFile::saveTemporary(const QByteArray &document)
{
    // The shared temporary folder: the first save creates the file and fails
    // on anything already there (a symlink planted under the name); later
    // saves rewrite the file this object made, never a link put in its place.
    if (my_pFile->isOpen())
        my_pFile->close();
    QIODevice::OpenMode eMode = QIODevice::WriteOnly | QIODevice::NewOnly;
    if (my_bTemporaryMade) {
        const QFileInfo aInfo(my_pFile->fileName());
        if (!aInfo.isSymLink() && !aInfo.exists()) {
            // Cleaned away by the system: made afresh, exclusively again.
            my_bTemporaryMade = false;
        } else if (aInfo.isSymLink() || !aInfo.isFile()) {
            return fail(OpenFailure);
        } else {
            eMode = QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::ExistingOnly;
        }
    }
    if (!my_pFile->open(eMode)) {
        qDebug().noquote() << QStringLiteral("0cannot open ") + my_pFile->fileName()
                        + QStringLiteral(": ") + my_pFile->errorString();
        my_pFile->unsetError();
        if (!my_bTemporaryMade) {
            // Someone else holds that name: the next save tries a fresh one
            // rather than failing on this one for the life of the page.
            clearName();
        }
        return fail(OpenFailure);
    }
    const bool bCreated = !my_bTemporaryMade;
    my_bTemporaryMade = true;
    if (bCreated && my_bOwnerOnly && !my_pFile->setPermissions(kOwnerOnly)) {
        my_pFile->close();
        my_pFile->unsetError();
        return fail(OpenFailure);
    }
    const bool bWritten = my_pFile->write(document) == document.size() && my_pFile->flush();
    my_pFile->close();
    if (!bWritten || my_pFile->error() != QFileDevice::NoError) {
        qDebug().noquote() << QStringLiteral("0cannot write ") + my_pFile->fileName()
                        + QStringLiteral(": ") + my_pFile->errorString();
        my_pFile->unsetError();
        return fail(WriteFailure);
    }
    return QString();
}
