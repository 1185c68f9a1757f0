#pragma once

// What the stock take screen tests share: a signed-in session that may open the stock take
// screens, rows put straight into its tables, readers of single columns, and the toasts shown.

#include "core/db/app_database.h"
#include "core/db/database_test_support.h"
#include "core/router/ui/router_view.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_modal.h"
#include "shared/widgets/v_toast.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"

#include <QTest>

#include <optional>

namespace velmora::test {

struct StockTakeSession {
    SessionFixture session;
    std::shared_ptr<AppDatabase> db;

    explicit StockTakeSession(const QString &language = QStringLiteral("en"), int width = 1100, int height = 800)
        : session({.permissions = {ModulePermission::stockTake, ModulePermission::stock}, .language = language,
                   .width = width, .height = height})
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

    void exec(const QString &sql, SqlArgs args = {}) { finish(db->customStatement(sql, std::move(args))); }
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
    // Answers the confirmation dialog once it is open, and waits for it to go.
    bool answer(bool confirm)
    {
        VConfirmDialog *d = nullptr;
        (void)QTest::qWaitFor([&] {
            for (VConfirmDialog *c : window()->findChildren<VConfirmDialog *>())
                if (VModalLayer::of(c) && !VModalLayer::of(c)->isFinished())
                    d = c;
            return d != nullptr;
        });
        if (!d)
            return false;
        QPointer<VModalLayer> layer(VModalLayer::of(d));
        QTest::mouseClick(confirm ? d->confirmButton() : d->cancelButton(), Qt::LeftButton);
        return QTest::qWaitFor([&] { return !layer || layer->isFinished(); });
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
