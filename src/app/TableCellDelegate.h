#ifndef TABLECELLDELEGATE_H
#define TABLECELLDELEGATE_H

#include <QStyledItemDelegate>

class QAbstractItemView;

// Draws the cells of the iPort and Lutron tables. A marker cell ("+" or
// trash) shows its icon only: its text stays the item's, for the page to
// tell its rows apart. Any other cell whose text the column cuts shows the
// whole text on hover.
class TableCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    enum Kind { Text,
                Marker };

    explicit TableCellDelegate(Kind eKind, QObject *parent = nullptr);

    // Text cells everywhere, marker cells in the given column.
    static void install(QAbstractItemView *pView, int nMarkerColumn);

    QString displayText(const QVariant &value, const QLocale &locale) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    // The whole text when the cell shows less of it, else empty.
    QString cutText(const QStyleOptionViewItem &option, const QModelIndex &index,
                    const QAbstractItemView *pView) const;

    Kind my_eKind;
};

#endif // TABLECELLDELEGATE_H
