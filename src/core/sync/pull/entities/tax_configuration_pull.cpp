// The taxes' own rules (core/sync/entities/tax_configurations.sync gives the rest, the Arabic name
// among it): the name as the tax list sends it, and a tax made here and not yet linked adopted by the server's tax of the same
// name and rate.
#include "core/sync/pull/frames/master_data_pull_frame.h"

#include <stdexcept>

namespace velmora {

namespace {

bool hasName(const Json &row)
{
    for (const char *key : {"name", "name_en"}) {
        const auto it = row.find(key);
        if (it != row.end() && !it->is_null())
            return true;
    }
    return false;
}

// The name under "name" (a text, or both languages), else under "name_en", the name the device's
// create sends it by; an absent name is the server id.
QString taxName(const Json &row, const QString &serverId)
{
    auto it = row.find("name");
    if (it == row.end() || it->is_null())
        it = row.find("name_en");
    if (it == row.end() || it->is_null())
        return serverId;
    if (it->is_string())
        return jsonString(*it);
    if (it->is_object()) {
        for (const char *language : {"en", "ar"}) {
            const auto name = it->find(language);
            if (name == it->end())
                continue;
            if (!name->is_string())
                throw std::runtime_error(std::string("tax name: \"") + language + "\" is not a text");
            return jsonString(*name);
        }
        return QString();
    }
    return EntityPullService::_textForm(*it).value_or(QString());
}

QCoro::Task<std::optional<QString>> adoptOrphan(Transaction tx, MasterDataRow *r)
{
    const QString name = taxName(r->row, r->serverId);
    if (name.isEmpty())
        co_return std::nullopt;
    const double rate = EntityPullService::_double(r->row, "rate").value_or(0.0);
    auto orphanRead =
        tx.customSelect(QStringLiteral("SELECT id FROM tax_configurations WHERE server_id IS NULL AND name = ? AND rate = ? LIMIT 1"),
                        {name, rate})
            .getSingleOrNull();
    const std::optional<QueryRow> orphan = co_await orphanRead;
    if (!orphan)
        co_return std::nullopt;
    co_return masterData::adoptedOrphan(*r, orphan->read<QString>(u"id"), "syncTaxConfigurations", QStringLiteral("name=") + name);
}

void taxColumns(const MasterDataRow &r, TaxConfigurationsCompanion &c)
{
    // A tax the device holds keeps its name when the answer gives none.
    if (!r.localId || hasName(r.row))
        c.name = taxName(r.row, r.serverId);
}

const MasterDataHookRegistration<TaxConfigurationsTable> kHooks{"syncTaxConfigurations",
                                                                {.match = &adoptOrphan, .columns = &taxColumns}};

} // namespace

} // namespace velmora
