#include "features/orders/data/order_customer_queries.h"

#include "core/db/row_support.h"

#include <cmath>

namespace velmora {

namespace {

} // namespace

CustomerStanding customerStandingOf(double outstanding)
{
    // A hair of slack, so that a difference left by binary fractions (100 - 99.99) reads as the
    // 0.01 it is.
    constexpr double kLimit = 0.01 + 1e-9;
    if (outstanding > kLimit)
        return CustomerStanding::owes;
    if (outstanding < -kLimit)
        return CustomerStanding::owedTo;
    return CustomerStanding::settled;
}

QCoro::Task<std::optional<Contact>> readCustomerContact(std::shared_ptr<AppDatabase> db, QString customerId)
{
    if (customerId.isEmpty())
        co_return std::nullopt;
    const auto &contacts = tableOf<ContactsTable>();
    auto byId = db->select(contacts);
    byId.where(contacts.id.equals(customerId)).limit(1);
    auto local = byId.getSingleOrNull();
    std::optional<Contact> found = co_await local;
    if (found)
        co_return found;
    // Orders pulled from the server name their customer by the server's id.
    auto byServerId = db->select(contacts);
    byServerId.where(contacts.serverId.equals(customerId)).limit(1);
    auto remote = byServerId.getSingleOrNull();
    co_return co_await remote;
}

QCoro::Task<CustomerOrderFigures> readCustomerOrderFigures(std::shared_ptr<AppDatabase> db, QString customerId, int scale)
{
    if (customerId.isEmpty())
        co_return CustomerOrderFigures{};
    // One pass over the customer's orders for both figures: a customer with many orders is read
    // once, not once per figure. An open order is never a cancelled one, so both come from the
    // rows the balance counts. Each amount is rounded once to whole minor units by the money
    // type, so the sums are exact.
    auto query = db->customSelect(QStringLiteral("SELECT COUNT(*) AS n, "
                                                 "COALESCE(SUM(money_minor(order_amount, ?)), 0) AS invoiced, "
                                                 "COALESCE(SUM(money_minor(paid_amount, ?)), 0) AS paid, "
                                                 "COUNT(CASE WHEN order_status IN ('pending', 'confirmed') THEN 1 END) AS open "
                                                 "FROM orders WHERE customer_id = ? AND order_status != 'cancelled'"),
                                  {qint64(scale), qint64(scale), customerId});
    auto reading = query.getSingle();
    const QueryRow row = co_await reading;
    const Money invoiced = Money::fromMinor(row.read<qint64>(u"invoiced"), scale);
    const Money paid = Money::fromMinor(row.read<qint64>(u"paid"), scale);
    CustomerOrderFigures figures;
    figures.balance.orderCount = int(row.read<qint64>(u"n"));
    figures.balance.totalInvoiced = invoiced.toDouble();
    figures.balance.totalPaid = paid.toDouble();
    figures.balance.outstanding = (invoiced - paid).toDouble();
    figures.openOrders = int(row.readNullable<qint64>(u"open").value_or(0));
    co_return figures;
}

} // namespace velmora
