#pragma once

// The sheet of the new-voucher menu: a row for each voucher form, the journal entry apart under a
// line. A tapped row closes the sheet with the route of its form.

#include <QColor>
#include <QList>
#include <QString>

class QWidget;

namespace velmora {

// One entry of the new-voucher menu.
struct VoucherMenuEntry {
    QString route; // the route's name
    QString title;
    QString subtitle;
    QColor color;
};

// The sheet's content, for VBottomSheet::show<QString>.
QWidget *buildVoucherMenuSheet(const QList<VoucherMenuEntry> &entries, QWidget *parent);

} // namespace velmora
