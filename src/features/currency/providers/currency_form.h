#pragma once

// The checks of the currency sheet and the rate dialog. Each gives the message to show under its
// field, or none; they run when "Save" is pressed, so nothing the user mistyped reaches the
// repository.

#include <QString>

#include <optional>

namespace velmora {

struct CurrencyForm {
    // Required; 2 to 4 characters once trimmed.
    static std::optional<QString> codeError(const QString &text, bool english);
    static std::optional<QString> requiredError(const QString &text, bool english);
    // Required; a number above 0.
    static std::optional<QString> rateError(const QString &text, bool english);
    // Required; a whole number from 0 to 4.
    static std::optional<QString> decimalPlacesError(const QString &text, bool english);
    // The rate dialog's field: required; a number above 0, else "Invalid".
    static std::optional<QString> newRateError(const QString &text, bool english);

    // The number a field holds once trimmed; none when it is not a finite number.
    static std::optional<double> number(const QString &text);
    // A rate as its field shows it: two decimals, or more when the rate has them.
    static QString rateText(double rate);

    static constexpr int minCodeLength = 2;
    static constexpr int maxCodeLength = 4;
    static constexpr int maxDecimalPlaces = 4;
};

} // namespace velmora
