/*
 * Turns ledger, attendance, payroll and role data into the texts and numbers their columns hold.
 * The functions keep no state between calls apart from two constant key lists, and none of them
 * touches the database. Bad input mostly yields a neutral result, such as 0 hours or an empty
 * permission list, while a currency conversion returns nullopt so that its caller has to handle
 * the failure. Role permissions go out through roleModulesText and come back through
 * roleModulesFromText, which does the filtering.
 */
#include "core/db/ledger_values.h"

#include "core/auth/current_user_profile.h"

#include <cmath>

namespace velmora {

QString accountNatureForType(const QString &type)
{
    return type == AccountType::asset || type == AccountType::expense ? AccountNature::debit : AccountNature::credit;
}

double accountBalanceEffect(const QString &nature, double debit, double credit)
{
    // For a credit account, a debit of 30 and a credit of 100 give +70; for a debit account, -70.
    return nature == AccountNature::debit ? debit - credit : credit - debit;
}

const QStringList &accountFormRoleKeys()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QStringList keys{
        AccountRole::mainCash,  AccountRole::pettyCash,       AccountRole::bank,    AccountRole::accountsReceivable,
        AccountRole::inventory, AccountRole::accountsPayable, AccountRole::capital, AccountRole::salesRevenue,
    };
    return keys;
}

const QStringList &accountSubTypeKeys()
{
    static const QStringList keys{
        QStringLiteral("asset_cash"),          QStringLiteral("asset_bank"),
        QStringLiteral("asset_receivable"),    QStringLiteral("asset_inventory"),
        QStringLiteral("asset_fixed"),         QStringLiteral("asset_prepaid"),
        QStringLiteral("asset_current_other"), QStringLiteral("asset_non_current_other"),
        QStringLiteral("liability_payable"),   QStringLiteral("liability_credit_card"),
        QStringLiteral("liability_tax_payable"), QStringLiteral("liability_current_other"),
        QStringLiteral("liability_non_current"), QStringLiteral("equity_capital"),
        QStringLiteral("equity_retained"),     QStringLiteral("equity_other"),
        QStringLiteral("revenue_operating"),   QStringLiteral("revenue_other"),
        QStringLiteral("expense_direct_cost"), QStringLiteral("expense_operating"),
        QStringLiteral("expense_depreciation"), QStringLiteral("expense_other"),
    };
    return keys;
}

std::optional<double> convertCurrencyAmount(double amount, CurrencyRate from, CurrencyRate to)
{
    // The finite test is needed beside the comparison because infinity is also greater than 0.
    const auto usable = [](double rate) { return std::isfinite(rate) && rate > 0.0; };
    double value = amount;
    if (!from.isBase) {
        if (!usable(from.exchangeRate))
            return std::nullopt;
        value *= from.exchangeRate;
    }
    // The value is in base currency here: 10 at a source rate of 4 is 40, and a target rate of 2
    // makes it 20.
    if (!to.isBase) {
        if (!usable(to.exchangeRate))
            return std::nullopt;
        value /= to.exchangeRate;
    }
    return value;
}

QString draftVoucherNumber(const QString &typeCode, const QString &uuid)
{
    return typeCode + QStringLiteral("-DRAFT-") + uuid.left(8).toUpper();
}

QString partyLedgerVoucherCondition(const QString &alias)
{
    const QString v = alias + QLatin1Char('.');
    // COALESCE makes NULL count as empty. A bare comparison of NULL with '' is not true in SQL and
    // would drop every voucher whose links are unset.
    return QString(v + QStringLiteral("status IN ('approved', 'posted') AND COALESCE(") + v
                   + QStringLiteral("reverse_of_id, '') = '' AND COALESCE(") + v + QStringLiteral("reversed_by_voucher_id, '') = ''"));
}

QString reversalIdempotencyKey(const QString &reversedVoucherId)
{
    return QStringLiteral("reverse-voucher-") + reversedVoucherId;
}

