#pragma once

// Document numbers come from the number pool; when the pool cannot issue one, a document is stored
// under a placeholder that cannot collide with an issued number and that the server replaces with
// its own number once it accepts the document.

#include <QString>
#include <QStringView>

namespace velmora {

// The prefixes of the documents that take a placeholder.
namespace DocumentPrefix {
inline constexpr QStringView purchaseOrder = u"PO";
inline constexpr QStringView goodsReceivedNote = u"GRN";
inline constexpr QStringView salesReturn = u"SR";
inline constexpr QStringView purchaseReturn = u"PR";
inline constexpr QStringView stockTake = u"ST";
inline constexpr QStringView stockTransfer = u"TRF";
} // namespace DocumentPrefix

// prefix + "-DRAFT-" + the first eight characters of a new version-4 UUID in upper case, such as
// "PO-DRAFT-3F2A9C01". Vouchers pass their type code as the prefix.
QString draftDocumentNumber(QStringView prefix);

// An opening inventory's placeholder: "OI-" + year + "-" + the first six characters of a new
// version-4 UUID in upper case, such as "OI-2026-3F2A9C".
QString openingInventoryPlaceholder(int year);

} // namespace velmora
