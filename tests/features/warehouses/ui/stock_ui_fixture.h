#pragma once

// What the warehouse, stock and transfer screen tests share: a signed-in session that may open
// the stock screens, rows put straight into its tables, readers of single columns, and the
// dialogs and toasts the screens raise.

#include "core/db/app_database.h"
#include "core/platform/uuid.h"
#include "core/router/ui/router_view.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_modal.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"
#include "core/db/database_test_support.h"

#include <QTest>

#include <optional>

namespace velmora::test {

struct StockSession {
    SessionFixture session;
    std::shared_ptr<AppDatabase> db;

    explicit StockSession(const QString &language = QStringLiteral("en"), int width = 1100, int height = 760)
        : session({.permissions = {ModulePermission::stock}, .language = language, .width = width, .height = height})
        , db(session.scope().read(appDatabaseProvider))
    {
    }

    ProviderScope &scope() { return session.scope(); }
    void screenshot(const QString &name) const { session.screenshot(name); }
    QWidget *window() const { return session.window(); }

    template <typename Screen> Screen *open(const QString &location)
    {
        session.go(location);
        settle(3);
        return qobject_cast<Screen *>(session.view()->currentScreen());
    }
    template <typename Screen> Screen *current() const { return qobject_cast<Screen *>(session.view()->currentScreen()); }

    // A warehouse named {"ar": arabic, "en": english}.
    void warehouse(const QString &id, const QString &arabic, const QString &english, const QString &code,
                   WarehousesCompanion rest = {})
    {
        const QString name = QStringLiteral("{\"ar\":\"") + arabic + QStringLiteral("\",\"en\":\"") + english + QStringLiteral("\"}");
        result(db->into(db->warehouses()).insert(WarehousesCompanion::insert(id, name, code, rest)));
    }
    void product(const QString &id, const QString &name, double quantity, ProductsCompanion rest = {})
    {
        rest.quantity = quantity;
        result(db->into(db->products()).insert(ProductsCompanion::insert(id, name, 10, rest)));
    }
    void stock(const QString &warehouseId, const QString &productId, double quantity,
               std::optional<QString> variantId = std::nullopt)
    {
        result(db->into(db->warehouseStocks())
                   .insert(WarehouseStocksCompanion::insert(newUuidV4(), warehouseId, productId,
                                                            {.variantId = variantId, .quantity = quantity})));
    }
    void exec(const QString &sql, SqlArgs args = {}) { finish(db->customStatement(sql, std::move(args))); }
    // A write to one table that the screens watching it see, as a pull's would be.
    void update(const QString &table, const QString &sql, SqlArgs args = {})
    {
        (void)result(db->customUpdate(sql, std::move(args), TableSet{table}));
    }
    // The first column of the first row in text form: "<null>" for NULL, "<none>" without a row.
    QString value(const QString &sql, SqlArgs args = {})
    {
        const auto rows = result(db->customSelect(sql, std::move(args)).get());
        if (rows.empty())
            return QStringLiteral("<none>");
        const SqlValue &v = rows.front().at(0);
        if (v.isNull())
            return QStringLiteral("<null>");
        return v.isInteger() ? QString::number(v.integer()) : v.isReal() ? QString::number(v.real()) : v.text();
    }

    // The confirmation dialog that is open, once it is.
    VConfirmDialog *dialog() const
    {
        VConfirmDialog *found = nullptr;
        (void)QTest::qWaitFor([&] {
            for (VConfirmDialog *d : window()->findChildren<VConfirmDialog *>()) {
                if (VModalLayer::of(d) && !VModalLayer::of(d)->isFinished())
                    found = d;
            }
            return found != nullptr;
        });
        return found;
    }
    // Waits until the dialog or sheet holding the widget has come fully in, for a picture.
    void waitShown(QWidget *content) const
    {
        if (QPointer<VModalLayer> layer = VModalLayer::of(content))
            (void)QTest::qWaitFor([&] { return !layer || layer->progress() >= 1.0; });
    }
    // Answers the open dialog and waits for it to go.
    bool answer(bool confirm)
    {
        VConfirmDialog *d = dialog();
        if (!d)
            return false;
        QPointer<VModalLayer> layer(VModalLayer::of(d));
        QTest::mouseClick(confirm ? d->confirmButton() : d->cancelButton(), Qt::LeftButton);
        return QTest::qWaitFor([&] { return !layer || layer->isFinished(); });
    }
    // The messages of the toasts shown now, oldest first.
    QStringList toasts() const
    {
        QStringList out;
        for (VToast *t : window()->findChildren<VToast *>())
            if (t->isVisible())
                out << t->message();
        return out;
    }
    // Waits for a toast with that message; the kind it was shown with.
    std::optional<VToastKind> waitForToast(const QString &message) const
    {
        std::optional<VToastKind> kind;
        (void)QTest::qWaitFor([&] {
            for (VToast *t : window()->findChildren<VToast *>())
                if (t->isVisible() && t->message() == message)
                    kind = t->options().kind;
            return kind.has_value();
        });
        return kind;
    }
};

} // namespace velmora::test