QString returnVoucherRef(ReturnKind kind, const QString &returnId)
{
    // The prefix keeps a sales return and a purchase return apart even if their ids are equal.
    const QString prefix = kind == ReturnKind::Sales ? QStringLiteral("sales_return:") : QStringLiteral("purchase_return:");
    return prefix + returnId;
}

QString reversedPaymentNotes(const std::optional<QString> &notes, ReversalState state)
{
    const QString mark = state == ReversalState::Accepted ? QStringLiteral(" [REVERSED]") : QStringLiteral(" [REVERSED-QUEUED]");
    return notes.value_or(QString()) + mark;
}

double fixedAssetCurrentValue(double purchasePrice, double accumulatedDepreciation)
{
    double value = purchasePrice - accumulatedDepreciation;
    // Takes effect when the accumulated depreciation is negative: 100 less -20 would be 120 and
    // becomes 100.
    if (value > purchasePrice)
        value = purchasePrice;
    // Comes after the upper limit, so a negative purchase price also ends at 0.
    if (value < 0.0)
        value = 0.0;
    return value;
}

bool attendanceCountsAsWorked(const QString &status)
{
    return status == AttendanceStatus::present || status == AttendanceStatus::late || status == AttendanceStatus::halfDay;
}

bool attendanceCountsAsAbsent(const QString &status)
{
    return status == AttendanceStatus::absent;
}

QDateTime attendanceDate(QDate day)
{
    return QDateTime(day, QTime(0, 0), Qt::LocalTime);
}

TimeRange attendanceDayRange(QDate day)
{
    const QDateTime from = attendanceDate(day);
    return {from, from.addSecs(24 * 60 * 60)};
}

TimeRange attendanceMonthRange(int year, int month)
{
    const QDate first(year, month, 1);
    // addMonths carries over the year: December 2025 runs up to, but does not include, midnight on
    // 1 January 2026.
    return {attendanceDate(first), attendanceDate(first.addMonths(1))};
}

QString attendanceClockText(QTime time)
{
    return time.toString(QStringLiteral("HH:mm"));
}

double attendanceHoursWorked(const QString &checkIn, const QString &checkOut)
{
    const QTime in = QTime::fromString(checkIn, QStringLiteral("HH:mm"));
    const QTime out = QTime::fromString(checkOut, QStringLiteral("HH:mm"));
    if (!in.isValid() || !out.isValid())
        return 0.0;
    const int seconds = in.secsTo(out);
    // secsTo is negative when the second time is earlier on the clock, which gives 0. From 08:30
    // to 17:00 is 30600 seconds, or 8.5 hours.
    return seconds > 0 ? seconds / 3600.0 : 0.0;
}

QString payrollReference(int year, int month)
{
    return QStringLiteral("PAY-%1-%2").arg(year).arg(month, 2, 10, QLatin1Char('0'));
}

QString roleModulesText(const QList<ModulePermission> &modules)
{
    Json keys = Json::array();
    for (const ModulePermission m : modules)
        keys.push_back(toJson(modulePermissionKey(m)));
    return toJsonText(keys);
}

QList<ModulePermission> roleModulesFromText(const QString &text)
{
    QList<ModulePermission> out;
    const std::optional<Json> parsed = parseJson(text);
    if (!parsed || !parsed->is_array())
        return out;
    for (const Json &entry : *parsed) {
        if (!entry.is_string())
            continue;
        // An unknown key yields no value and is skipped without losing the rest of the list; a
        // repeated one keeps its first position.
        const std::optional<ModulePermission> m = modulePermissionFromKey(jsonString(entry));
        if (m && !out.contains(*m))
            out << *m;
    }
    return out;
}

QString roleModulesTextFromServer(const Json &modules)
{
    // The entries are not checked here, so unknown keys stay in the text until roleModulesFromText
    // drops them.
    if (modules.is_array())
        return toJsonText(modules);
    if (modules.is_string()) {
        // Only one level of text is decoded: a text holding another JSON string, rather than a
        // list, falls through to "[]".
        const std::optional<Json> inner = parseJson(jsonString(modules));
        if (inner && inner->is_array())
            return toJsonText(*inner);
    }
    return QStringLiteral("[]");
}

} // namespace velmora
