#pragma once

// A signed-in session for the catalogue's management screens: the screen of a location, the
// database the test fills and reads back, the outbound queue, the open dialog and the last toast.

#include "core/db/app_database.h"
#include "core/db/database_test_support.h"
#include "core/router/ui/router_view.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_modal.h"
#include "shared/widgets/v_toast.h"
#include "support/catalogue_fixture.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"

#include <QTest>

namespace velmora::test {

class CatalogueScreenFixture : public SessionFixture {
public:
    explicit CatalogueScreenFixture(const QString &language = QStringLiteral("en"), int width = 1000, int height = 760)
        : SessionFixture({.language = language, .width = width, .height = height})
    {
    }

    std::shared_ptr<AppDatabase> db() { return scope().read(appDatabaseProvider); }
    void exec(const QString &sql, SqlArgs args = {}) { finish(db()->customStatement(sql, std::move(args))); }
    // A write that the screens' watched lists of that table follow, as they follow the stores'.
    void change(const QString &table, const QString &sql, SqlArgs args = {})
    {
        result(db()->customUpdate(sql, std::move(args), TableSet{table}));
    }

    // The first column of the first row as text ("<null>" for NULL, "<none>" without a row).
    QString value(const QString &sql, SqlArgs args = {})
    {
        const auto rows = result(db()->customSelect(sql, std::move(args)).get());
        if (rows.empty())
            return QStringLiteral("<none>");
        const SqlValue &v = rows.front().at(0);
        if (v.isNull())
            return QStringLiteral("<null>");
        if (v.isInteger())
            return QString::number(v.integer());
        if (v.isReal())
            return QString::number(v.real());
        return v.text();
    }

    std::vector<QueuedEntry> queue()
    {
        std::vector<QueuedEntry> out;
        for (const QueryRow &r : result(db()->customSelect(QStringLiteral("SELECT * FROM sync_queue ORDER BY id")).get())) {
            QueuedEntry e;
            e.id = r.read<qint64>(u"id");
            e.endpoint = r.read<QString>(u"endpoint");
            e.entityId = r.read<QString>(u"entity_id");
            e.entityType = r.read<QString>(u"entity_type");
            e.method = r.read<QString>(u"method");
            e.operation = r.read<QString>(u"operation");
            e.status = r.read<QString>(u"status");
            e.priority = r.read<qint64>(u"priority");
            e.payload = parseJson(r.read<QString>(u"payload")).value_or(Json());
            out.push_back(std::move(e));
        }
        return out;
    }

    // Goes to the location and gives its screen as T (null when another screen shows).
    template <typename T> T *open(const QString &location)
    {
        go(location);
        settle(3);
        return qobject_cast<T *>(view()->currentScreen());
    }
    template <typename T> T *current() const { return qobject_cast<T *>(view()->currentScreen()); }

    // The top open child of type T of the window, once there is one (null after a wait).
    template <typename T> T *waitFor()
    {
        T *found = nullptr;
        [[maybe_unused]] const bool shown = QTest::qWaitFor([&] {
            const auto all = window()->findChildren<T *>();
            found = all.isEmpty() ? nullptr : all.last();
            return found != nullptr;
        });
        return found;
    }

    // The sheet or dialog that holds the widget, once it has risen in full (for a picture).
    void waitUntilShown(QWidget *content)
    {
        VModalLayer *layer = content ? VModalLayer::of(content) : nullptr;
        if (layer)
            QTRY_COMPARE(layer->progress(), 1.0);
        settle(2);
    }

    // Answers the open confirmation dialog; false when none opened.
    bool answer(bool confirm)
    {
        VConfirmDialog *dialog = waitFor<VConfirmDialog>();
        if (!dialog)
            return false;
        (confirm ? dialog->confirmButton() : dialog->cancelButton())->click();
        settle(2);
        return true;
    }

    QString lastToast() const
    {
        const auto toasts = window()->findChildren<VToast *>();
        return toasts.isEmpty() ? QString() : toasts.last()->message();
    }
};

} // namespace velmora::test
