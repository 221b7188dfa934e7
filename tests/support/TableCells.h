#ifndef TABLECELLS_H
#define TABLECELLS_H

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QStyledItemDelegate>
#include <QToolTip>

// What a table cell shows: the text its delegate draws, and the tip a hover
// over it raises (empty when none shows). The view must be on screen.
inline QString shownCellText(const QAbstractItemView *pView, int nRow, int nColumn)
{
    const QModelIndex aIndex = pView->model()->index(nRow, nColumn);
    auto *pDelegate = qobject_cast<QStyledItemDelegate *>(pView->itemDelegate(aIndex));
    return pDelegate ? pDelegate->displayText(aIndex.data(Qt::DisplayRole), QLocale()) : QString();
}

inline QString cellToolTip(QAbstractItemView *pView, int nRow, int nColumn)
{
    QToolTip::hideText();
    const QPoint aPos = pView->visualRect(pView->model()->index(nRow, nColumn)).center();
    QHelpEvent aEvent(QEvent::ToolTip, aPos, pView->viewport()->mapToGlobal(aPos));
    QApplication::sendEvent(pView->viewport(), &aEvent);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

#endif // TABLECELLS_H
