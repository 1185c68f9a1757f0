// The subscriptions' own rules (core/sync/entities/subscription_types.sync and its neighbours give
// the rest): a plan's Arabic name is the empty text when the server gives none, and a
// subscription's custom fields are kept as JSON text of an object, else as the server sent them.
#include "core/sync/pull/frames/master_data_pull_frame.h"

namespace velmora {

namespace {

const MasterDataHookRegistration<SubscriptionTypesTable> kSubscriptionTypeHooks{
    "syncSubscriptionTypes", {.columns = [](const MasterDataRow &r, SubscriptionTypesCompanion &c) {
        c.nameAr = std::optional<QString>(EntityPullService::_localizedNames(r.row, "name").ar.value_or(QString()));
    }}};

const MasterDataHookRegistration<CustomerSubscriptionsTable> kCustomerSubscriptionHooks{
    "syncCustomerSubscriptions", {.columns = [](const MasterDataRow &r, CustomerSubscriptionsCompanion &c) {
        const auto fields = r.row.find("custom_fields");
        c.customFields = fields != r.row.end() && fields->is_object() ? std::optional<QString>(toJsonText(*fields))
                                                                      : EntityPullService::_str(r.row, "custom_fields");
    }}};

} // namespace

} // namespace velmora
