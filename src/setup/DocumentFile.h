#ifndef DOCUMENTFILE_H
#define DOCUMENTFILE_H

#include <QByteArray>
#include <QFile>
#include <QString>

// Where a page's configuration document goes on disk, and how it gets there
// whole. Two roads:
// - a file the installer chose (setChosenName): written through QSaveFile,
//   so a write or commit error leaves the old file as it was;
// - a name in the shared temporary folder (chooseTemporaryName): the first
//   save creates the file exclusively and fails on anything already there (a
//   symlink planted under the name); later saves rewrite the file this object
//   made and refuse a link or anything else put in its place. A name someone
//   else holds is dropped, so the next save can pick a fresh one.
// save() returns the empty string or the error text for the page's box;
// failure() says which of the two texts it was. No dialog, no box here.
//
// Another page (its own file name, its own root element) uses it so:
//     DocumentFile aFile;                       // or DocumentFile(&my_aFile)
//     aFile.setErrorTexts(sOpenText, sWriteText);
//     aFile.setOwnerOnly(true);                 // the document holds a password
//     aFile.setChosenName(sPathFromTheDialog);
//     const QString sError = aFile.save(myDocumentBytes());
//     if (!sError.isEmpty()) warn(titleFor(aFile.failure()), sError);
class DocumentFile
{
public:
    enum Failure { NoFailure,
                   OpenFailure,
                   WriteFailure };

    // The file whose name and handle this object manages: the page's own
    // member, or an internal one when pFile is null.
    explicit DocumentFile(QFile *pFile = nullptr);

    DocumentFile(const DocumentFile &) = delete;
    DocumentFile &operator=(const DocumentFile &) = delete;

    // The texts save() returns when the file cannot be opened or cannot be
    // written whole.
    void setErrorTexts(const QString &sOpenText, const QString &sWriteText);
    // A file this object writes is readable and writable by its owner only,
    // also one saved over; without it a file saved over keeps its permissions.
    void setOwnerOnly(bool bOwnerOnly);

    QString fileName() const;
    bool isTemporary() const;

    // The system's temporary folder, where chooseTemporaryName puts its names.
    static QString temporaryFolder();
    // Names the file in the temporary folder: sStem + "yyMMdd" + "HHmmss" +
    // ".xml" of the current time. The file is made by the next save.
    QString chooseTemporaryName(const QString &sStem);
    // Names a file the installer chose.
    void setChosenName(const QString &sPath);
    // No name at all.
    void clearName();

    // Writes the document whole; the empty string on success.
    QString save(const QByteArray &document);
    Failure failure() const;
    QString errorText() const;

private:
    QString saveChosen(const QByteArray &document);
    QString saveTemporary(const QByteArray &document);
    QString fail(Failure eFailure);
    void rename(const QString &sName, bool bTemporary);

    QFile my_aOwnFile;
    QFile *my_pFile;
    QString my_sOpenText;
    QString my_sWriteText;
    bool my_bOwnerOnly;
    // The temporary file is created exclusively once; later saves rewrite
    // that very file and nothing that took its name since.
    bool my_bTemporary;
    bool my_bTemporaryMade;
    Failure my_eFailure;
    QString my_sError;
};

#endif // DOCUMENTFILE_H
