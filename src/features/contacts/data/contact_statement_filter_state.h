#pragma once

// The filter of one contact's statement: dates, an amount range, a kind of transaction, a payment
// status and a sort. An immutable value; the statement tab keeps one per contact and stores it in
// saved presets under "contact_statement" through toJson, whose text presets are recognised by, so
// its key order and number forms must not change.

#include "core/platform/json.h"
#include "features/contacts/data/statement_entry.h"
#include "shared/filters/filter_vocabulary.h"

#include <QString>

#include <optional>

namespace velmora {

enum class VoucherTxnKind { any, invoice, payment, refund, journal };
enum class PaymentStatus { any, paid, partial, unpaid };

QString voucherTxnKindName(VoucherTxnKind kind);
// "VoucherTxnKind." + name.
QString voucherTxnKindText(VoucherTxnKind kind);
QString paymentStatusName(PaymentStatus status);
// "PaymentStatus." + name.
QString paymentStatusText(PaymentStatus status);

struct ContactStatementFilterState {
    DateRange dateRange;
    AmountRange amountRange;
    VoucherTxnKind txnKind = VoucherTxnKind::any;
    PaymentStatus paymentStatus = PaymentStatus::any;
    AmountSort sort = AmountSort::none;

    // Each value given replaces the old one; an end of a range is cleared by giving a range
    // without it.
    ContactStatementFilterState copyWith(std::optional<DateRange> newDateRange = std::nullopt,
                                         std::optional<AmountRange> newAmountRange = std::nullopt,
                                         std::optional<VoucherTxnKind> newTxnKind = std::nullopt,
                                         std::optional<PaymentStatus> newPaymentStatus = std::nullopt,
                                         std::optional<AmountSort> newSort = std::nullopt) const;

    bool isEmpty() const;
    // The criteria in force, 0 to 5: dates, amounts, sort, payment status, kind.
    int activeCount() const;

    // Whether the line is within the dates (instants; both ends inclusive), within the amounts (its
    // debit when above 0, else its credit; both ends inclusive) and of the kind. The payment status
    // and the sort do not narrow the lines: no line carries a payment state.
    bool matches(const StatementEntry &entry) const;

    // The kind of a line by its voucher type code (any case) and its effect.
    static VoucherTxnKind classifyType(const QString &voucherType, const QString &effect);

    // "date_from", "date_to" (whole milliseconds or null), "amount_min", "amount_max" (numbers or
    // null), "txn_kind", "payment_status", "sort" (names), in this order.
    Json toMap() const;
    QString toJson() const;
    // Dates from integers only (milliseconds, to local time), amounts from numbers or numeric text,
    // names matched exactly; anything else leaves the criterion empty. A date integer beyond the
    // date-times a filter can hold throws FilterFormatError.
    static ContactStatementFilterState fromMap(const Json &map);
    // Never fails: an empty text, text that is not a JSON object, or one fromMap refuses gives the
    // empty filter.
    static ContactStatementFilterState fromJson(const QString &text);

    bool operator==(const ContactStatementFilterState &) const = default;
};

} // namespace velmora
