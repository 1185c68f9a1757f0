#pragma once

// What the voucher widget and screen tests share: rows written straight to the tables a voucher
// screen reads (each write wakes the watching queries, as a write of the program would), and a
// window bound to a scope over a migrated database for tests of one widget.

#include "../../../core/db/database_test_support.h"
#include "core/db/app_database.h"
#include "core/l10n/locale_provider.h"
#include "core/platform/provider_scope.h"
#include "core/theme/ui/app_appearance.h"
#include "shared/widgets/v_modal.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"

#include <QDateTime>
#include <QTest>
#include <QWidget>

#include <memory>
#include <optional>

namespace velmora::test {

struct AccountRow {
    QString id;
    QString code;
    QString name;
    QString type = QStringLiteral("asset");
    std::optional<QString> nameAr;
    std::optional<QString> defaultFor;
    bool isParent = false;
    bool active = true;
    qint64 createdAt = 1'700'000'000;
    std::optional<QString> serverId;
};

struct VoucherRow {
    QString id;
    QString number;
    QString type = QStringLiteral("JV");
    QString status = QStringLiteral("draft");
    QDateTime date = QDateTime(QDate(2026, 3, 7), QTime(10, 0));
    double total = 0.0;
    std::optional<QString> description;
    std::optional<QString> reverseOf;
    std::optional<QString> reversedBy;
    bool synced = true;
};

class VoucherTables {
public:
    explicit VoucherTables(std::shared_ptr<AppDatabase> db) : _db(std::move(db)) {}

    void exec(const QString &sql, SqlArgs args = {}) const
    {
        result(_db->customUpdate(sql, std::move(args),
                                 {"accounts", "currencies", "cost_centers", "vouchers", "voucher_items", "contacts"}));
    }
    std::vector<QueryRow> rows(const QString &sql, SqlArgs args = {}) const { return result(_db->customSelect(sql, std::move(args)).get()); }

    void account(const AccountRow &a) const
    {
        const auto opt = [](const std::optional<QString> &v) { return v ? SqlValue(*v) : SqlValue(); };
        exec(QStringLiteral("INSERT INTO accounts (id, code, name, name_ar, type, nature, default_for, is_parent, active, "
                            "created_at, server_id, synced) VALUES (?, ?, ?, ?, ?, 'debit', ?, ?, ?, ?, ?, 1)"),
             {a.id, a.code, a.name, opt(a.nameAr), a.type, opt(a.defaultFor), qint64(a.isParent), qint64(a.active), a.createdAt,
              opt(a.serverId)});
    }
    void currency(const QString &id, const QString &code, const QString &symbol, double rate, bool isBase, bool active = true) const
    {
        exec(QStringLiteral("INSERT INTO currencies (id, currency_code, currency_symbol, exchange_rate, is_base, active) "
                            "VALUES (?, ?, ?, ?, ?, ?)"),
             {id, code, symbol, rate, qint64(isBase), qint64(active)});
    }
    void costCenter(const QString &id, const QString &code, const QString &name, bool active = true) const
    {
        exec(QStringLiteral("INSERT INTO cost_centers (id, code, name, is_active) VALUES (?, ?, ?, ?)"), {id, code, name, qint64(active)});
    }
    void contact(const QString &id, const QString &name, bool customer, bool supplier, std::optional<QString> phone = std::nullopt) const
    {
        exec(QStringLiteral("INSERT INTO contacts (id, name, phone, is_customer, is_supplier) VALUES (?, ?, ?, ?, ?)"),
             {id, name, phone ? SqlValue(*phone) : SqlValue(), qint64(customer), qint64(supplier)});
    }
    void voucher(const VoucherRow &v) const
    {
        const auto opt = [](const std::optional<QString> &s) { return s ? SqlValue(*s) : SqlValue(); };
        exec(QStringLiteral("INSERT INTO vouchers (id, voucher_number, type, status, voucher_date, created_at, total_amount, "
                            "description, reverse_of_id, reversed_by_voucher_id, synced) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {v.id, v.number, v.type, v.status, v.date.toSecsSinceEpoch(), v.date.toSecsSinceEpoch(), v.total, opt(v.description),
              opt(v.reverseOf), opt(v.reversedBy), qint64(v.synced)});
    }
    void item(const QString &voucherId, const QString &accountName, double debit, double credit,
              std::optional<QString> description = std::nullopt) const
    {
        exec(QStringLiteral("INSERT INTO voucher_items (id, voucher_id, account_id, account_name, debit, credit, description) "
                            "VALUES (lower(hex(randomblob(16))), ?, 'acc', ?, ?, ?, ?)"),
             {voucherId, accountName, debit, credit, description ? SqlValue(*description) : SqlValue()});
    }

private:
    std::shared_ptr<AppDatabase> _db;
};

// A scope over a migrated database, in a language, with a window bound to it.
struct VoucherWidgetFixture {
    TestEnvironment env;
    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<QWidget> window;

    explicit VoucherWidgetFixture(const QString &language = QStringLiteral("en"), std::vector<ProviderOverride> overrides = {})
    {
        copyMigratedDatabase();
        QCoro::waitFor(env.preferences().setString(QStringLiteral("locale"), language));
        scope = std::make_unique<ProviderScope>(std::move(overrides));
        if (!QTest::qWaitFor([this] { return scope->notifier(localeProvider)->isLoaded(); }))
            qFatal("the language did not load");
        window = std::make_unique<QWidget>();
        scope->bind(window.get());
        new AppAppearance(*scope, window.get());
        window->resize(600, 800);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qFatal("the window was not shown");
    }
    ~VoucherWidgetFixture()
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoro::waitFor(db()->close());
        scope->disposeAll();
    }
    std::shared_ptr<AppDatabase> db() const { return scope->read(appDatabaseProvider); }
    VoucherTables tables() const { return VoucherTables(db()); }

    // The open modal content of that type, once it shows.
    template <typename T> T *openModal() const
    {
        T *found = nullptr;
        QTest::qWaitFor([&] {
            for (T *candidate : window->findChildren<T *>()) {
                VModalLayer *layer = VModalLayer::of(candidate);
                if (layer && !layer->isFinished())
                    found = candidate;
            }
            return found != nullptr;
        });
        return found;
    }
};

} // namespace velmora::test
