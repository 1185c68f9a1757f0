#pragma once

#include "core/l10n/app_localizations.h"
#include "features/auth/data/register_repository.h"

#include <QString>

#include <optional>

namespace velmora {

// The registration screen's field checks and its sub-domain suggestion. Each check gives the
// message to show under its field, or none; the first failing rule of a field wins.
struct RegisterForm {
    // At least two characters of lower-case ASCII letters, digits and hyphens, neither end a hyphen.
    static bool isSubdomain(const QString &trimmed);
    // The business name lower-cased, each run of characters other than a-z and 0-9 made one hyphen,
    // hyphens at either end removed. A name in Arabic letters only gives an empty text.
    static QString suggestSubdomain(const QString &companyName);

    static std::optional<QString> requiredError(const QString &text, const AppLocalizations &l10n);
    // An undecided availability (or a check still running) does not fail the field.
    static std::optional<QString> subdomainError(const QString &text, SubdomainAvailability availability,
                                                 const AppLocalizations &l10n);
    static std::optional<QString> emailError(const QString &text, const AppLocalizations &l10n);
    // Passwords are never trimmed.
    static std::optional<QString> passwordError(const QString &text, const AppLocalizations &l10n);
    static std::optional<QString> confirmationError(const QString &text, const QString &password,
                                                    const AppLocalizations &l10n);

    static QString takenMessage(const AppLocalizations &l10n);
    static QString termsSentence(const AppLocalizations &l10n);
    // Whether a refused registration is about the sub-domain (then the sub-domain is marked taken).
    static bool isSubdomainProblem(const QString &message);

    static constexpr int minPasswordLength = 8;
    // Shorter sub-domains are never sent for a check; the server decides at registration.
    static constexpr int minCheckedLength = 3;
};

} // namespace velmora
