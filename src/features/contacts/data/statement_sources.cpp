#include "features/contacts/data/statement_sources.h"

#include "core/api/api_providers.h"
#include "core/api/http_client.h"
#include "core/db/app_database.h"
#include "core/platform/scope_reader.h"

#include <stdexcept>

namespace velmora {

StatementSources statementSourcesOf(Ref &ref)
{
    StatementSources sources;
    sources.database = scopeReader(ref, appDatabaseProvider);
    sources.client = scopeReader(ref, tenantClientProvider);
    return sources;
}

QCoro::Task<Json> fetchServerStatement(StatementSources sources, QString path, std::optional<QDate> firstDay,
                                       std::optional<QDate> lastDay)
{
    std::shared_ptr<HttpClient> client = sources.client ? sources.client() : nullptr;
    if (!client)
        throw std::runtime_error("no tenant client");
    HttpRequest request = HttpRequest::get(std::move(path));
    if (firstDay)
        request.withQuery(QStringLiteral("from"), firstDay->toString(QStringLiteral("yyyy-MM-dd")));
    if (lastDay)
        request.withQuery(QStringLiteral("to"), lastDay->toString(QStringLiteral("yyyy-MM-dd")));
    auto send = client->send(request);
    const HttpResponse answer = co_await send;
    co_return answer.data;
}

const Json *statementMember(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

QString statementText(const Json &object, const char *key)
{
    const Json *value = statementMember(object, key);
    if (!value)
        return QString();
    if (value->is_string())
        return jsonString(*value);
    return QString::fromStdString(value->dump());
}

} // namespace velmora
