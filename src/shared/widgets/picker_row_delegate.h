#pragma once

// The rows of a picker sheet's list, drawn rather than built: every row is as high as the others,
// washes on hover, mirrors in a right-to-left list and ends in a faint divider inset from both
// sides. A picker describes only what stands in its row, on coordinates given for a left-to-right
// row and placed by `mirrored`:
//
//     void paintContactRow(const PickerRowPaint &row, const QModelIndex &index)
//     {
//         row.disc(row.mirrored(QRectF(row.box.left() + 16, ...)), fill, ink, style, letter);
//         ...
//     }
//     startWith(model, new PickerRowDelegate(kRowHeight, &paintContactRow, listView()));

#include "core/theme/kit_colors.h"
#include "core/theme/theme_data.h"

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>
#include <utility>

namespace velmora {

struct PickerRowPaint {
    QPainter &painter;
    QRectF box; // the row
    Qt::LayoutDirection direction;
    std::shared_ptr<const ThemeData> theme;
    KitColors k;

    bool rtl() const { return direction == Qt::RightToLeft; }
    const TextTheme &texts() const { return theme->textTheme; }
    // `r`, laid out for a left-to-right row, where it stands in this one.
    QRectF mirrored(const QRectF &r) const;
    // The start-aligned, vertically centred alignment of the row's lines.
    Qt::Alignment lineAlignment() const;
    // A filled circle with a short text centred in it.
    void disc(const QRectF &circle, const QColor &fill, const QColor &ink, const TextStyle &style, const QString &text) const;
};

class PickerRowDelegate : public QStyledItemDelegate {
public:
    // Draws a row's own content; the painter is saved around it, antialiased.
    using Paint = std::function<void(const PickerRowPaint &row, const QModelIndex &index)>;

    PickerRowDelegate(int rowHeight, Paint paint, QObject *parent = nullptr)
        : QStyledItemDelegate(parent), _rowHeight(rowHeight), _paint(std::move(paint))
    {
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), _rowHeight};
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    int _rowHeight;
    Paint _paint;
};

} // namespace velmora
