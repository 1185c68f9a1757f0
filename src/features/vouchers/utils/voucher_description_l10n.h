#pragma once

// Stored voucher descriptions in the user's language: the "Reversal of " prefix of a reversal
// voucher, and the fixed line phrases (stored as the English phrase or as its key) of the vouchers
// the program books itself. Free text is shown as it was typed.

#include <QString>

#include <optional>

namespace velmora {

class AppLocalizations;

// "" for none or empty; "Reversal of " + the rest becomes "عكس " + the rest under any table but
// the English one; anything else unchanged.
QString localizeVoucherDescription(const AppLocalizations &l10n, const std::optional<QString> &description);
// "—" for none or empty; a known phrase or key in the current language, also after "Reversal: "
// (itself "عكس: " outside English); anything else unchanged.
QString localizeVoucherItemDescription(const AppLocalizations &l10n, const std::optional<QString> &description);

} // namespace velmora
