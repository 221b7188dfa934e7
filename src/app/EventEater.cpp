#include "app/EventEater.h"

#include <QComboBox>
#include <QDebug>
#include <QEvent>
#include <QKeyEvent>

EventEater::EventEater(QObject *parent)
    : QObject(parent)
{
}

bool EventEater::eventFilter(QObject *pObject, QEvent *pEvent)
{
    if (pEvent->type() == QEvent::Wheel) {
        if (qobject_cast<QComboBox *>(pObject)) {
            // Left unaccepted, the wheel travels on to the table or scroll
            // area around the combo box, which scrolls instead.
            pEvent->ignore();
            return true;
        }
        return QObject::eventFilter(pObject, pEvent);
    }
    if (pEvent->type() == QEvent::KeyPress) {
        const QKeyEvent *pKeyEvent = static_cast<QKeyEvent *>(pEvent);
        qDebug().noquote() << QString::asprintf("Ate key press %d", pKeyEvent->key());
        return true;
    }
    return QObject::eventFilter(pObject, pEvent);
}
