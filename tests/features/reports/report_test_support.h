#pragma once

// What the report tests share: a time zone pinned for the whole test executable run (a zone three
// hours east of UTC, so a bound or a day taken in UTC instead of local time lands on the wrong
// side), local date-times from their parts, and the rows of a small ledger and shop written
// straight to the tables.

#include "core/db/app_database.h"
#include "core/db/database_test_support.h"
#include "core/platform/uuid.h"

#include <QDateTime>
#include <QString>

#include <ctime>
#include <optional>
#include <vector>

namespace velmora::test {

inline void pinReportTimeZone()
{
    qputenv("TZ", "Asia/Riyadh");
    tzset();
}

inline QDateTime local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
}

class ReportRows {
public:
    explicit ReportRows(std::shared_ptr<AppDatabase> db) : _db(std::move(db)) {}

    void exec(const QString &sql, SqlArgs args = {})
    {
        result(_db->customUpdate(sql, std::move(args),
                                 {"accounts", "vouchers", "voucher_items", "contacts", "orders", "sales_returns"}));
    }

    void account(const QString &id, const QString &code, const QString &type, const QString &nature, double opening = 0,
                 bool parent = false, std::optional<QString> defaultFor = std::nullopt, std::optional<QString> nameAr = std::nullopt)
    {
        exec(QStringLiteral("INSERT INTO accounts (id, code, name, name_ar, type, nature, opening_balance, current_balance, is_parent, "
                            "default_for) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {id, code, QString(QStringLiteral("Account ") + code), nameAr ? SqlValue(*nameAr) : SqlValue(), type, nature, opening, opening,
              parent ? 1 : 0, defaultFor ? SqlValue(*defaultFor) : SqlValue()});
    }

    void contact(const QString &id, const QString &name, bool customer, bool supplier = false)
    {
        exec(QStringLiteral("INSERT INTO contacts (id, name, is_customer, is_supplier) VALUES (?, ?, ?, ?)"),
             {id, name, customer ? 1 : 0, supplier ? 1 : 0});
    }

    struct Line {
        QString account;
        double debit = 0;
        double credit = 0;
    };

    // A voucher and its lines.
    void voucher(const QString &id, const QDateTime &date, const std::vector<Line> &lines, const QString &status = QStringLiteral("approved"),
                 std::optional<QString> contact = std::nullopt, std::optional<QString> reverseOf = std::nullopt)
    {
        exec(QStringLiteral("INSERT INTO vouchers (id, voucher_number, type, status, contact_id, voucher_date, reverse_of_id) "
                            "VALUES (?, ?, 'JV', ?, ?, ?, ?)"),
             {id, QString(QStringLiteral("JV-") + id), status, contact ? SqlValue(*contact) : SqlValue(), date.toSecsSinceEpoch(),
              reverseOf ? SqlValue(*reverseOf) : SqlValue()});
        for (const Line &line : lines)
            exec(QStringLiteral("INSERT INTO voucher_items (id, voucher_id, account_id, account_name, debit, credit) "
                                "VALUES (?, ?, ?, '', ?, ?)"),
                 {newUuidV4(), id, line.account, line.debit, line.credit});
    }

    struct Sale {
        double amount = 0;
        double tax = 0;
        double discount = 0;
        double coupon = 0;
        QString method = QStringLiteral("cash");
        QString status = QStringLiteral("completed");
        bool pendingDeletion = false;
    };
    void order(const QDateTime &created, const Sale &sale)
    {
        exec(QStringLiteral("INSERT INTO orders (id, order_amount, total_tax, total_discount, coupon_discount, payment_method, "
                            "order_status, created_at, pending_deletion) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {newUuidV4(), sale.amount, sale.tax, sale.discount, sale.coupon, sale.method, sale.status, created.toSecsSinceEpoch(),
              sale.pendingDeletion ? 1 : 0});
    }
    void salesReturn(const QDateTime &date, double amount, double tax, const QString &status)
    {
        exec(QStringLiteral("INSERT INTO sales_returns (id, return_number, return_date, status, total_amount, tax_amount) "
                            "VALUES (?, ?, ?, ?, ?, ?)"),
             {newUuidV4(), QString(QStringLiteral("SR-") + newUuidV4().left(6)), date.toSecsSinceEpoch(), status, amount, tax});
    }

