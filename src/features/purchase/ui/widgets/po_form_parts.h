#pragma once

// Parts of the purchase order form: the day picker of its two dates and the supplier picker.

#include "core/db/tables/contacts_table.h"

#include <QCoroTask>
#include <QDate>
#include <QWidget>

#include <optional>

class QCalendarWidget;

namespace velmora {

// A day between `first` and `last` under a caption, starting at `initial` (brought inside the
// range when it lies outside it); none when cancelled.
class PurchaseDateDialog : public QWidget {
    Q_OBJECT
public:
    PurchaseDateDialog(QDate initial, QDate first, QDate last, QString helpText, bool rtl, QWidget *parent = nullptr);
    static QCoro::Task<std::optional<QDate>> show(QWidget *context, QDate initial, QDate first, QDate last, QString helpText);

    QCalendarWidget *calendar() const { return _calendar; }
    void confirm();

private:
    QCalendarWidget *_calendar;
};

// The suppliers, searched by name, phone or e-mail, in the contact picker; none when dismissed.
QCoro::Task<std::optional<Contact>> pickPurchaseSupplier(QWidget *context);

} // namespace velmora
