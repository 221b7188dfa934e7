/*
 * Serves a table with two delegates of one class, one for text cells and one for the marker
 * column, and adds a tooltip to text that is cut off. On a tooltip event helpEvent asks cutText,
 * whose empty answer means that there is nothing to show.
 */
#include "app/TableCellDelegate.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>

TableCellDelegate::TableCellDelegate(Kind eKind, QObject *parent)
    : QStyledItemDelegate(parent), my_eKind(eKind)
{
}

void TableCellDelegate::install(QAbstractItemView *pView, int nMarkerColumn)
{
    if (!pView)
        return;
    pView->setItemDelegate(new TableCellDelegate(Text, pView));
    // A column's delegate takes precedence over the view's. The view does not own its delegates,
    // so it is made their parent.
    pView->setItemDelegateForColumn(nMarkerColumn, new TableCellDelegate(Marker, pView));
}

QString TableCellDelegate::displayText(const QVariant &value, const QLocale &locale) const
{
    if (my_eKind == Marker)
        return QString();
    return QStyledItemDelegate::displayText(value, locale);
}

bool TableCellDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                  const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // A tip of the item's own, or a marker, goes the usual way.
    if (!event || !view || event->type() != QEvent::ToolTip || my_eKind == Marker
        || index.data(Qt::ToolTipRole).isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString sText = cutText(option, index, view);
    if (sText.isEmpty()) {
        // Removes a tip still showing from another cell.
        QToolTip::hideText();
        event->ignore();
        return false;
    }
    // The rectangle ties the tip to this cell: it goes when the mouse leaves it.
    QToolTip::showText(event->globalPos(), sText, view->viewport(), option.rect);
    return true;
}

QString TableCellDelegate::cutText(const QStyleOptionViewItem &option, const QModelIndex &index,
                                   const QAbstractItemView *pView) const
{
    QStyleOptionViewItem aOption(option);
    // Fills in the item's text, font and icon, so the measuring below uses what is painted.
    initStyleOption(&aOption, index);
    if (aOption.text.isEmpty())
        return QString();
    const QStyle *pStyle = pView->style();
    // The style keeps this margin on both sides of the text it draws.
    const int nMargin = pStyle->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, pView) + 1;
    const QRect aTextRect = pStyle->subElementRect(QStyle::SE_ItemViewItemText, &aOption, pView);
    const int nWidth = aTextRect.width() - 2 * nMargin;
    // Example: a text area of 100 with a margin of 3 leaves 94; a text 94 wide fits, one of 95
    // gets the tip.
    if (aOption.fontMetrics.horizontalAdvance(aOption.text) <= nWidth)
        return QString();
    return aOption.text;
}
