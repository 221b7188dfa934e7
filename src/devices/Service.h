/*
 * Holds one source's publicly writable fields, filled in by the XML readers, plus its genres.
 */
#ifndef SERVICE_H
#define SERVICE_H

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

// One music service, input or capture source of a player.
class Service : public QObject
{
    Q_OBJECT

public:
    explicit Service(QObject *parent);
    ~Service() override;

    void addGenre(QString sID, QString sName);
    void clearGenres();

    QString my_sName = QStringLiteral("");
    QString my_sDisplayName = QStringLiteral("");
    QString my_sType = QStringLiteral("");
    QString my_sInputType = QStringLiteral("");
    QString my_sServiceType = QStringLiteral("");
    QString my_sIcon = QStringLiteral("");
    // Comes from the capture reply's URL attribute and is what stream lookups compare; my_sUrl
    // holds the url attribute from /Services.
    QString my_sURL = QStringLiteral("");
    QString my_sDynamicID = QStringLiteral("");
    QString my_sID = QStringLiteral("");
    QObject *my_pOwner = nullptr;
    QMap<QString, QString> *my_pGenres = nullptr;
    // Keeps arrival order, which the key-sorted my_pGenres loses; a repeated ID appears twice
    // here, once there.
    QStringList my_aGenreIDs;
    bool my_bSearchSet = false;
    QString my_sSearchPrompt = QStringLiteral("");
    QString my_sSearchParameter = QStringLiteral("");
    QString my_sUrl = QStringLiteral("");
};

#endif // SERVICE_H
