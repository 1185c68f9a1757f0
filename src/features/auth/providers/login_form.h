#pragma once

#include "core/l10n/app_localizations.h"

#include <QString>

#include <optional>

namespace velmora {

// The sign-in screen's field checks. Each gives the message to show under its field, or none.
// The checks run only when the user signs in, never while typing.
struct LoginForm {
    // The domain's message follows the stored language (Arabic when it is "ar"), not the table.
    static std::optional<QString> domainError(const QString &text, bool arabic);
    // Any non-blank text: e-mail address or user name.
    static std::optional<QString> emailOrUsernameError(const QString &text, const AppLocalizations &l10n);
    // Not trimmed: spaces count towards the six characters and are sent.
    static std::optional<QString> passwordError(const QString &text, const AppLocalizations &l10n);

    static constexpr int minPasswordLength = 6;
};

} // namespace velmora
