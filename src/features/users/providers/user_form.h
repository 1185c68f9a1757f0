#pragma once

// The checks of the user and role sheets. Each gives the message to show under its field, or none;
// they run only when "Save" is pressed.

#include <QString>

#include <optional>

namespace velmora {

struct UserForm {
    static std::optional<QString> nameError(const QString &text, bool english);
    static std::optional<QString> emailError(const QString &text, bool english);
    // Every character counts towards the nine, spaces and signs too.
    static std::optional<QString> phoneError(const QString &text, bool english);
    static std::optional<QString> roleError(const std::optional<QString> &roleId, bool english);
    // Not trimmed. Length, then an upper-case letter, a lower-case letter, a digit and a symbol.
    static std::optional<QString> passwordError(const QString &text, bool english);
    static std::optional<QString> roleNameError(const QString &text, bool english);

    static constexpr int minPhoneLength = 9;
    static constexpr int minPasswordLength = 8;
    // The symbols a password may take to satisfy its symbol rule.
    static const QString &passwordSymbols();
};

} // namespace velmora
