#pragma once

// What the ledger, party, HR and subscription tables hold beyond their SQL types: the texts their
// text columns take, the few values derived from other columns, and the units of the columns that
// only SQL text reaches. Writers use these instead of spelling the texts themselves, so a row
// written by one feature reads the same in every other.

#include "core/platform/json.h"
#include "core/platform/uuid.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>

namespace velmora {

enum class ModulePermission; // core/auth/current_user_profile.h

// ---- stamps of the SQL-only columns ----

// rejected_at and deletion_enqueued_at hold milliseconds since the epoch, unlike every declared
// date-time column, which holds whole Unix seconds (dateTimeToUnixSeconds).
inline qint64 millisStamp(const QDateTime &when)
{
    return when.toMSecsSinceEpoch();
}
inline QDateTime dateTimeFromMillisStamp(qint64 millis)
{
    return QDateTime::fromMSecsSinceEpoch(millis, Qt::LocalTime);
}

// ---- accounts ----

namespace AccountType {
inline const QString asset = QStringLiteral("asset");
inline const QString liability = QStringLiteral("liability");
inline const QString equity = QStringLiteral("equity");
inline const QString revenue = QStringLiteral("revenue");
inline const QString expense = QStringLiteral("expense");
} // namespace AccountType

// The side on which an account's balance grows.
namespace AccountNature {
inline const QString debit = QStringLiteral("debit");
inline const QString credit = QStringLiteral("credit");
} // namespace AccountNature

// Asset and expense accounts grow on the debit side; liability, equity and revenue accounts (and a
// type the program does not know) on the credit side.
QString accountNatureForType(const QString &type);

// What a voucher line on the account adds to its current_balance when the voucher is approved;
// reversing or rolling the voucher back subtracts the same. A "debit" account gains debit minus
// credit, any other account credit minus debit.
double accountBalanceEffect(const QString &nature, double debit, double credit);

// Role keys of default_for by which features find an account.
namespace AccountRole {
inline const QString mainCash = QStringLiteral("main_cash");
inline const QString pettyCash = QStringLiteral("petty_cash");
inline const QString bank = QStringLiteral("bank");
inline const QString accountsReceivable = QStringLiteral("accounts_receivable");
inline const QString inventory = QStringLiteral("inventory");
inline const QString accountsPayable = QStringLiteral("accounts_payable");
inline const QString capital = QStringLiteral("capital");
inline const QString salesRevenue = QStringLiteral("sales_revenue");
// Looked up by features, never offered by the account form.
inline const QString mainBank = QStringLiteral("main_bank");
inline const QString card = QStringLiteral("card");
inline const QString receivable = QStringLiteral("receivable");
inline const QString payable = QStringLiteral("payable");
inline const QString cogs = QStringLiteral("cogs");
inline const QString vatOutput = QStringLiteral("vat_output");
inline const QString vatInput = QStringLiteral("vat_input");
} // namespace AccountRole

// The role keys the account form offers, in its order.
const QStringList &accountFormRoleKeys();
// The sub_type keys the account form names, in its order; the cash account made for a currency has
// the type asset, the nature debit and the sub-type asset_cash.
const QStringList &accountSubTypeKeys();
inline const QString kCashAccountSubType = QStringLiteral("asset_cash");

// ---- currencies ----

// Converts an amount between two currencies given as their exchange rate (base-currency units per
// one unit) and base flag: multiplied by the source's rate unless the source is the base currency,
// then divided by the target's rate unless the target is the base currency. The base currency's own
// rate is never used. nullopt when a rate that would be used is not a positive finite number, since
// such a rate can only give a meaningless amount.
struct CurrencyRate {
    double exchangeRate = 1.0;
    bool isBase = false;
};
std::optional<double> convertCurrencyAmount(double amount, CurrencyRate from, CurrencyRate to);

// ---- vouchers ----

namespace VoucherType {
// Made on this device.
inline const QString journal = QStringLiteral("JV");
inline const QString receipt = QStringLiteral("RV");
inline const QString payment = QStringLiteral("PV");
inline const QString contra = QStringLiteral("CV");
// Only pulled from the server.
inline const QString posReceipt = QStringLiteral("POS_RV");
inline const QString purchasePayment = QStringLiteral("PURCHASE_PV");
inline const QString purchaseReceipt = QStringLiteral("PURCHASE_RV");
inline const QString creditNote = QStringLiteral("CN");
inline const QString debitNote = QStringLiteral("DN");
inline const QString expense = QStringLiteral("EV");
} // namespace VoucherType

namespace VoucherStatus {
inline const QString draft = QStringLiteral("draft");
inline const QString approved = QStringLiteral("approved");
// An approved voucher that has been reversed.
inline const QString cancelled = QStringLiteral("cancelled");
// Written by the server only: statements read "posted" as approved, and "reversed" is shown as a
// status of its own.
inline const QString posted = QStringLiteral("posted");
inline const QString reversed = QStringLiteral("reversed");
} // namespace VoucherStatus

// The vouchers whose lines make up what a party owes or is owed (supplier dues, a supplier's
// balance, a contact's statement), as an SQL condition on the vouchers table under `alias`:
// approved, or "posted" as the server may write it, and neither a reversal nor reversed. A
// reversal and the voucher it reverses drop out together, whichever of the two carries the mark,
// so the dues, the balance and the statement always agree.
QString partyLedgerVoucherCondition(const QString &alias);

// The number of a voucher when the number pool cannot issue one: the type code, "-DRAFT-" and the
// first eight characters of a new version-4 UUID in upper case.
QString draftVoucherNumber(const QString &typeCode, const QString &uuid = newUuidV4());

// idempotency_key of a reversal voucher: it names the voucher it reverses, so a reversal sent twice
// is one reversal on the server.
QString reversalIdempotencyKey(const QString &reversedVoucherId);

// return_ref of the local voucher that a return books.
enum class ReturnKind { Sales, Purchase };
QString returnVoucherRef(ReturnKind kind, const QString &returnId);

// ---- supplier payments ----

// supplier_payments.payment_method. (A sale's payment method is the point of sale's own
// PaymentMethod.)
namespace SupplierPaymentMethod {
inline const QString cash = QStringLiteral("cash");
inline const QString bank = QStringLiteral("bank"); // bank transfer
inline const QString check = QStringLiteral("check"); // always with a check_number when recorded here
} // namespace SupplierPaymentMethod

// The notes of a reversed payment: the old notes (none counting as the empty text) followed by
// " [REVERSED]" when the server accepted the reversal, or " [REVERSED-QUEUED]" while it waits in the
// outbound queue.
enum class ReversalState { Accepted, Queued };
QString reversedPaymentNotes(const std::optional<QString> &notes, ReversalState state);

// ---- fixed assets, salaries ----
// A partner's status, an asset's status and its depreciation method are the features' own enums
// (features/partners, features/fixed_assets), which write these columns' texts.

// current_value of an asset kept on the device: the purchase price less the accumulated
// depreciation, kept between 0 and the purchase price.
double fixedAssetCurrentValue(double purchasePrice, double accumulatedDepreciation);

namespace PaymentFrequency {
inline const QString monthly = QStringLiteral("monthly");
inline const QString weekly = QStringLiteral("weekly");
inline const QString biweekly = QStringLiteral("biweekly");
} // namespace PaymentFrequency

// ---- attendance ----

namespace AttendanceStatus {
inline const QString present = QStringLiteral("present");
inline const QString absent = QStringLiteral("absent");
inline const QString late = QStringLiteral("late");
inline const QString halfDay = QStringLiteral("half_day");
inline const QString leave = QStringLiteral("leave");
} // namespace AttendanceStatus

// How payroll generation counts a day: present, late and half_day are days worked, absent a day
// absent; leave (or anything else) counts in neither.
bool attendanceCountsAsWorked(const QString &status);
bool attendanceCountsAsAbsent(const QString &status);

// A half-open range of instants, [from, until).
struct TimeRange {
    QDateTime from;
    QDateTime until;
    bool contains(const QDateTime &t) const { return t >= from && t < until; }
};

// attendances.date holds the local midnight at which the day begins. One day is read as the 24
// hours from that midnight; one month from its first midnight up to the first midnight of the next.
QDateTime attendanceDate(QDate day);
TimeRange attendanceDayRange(QDate day);
TimeRange attendanceMonthRange(int year, int month);

// check_in and check_out: "HH:mm" on the 24-hour clock.
QString attendanceClockText(QTime time);
// hours_worked from the two clock texts as decimal hours (8.5), never below 0; 0 when either text
// is not a clock time.
double attendanceHoursWorked(const QString &checkIn, const QString &checkOut);

// ---- payroll ----

namespace PayrollStatus {
inline const QString draft = QStringLiteral("draft");
inline const QString approved = QStringLiteral("approved");
inline const QString paid = QStringLiteral("paid");
} // namespace PayrollStatus

namespace PayrollItemStatus {
inline const QString pending = QStringLiteral("pending");
inline const QString paid = QStringLiteral("paid");
} // namespace PayrollItemStatus

// The reference of a generated payroll: "PAY-", the year, "-" and the month in two digits.
QString payrollReference(int year, int month);

// ---- admin roles ----

// admin_roles.modules: a JSON array of module permission keys, held as text.
QString roleModulesText(const QList<ModulePermission> &modules);
// The permissions a modules text grants, each once, in the order of the text. Entries that are no
// permission's key are dropped; a text that is not a JSON array grants nothing.
QList<ModulePermission> roleModulesFromText(const QString &text);
// The modules text of a role as the server sends it: its list encoded again, a text that holds a
// JSON list decoded first, and "[]" for any other value.
QString roleModulesTextFromServer(const Json &modules);

} // namespace velmora
