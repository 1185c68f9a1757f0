#pragma once

// What the purchase filter widget tests share: a window over a temporary database in the light
// theme, in English or Arabic, with writers of the rows the sheets and chips read, and a finder of
// the sheet a test opened.

#include "core/db/database_test_support.h"
#include "core/platform/provider_scope.h"
#include "shared/widgets/v_modal.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/ui/gallery_look.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"

#include <QTest>
#include <QWidget>

#include <memory>

namespace velmora::test {

class PurchaseFilterWindow {
public:
    explicit PurchaseFilterWindow(bool arabic = false, QSize size = QSize(520, 900))
    {
        copyMigratedDatabase();
        applyLook(scope, Look{false, arabic});
        db = scope.read(appDatabaseProvider);
        window.setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        window.setAutoFillBackground(true);
        window.resize(size);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }
    ~PurchaseFilterWindow()
    {
        for (VModalLayer *layer : window.findChildren<VModalLayer *>())
            layer->dismiss();
        settle(2);
        finish(db->close());
    }

    // A write the watched queries of the tables see.
    void write(const QString &sql, TableSet tables, SqlArgs args = {}) { result(db->customUpdate(sql, std::move(args), std::move(tables))); }

    // The sheet of that kind still open over the window.
    template <typename T> T *open() const
    {
        for (T *w : window.findChildren<T *>()) {
            VModalLayer *layer = VModalLayer::of(w);
            if (layer && !layer->isFinished())
                return w;
        }
        return nullptr;
    }
    // Once the sheet holding `content` has risen in.
    void screenshot(QWidget *content, const QString &name)
    {
        if (VModalLayer *layer = VModalLayer::of(content))
            QTRY_COMPARE(layer->progress(), 1.0);
        QTest::qWait(FilterAnimationMs);
        saveScreenshot(&window, name);
    }

    static constexpr int FilterAnimationMs = 300;

    TestEnvironment env;
    ProviderScope scope;
    std::shared_ptr<AppDatabase> db;
    QWidget window;
};

} // namespace velmora::test
