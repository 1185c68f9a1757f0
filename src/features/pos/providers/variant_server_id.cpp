/*
 * Asks the server for the variants of one product, picks the one whose name matches and writes its
 * id into the local variant row. Missing input, a reply of another shape and a caught exception
 * end in the same empty result, so a caller has one case to handle.
 */
#include "features/pos/providers/variant_server_id.h"

#include "core/api/api_providers.h"
#include "core/api/http_client.h"
#include "core/db/app_database.h"
#include "core/platform/debug_log.h"
#include "core/platform/json.h"

#include <QUrl>

#include <exception>

namespace velmora {

// Product and variant are taken by value and so live in the coroutine across its waits; `scope` is
// a bare pointer and has to outlive the call.
QCoro::Task<std::optional<QString>> lookUpVariantServerId(ProviderScope *scope, Product product, ProductVariant variant)
{
    if (!product.serverId || !scope)
        co_return std::nullopt;
    // One handler covers the request, the reading of the reply and the write to the row.
    try {
        auto client = scope->read(tenantClientProvider);
        // The id comes from the server; as one path segment it cannot reach another endpoint.
        auto request = client->get(QStringLiteral("/product-variant/by-product/") +
                                   QString::fromLatin1(QUrl::toPercentEncoding(*product.serverId)));
        const HttpResponse response = co_await request;
        const Json &data = response.data;
        if (!data.is_object() || !data.contains("variants") || !data.at("variants").is_array())
            co_return std::nullopt;
        for (const Json &entry : data.at("variants")) {
            if (!entry.is_object() || jsonTextAt(entry, "name") != variant.name)
                continue;
            const std::optional<QString> id = jsonTextAt(entry, "id");
            if (id) {
                auto db = scope->read(appDatabaseProvider);
                auto &v = db->productVariants();
                auto update = db->update(v);
                update.where(v.id.equals(variant.id));
                auto writing = update.write(ProductVariantsCompanion{.serverId = id});
                co_await writing;
                debugLog(QStringLiteral("POS"), QStringLiteral("variant serverId resolved from API: ") + *id);
            }
            // The first entry with the name decides: if it carries no id the answer is none, and
            // later entries of the same name are not tried.
            co_return id;
        }
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("POS"), QStringLiteral("variant serverId API resolve failed: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

} // namespace velmora