    // Cash 1110 and Capital 3100 opened at 1000, Sales 4100, Rent 5100 and a parent "1"; approved
    // V1 on 10 March (Dr Cash / Cr Sales 200), V2 on 31 March at 22:00 (Dr Rent / Cr Cash 50) and
    // V5 on 1 April at 00:00 (Dr Cash / Cr Sales 30); a draft of 999 and an approved reversal
    // mirror of V1, which count nowhere.
    void ledger(int year = 2025)
    {
        account(QStringLiteral("parent"), QStringLiteral("1"), QStringLiteral("asset"), QStringLiteral("debit"), 0, true);
        account(QStringLiteral("cash"), QStringLiteral("1110"), QStringLiteral("asset"), QStringLiteral("debit"), 1000, false,
                std::nullopt, QStringLiteral("الصندوق"));
        account(QStringLiteral("capital"), QStringLiteral("3100"), QStringLiteral("equity"), QStringLiteral("credit"), 1000);
        account(QStringLiteral("sales"), QStringLiteral("4100"), QStringLiteral("revenue"), QStringLiteral("credit"));
        account(QStringLiteral("rent"), QStringLiteral("5100"), QStringLiteral("expense"), QStringLiteral("debit"));
        voucher(QStringLiteral("v1"), local(year, 3, 10, 12), {{QStringLiteral("cash"), 200, 0}, {QStringLiteral("sales"), 0, 200}});
        voucher(QStringLiteral("v2"), local(year, 3, 31, 22), {{QStringLiteral("rent"), 50, 0}, {QStringLiteral("cash"), 0, 50}});
        voucher(QStringLiteral("v5"), local(year, 4, 1, 0), {{QStringLiteral("cash"), 30, 0}, {QStringLiteral("sales"), 0, 30}});
        voucher(QStringLiteral("draft"), local(year, 3, 12), {{QStringLiteral("cash"), 999, 0}, {QStringLiteral("sales"), 0, 999}},
                QStringLiteral("draft"));
        voucher(QStringLiteral("mirror"), local(year, 3, 11), {{QStringLiteral("sales"), 200, 0}, {QStringLiteral("cash"), 0, 200}},
                QStringLiteral("approved"), std::nullopt, QStringLiteral("v1"));
    }

    // 1 and 2 March: two counted orders on the 1st (cash 100 with tax 10, discount 5 and coupon 2;
    // a pending card order of 50 with tax 5), a cancelled 70 and an order of 500 waiting for its
    // deletion; one of 40 with tax 4 at 23:59:59 on the 2nd; 1000 at midnight of the 3rd; an
    // approved return of 30 with tax 3 on the 1st and a draft one on the 2nd.
    void shop(int year = 2025)
    {
        order(local(year, 3, 1, 9), {.amount = 100, .tax = 10, .discount = 5, .coupon = 2});
        order(local(year, 3, 1, 15), {.amount = 50, .tax = 5, .method = QStringLiteral("card"), .status = QStringLiteral("pending")});
        order(local(year, 3, 1, 16), {.amount = 70, .tax = 7, .status = QStringLiteral("cancelled")});
        order(local(year, 3, 1, 17), {.amount = 500, .tax = 50, .pendingDeletion = true});
        order(local(year, 3, 2, 23, 59, 59), {.amount = 40, .tax = 4});
        order(local(year, 3, 3, 0, 0, 0), {.amount = 1000, .tax = 100});
        salesReturn(local(year, 3, 1, 18), 30, 3, QStringLiteral("approved"));
        salesReturn(local(year, 3, 2, 10), 20, 2, QStringLiteral("draft"));
    }

private:
    std::shared_ptr<AppDatabase> _db;
};

} // namespace velmora::test
