/*
 * Holds what a user chose to narrow and order a contact's statement, tests single entries against
 * it and turns it into JSON and back. matches checks the dates, the amount and the kind of
 * voucher, which classifyType works out from the entry's effect and type. The enums are saved by
 * name through the two tables below, and fromMap looks the names up in the same tables. Every
 * method leaves the state it is called on unchanged; copyWith returns an altered copy.
 */
#include "features/contacts/data/contact_statement_filter_state.h"

#include "core/utils/take_given.h"
#include "shared/filters/filter_readers.h"

#include <array>

namespace velmora {

namespace {

using filterjson::dateAt;
using filterjson::member;
using filterjson::valueAtName;

// Indexed by the enumerator's value, so the order must be that of the enum. The names are also the
// saved form: after renaming one, filters stored under the old name read back as "any".
constexpr std::array<const char *, 5> kKindNames{"any", "invoice", "payment", "refund", "journal"};
constexpr std::array<const char *, 4> kStatusNames{"any", "paid", "partial", "unpaid"};

std::optional<double> amountFrom(const Json &value)
{
    if (value.is_null())
        return std::nullopt;
    if (value.is_number())
        return value.get<double>();
    const QString text = value.is_string() ? jsonString(value) : QString::fromStdString(value.dump());
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

} // namespace

QString voucherTxnKindName(VoucherTxnKind kind)
{
    return QString::fromLatin1(kKindNames[size_t(kind)]);
}

// The name with its enum in front, such as "VoucherTxnKind.payment"; toMap stores the bare name
// instead.
QString voucherTxnKindText(VoucherTxnKind kind)
{
    return QStringLiteral("VoucherTxnKind.") + voucherTxnKindName(kind);
}

QString paymentStatusName(PaymentStatus status)
{
    return QString::fromLatin1(kStatusNames[size_t(status)]);
}

QString paymentStatusText(PaymentStatus status)
{
    return QStringLiteral("PaymentStatus.") + paymentStatusName(status);
}

ContactStatementFilterState ContactStatementFilterState::copyWith(std::optional<DateRange> newDateRange,
                                                                  std::optional<AmountRange> newAmountRange,
                                                                  std::optional<VoucherTxnKind> newTxnKind,
                                                                  std::optional<PaymentStatus> newPaymentStatus,
                                                                  std::optional<AmountSort> newSort) const
{
    ContactStatementFilterState next = *this;
    takeGiven(next.dateRange, newDateRange);
    takeGiven(next.amountRange, newAmountRange);
    takeGiven(next.txnKind, newTxnKind);
    takeGiven(next.paymentStatus, newPaymentStatus);
    takeGiven(next.sort, newSort);
    return next;
}

// Tests the same five conditions as activeCount, so it is true exactly when that returns 0. A new
// filter field has to be added to both.
bool ContactStatementFilterState::isEmpty() const
{
    return !dateRange.isActive() && !amountRange.isActive() && txnKind == VoucherTxnKind::any
           && paymentStatus == PaymentStatus::any && sort == AmountSort::none;
}

// A range counts once, whether one end is set or both: an active date range and a sort give 2.
int ContactStatementFilterState::activeCount() const
{
    return int(dateRange.isActive()) + int(amountRange.isActive()) + int(sort != AmountSort::none)
           + int(paymentStatus != PaymentStatus::any) + int(txnKind != VoucherTxnKind::any);
}

// Both ends of a range belong to it: an entry exactly at a bound is kept, and an absent bound
// excludes nothing.
bool ContactStatementFilterState::matches(const StatementEntry &entry) const
{
    if (dateRange.from && entry.date < *dateRange.from)
        return false;
    if (dateRange.to && entry.date > *dateRange.to)
        return false;
    // The side that carries the figure: debit 0 and credit 75 compare as 75. With both at 0 the
    // amount is 0, which any positive minimum drops.
    const double amount = entry.debit > 0 ? entry.debit : entry.credit;
    if (amountRange.min && amount < *amountRange.min)
        return false;
    if (amountRange.max && amount > *amountRange.max)
        return false;
    // Without an effect, neither effect name fits and the voucher type decides alone.
    return txnKind == VoucherTxnKind::any || classifyType(entry.voucherType, entry.effect.value_or(QString())) == txnKind;
}

VoucherTxnKind ContactStatementFilterState::classifyType(const QString &voucherType, const QString &effect)
{
    // The effect says more than the type where it names one; an "invoice" effect does not, since a
    // journal voucher may raise a customer's balance too.
    if (effect == u"payment")
        return VoucherTxnKind::payment;
    if (effect == u"refund")
        return VoucherTxnKind::refund;
    // The type is matched in any letter case, the effect above only as written. Returns are tested
    // first because "SALES_RETURN" also contains "SALES" and would otherwise count as an invoice.
    const QString u = voucherType.toUpper();
    if (u.contains(u"RETURN") || u.contains(u"REFUND"))
        return VoucherTxnKind::refund;
    // The two-letter codes must be the whole type: a search within it would find "RV" in
    // "SERVICE".
    if (u == u"RV" || u == u"PV" || u == u"CV" || u.contains(u"PAY"))
        return VoucherTxnKind::payment;
    if (u.contains(u"INVOICE") || u == u"SALE" || u.contains(u"SALES"))
        return VoucherTxnKind::invoice;
    if (u == u"JV" || u.contains(u"JOURNAL"))
        return VoucherTxnKind::journal;
    // A type that fits no rule counts as an invoice, so it shows under that filter and not only
    // under "any".
    return VoucherTxnKind::invoice;
}

// The keys are those fromMap reads; change them in both places.
Json ContactStatementFilterState::toMap() const
{
    Json map = Json::object();
    dateRange.writeTo(map, "date_from", "date_to");
    amountRange.writeTo(map, "amount_min", "amount_max");
    map["txn_kind"] = voucherTxnKindName(txnKind).toStdString();
    map["payment_status"] = paymentStatusName(paymentStatus).toStdString();
    map["sort"] = amountSortName(sort).toStdString();
    return map;
}

QString ContactStatementFilterState::toJson() const
{
    return toJsonText(toMap());
}

// Reads each field on its own, so one bad value does not cost the others: an unknown txn_kind
// beside amount_min 50 gives any kind with the minimum of 50. Anything but an object gives the
// default state.
ContactStatementFilterState ContactStatementFilterState::fromMap(const Json &map)
{
    ContactStatementFilterState f;
    if (!map.is_object())
        return f;
    f.dateRange.from = dateAt(member(map, "date_from"));
    f.dateRange.to = dateAt(member(map, "date_to"));
    f.amountRange.min = amountFrom(member(map, "amount_min"));
    f.amountRange.max = amountFrom(member(map, "amount_max"));
    f.txnKind = valueAtName<VoucherTxnKind>(kKindNames, member(map, "txn_kind")).value_or(VoucherTxnKind::any);
    f.paymentStatus = valueAtName<PaymentStatus>(kStatusNames, member(map, "payment_status")).value_or(PaymentStatus::any);
    f.sort = amountSortFromName(member(map, "sort"));
    return f;
}

ContactStatementFilterState ContactStatementFilterState::fromJson(const QString &text)
{
    return filterjson::readOrEmpty<ContactStatementFilterState>(text);
}

} // namespace velmora
