/*
 * Keeps a service's genres twice, as a list in arrival order and a map by ID, cleared together.
 */
#include "devices/Service.h"

Service::Service(QObject *parent)
    : QObject(parent), my_pOwner(parent), my_pGenres(new QMap<QString, QString>())
{
}

Service::~Service()
{
    delete my_pGenres;
}

void Service::addGenre(QString sID, QString sName)
{
    my_aGenreIDs.append(sID);
    my_pGenres->insert(sID, sName);
}

void Service::clearGenres()
{
    my_aGenreIDs.clear();
    my_pGenres->clear();
}
