/*
 * Lets a test drive these screens and then see which paths they tried to open or copy.
 * csvScreenOptions() overrides the export service's provider, and the override puts the recording
 * service it builds into a holder shared with the fixture. A test goes to a screen with open(),
 * acts on it, then checks the recorded paths, the last toast or the database.
 */
#pragma once

// A signed-in session for the product export and import screens, whose export service records the
// files it is asked to show or copy instead of calling the desktop.

#include "core/db/app_database.h"
#include "core/db/database_test_support.h"
#include "core/platform/clock.h"
#include "core/platform/scope_reader.h"
#include "core/router/ui/router_view.h"
#include "features/products/data/product_export_service.h"
#include "shared/widgets/v_toast.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"

#include <QStringList>

#include <memory>

namespace velmora::test {

class RecordingExportService : public ProductExportService {
public:
    using ProductExportService::ProductExportService;

    bool openFolder(const QString &filePath) override
    {
        opened << filePath;
        return true;
    }
    void copyPath(const QString &filePath) override { copied << filePath; }

    QStringList opened;
    QStringList copied;
};

struct RecordingExportHolder {
    std::shared_ptr<RecordingExportService> service;
};

// The lambda captures the holder by value, so it shares ownership with the fixture. If the
// provider is built again, the holder points to the newer service.
inline SessionFixture::Options csvScreenOptions(const QString &language, std::shared_ptr<RecordingExportHolder> holder)
{
    SessionFixture::Options options{.language = language, .width = 1000, .height = 760};
    options.overrides.push_back(productExportServiceProvider.overrideWith([holder](Ref &ref) {
        holder->service = std::make_shared<RecordingExportService>(scopeReader(ref, appDatabaseProvider), ref.read(clockProvider));
        return std::shared_ptr<ProductExportService>(holder->service);
    }));
    return options;
}

class ProductCsvScreenFixture : public SessionFixture {
public:
    // The base class is initialised before _holder, so the options take their copy of the holder
    // first and the move afterwards cannot empty it.
    explicit ProductCsvScreenFixture(const QString &language = QStringLiteral("en"),
                                     std::shared_ptr<RecordingExportHolder> holder = std::make_shared<RecordingExportHolder>())
        : SessionFixture(csvScreenOptions(language, holder)), _holder(std::move(holder))
    {
    }

    std::shared_ptr<AppDatabase> db() { return scope().read(appDatabaseProvider); }
    void exec(const QString &sql, SqlArgs args = {}) { finish(db()->customStatement(sql, std::move(args))); }
    QString value(const QString &sql)
    {
        const auto rows = result(db()->customSelect(sql).get());
        if (rows.empty() || rows.front().at(0).isNull())
            return QStringLiteral("<none>");
        const SqlValue &v = rows.front().at(0);
        return v.isInteger() ? QString::number(v.integer()) : v.isReal() ? QString::number(v.real()) : v.text();
    }
    // The export service the screens use (made on first use).
    RecordingExportService *exportService()
    {
        // Reading the provider runs the override that fills the holder; without it the pointer
        // returned could still be null.
        scope().read(productExportServiceProvider);
        return _holder->service.get();
    }

    template <typename T> T *open(const QString &location)
    {
        go(location);
        settle(3);
        // Null when the current screen is not a T, so callers check the result before using it.
        return qobject_cast<T *>(view()->currentScreen());
    }

    QString lastToast() const
    {
        const auto toasts = window()->findChildren<VToast *>();
        return toasts.isEmpty() ? QString() : toasts.last()->message();
    }

private:
    std::shared_ptr<RecordingExportHolder> _holder;
};

} // namespace velmora::test
