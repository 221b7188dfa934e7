#ifndef IPORTPROBEREADER_H
#define IPORTPROBEREADER_H

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

class iPortDevice;

// Collects the answer of one probe connection. A keypad's JSON object may
// arrive in several pieces, so the chunks are joined (up to a bound) until
// they form one complete document.
class iPortProbeReader
{
public:
    enum Status { Incomplete,
                  Complete,
                  TooLong };

    // The socket is read in chunks of at most this many bytes.
    static constexpr int chunkSize = 4096;
    // More than this from one connection is not an answer.
    static constexpr int maxAnswerSize = 64 * 1024;

    // Adds a chunk; Complete once the bytes so far parse as one document.
    Status append(const QByteArray &chunk);
    // The parsed answer, after append returned Complete.
    QJsonDocument document() const;
    // Why the bytes so far are not a document (the parser's text).
    QString errorString() const;
    bool isEmpty() const;
    void clear();

    // Reads the document into the record by the keypad's keys; a top level
    // that is not an object counts as an empty object.
    static void readAnswer(const QJsonDocument &document, iPortDevice *pDevice);
    // The whole reading of one answer's bytes; false with the parser's text.
    static bool readAnswerBytes(const QByteArray &bytes, iPortDevice *pDevice,
                                QString *pError = nullptr);

private:
    QByteArray my_aBuffer;
    QJsonDocument my_aDocument;
};

#endif // IPORTPROBEREADER_H
