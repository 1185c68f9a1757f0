#pragma once

// What the partners screen watches: the search text (kept for the life of the scope), the partners
// it finds and the summary of them all.

#include "core/platform/provider_scope.h"
#include "core/platform/state_controller.h"
#include "core/platform/state_provider.h"
#include "features/partners/data/partner_repository.h"

#include <QString>

#include <vector>

namespace velmora {

inline const StateProvider<QString> partnerSearchProvider{"partnerSearchProvider", QString()};

inline const Provider<std::vector<partners::Partner>> filteredPartnersProvider{
    "filteredPartnersProvider",
    [](Ref &ref) { return searchPartners(ref.watch(partnerRepositoryProvider), ref.watch(partnerSearchProvider)); }};

inline const Provider<PartnerSummary> partnerSummaryProvider{
    "partnerSummaryProvider", [](Ref &ref) { return summarizePartners(ref.watch(partnerRepositoryProvider)); }};

// Whether the active partners' shares fail to make up the whole business, judged on the total as
// it is shown (to 0.1): three shares such as 28.6, 66.7 and 4.7 add up a hair above 100 in binary
// arithmetic and still show, and are, 100.0.
bool partnerSharesOff(double totalPercentage);

// A stored share as the sheet shows it for editing: with every place it holds (33.33, never 33.3),
// so a save that leaves the share alone sends it back as it is.
QString partnerShareText(double share);

} // namespace velmora
