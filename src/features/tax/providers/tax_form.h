#pragma once

// The checks of the tax sheet and the ways the tax screen writes a rate.

#include <QString>

#include <optional>

namespace velmora {

struct TaxForm {
    // The rate of the trimmed text: a number from 0 to 100, both included; none otherwise.
    static std::optional<double> rate(const QString &text);
    // "This field is required" for an empty or blank text; "0-100" for one that is not a number
    // from 0 to 100.
    static std::optional<QString> rateError(const QString &text, bool english);

    // A card's square: 15, 7.5 (a whole rate without decimals, else one).
    static QString cardRateText(double rate);
    // The default banner: 15, 7.50 (a whole rate without decimals, else two).
    static QString bannerRateText(double rate);
    // The sheet's rate field when it opens: 15.00.
    static QString fieldRateText(double rate);
};

} // namespace velmora
