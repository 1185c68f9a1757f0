#pragma once

// Where the buyer of an order stands across all of their orders, read from the orders table alone
// (not from their account statement): the contact the order names, by its local id or else its
// server id; the count and totals of their orders that are not cancelled; and how many are still
// open ("pending" or "confirmed").

#include "core/db/app_database.h"
#include "core/db/tables/contacts_table.h"
#include "core/utils/money.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace velmora {

// The all-zero value stands for a customer of whom nothing is known.
struct _CustomerBalance {
    int orderCount = 0;
    double totalInvoiced = 0.0;
    double totalPaid = 0.0;
    double outstanding = 0.0; // invoiced - paid; positive while the customer owes the business

    bool operator==(const _CustomerBalance &) const = default;
};

enum class CustomerStanding { owes, owedTo, settled };
// Owes above 0.01, owed to below -0.01, settled in between (0.01 itself included).
CustomerStanding customerStandingOf(double outstanding);

// None for an empty id or one that names no contact.
QCoro::Task<std::optional<Contact>> readCustomerContact(std::shared_ptr<AppDatabase> db, QString customerId);
// The balance and the open count of a customer's orders, from one pass over them; the section's
// two providers share it. The totals are summed exactly, each amount rounded once to `scale`
// places. All zero for an empty id.
struct CustomerOrderFigures {
    _CustomerBalance balance;
    int openOrders = 0; // "pending" or "confirmed"

    bool operator==(const CustomerOrderFigures &) const = default;
};
QCoro::Task<CustomerOrderFigures> readCustomerOrderFigures(std::shared_ptr<AppDatabase> db, QString customerId,
                                                           int scale = Money::kDefaultScale);

} // namespace velmora
