#pragma once

// Amounts of money. A `Money` is a whole number of the currency's minor units with the currency's
// scale (its decimal places), so sums are exact and an amount is rounded once, half away from zero,
// at a named step: the product of a price and a quantity, a percentage, a division, a conversion at
// an exchange rate, or the reading of a binary `double` from a REAL column or a JSON number.

#include <QtGlobal>

#include <nlohmann/json_fwd.hpp>

#include <compare>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

class QDebug;
class QString;
class QStringView;

namespace velmora {

// An amount beyond what a shop can hold (or not a number at all): the operation that would make it
// is refused rather than wrapping around.
class MoneyRangeError : public std::overflow_error {
public:
    using std::overflow_error::overflow_error;
};

class Money {
public:
    // A currency with no decimal places set counts in hundredths.
    static constexpr int kDefaultScale = 2;
    static constexpr int kMaxScale = 6;
    // The largest magnitude in minor units: well inside the integers a double holds exactly (2^53),
    // so every amount survives the trip through a REAL column or a JSON number unchanged.
    static constexpr qint64 kMaxMinorUnits = 999'999'999'999'999;

    constexpr Money() = default;

    static Money fromMinor(qint64 minorUnits, int scale = kDefaultScale);
    static Money zero(int scale = kDefaultScale) { return fromMinor(0, scale); }
    // The scale of a currency whose decimal places are given (none set: two).
    static int scaleFor(std::optional<int> decimalPlaces);

    // The one step from a binary double to money: the double's shortest decimal form (the digits a
    // person reads, so 1.005 is 1.005 and not 1.00499999…), rounded half away from zero to the
    // scale. Not a finite number, or too large: MoneyRangeError.
    static Money fromDouble(double value, int scale = kDefaultScale);
    // The same step where the currency, and so the scale, is not known: the double's shortest
    // decimal form at as many places as it has, up to the finest scale (rounded there), and fewer
    // when an amount that large cannot hold them. 2.5 is 2.5 at one place, 3.7625 keeps four.
    static Money fromDoubleKeepingPlaces(double value);
    // Plain decimal text ("-12.5", "1500", ".25", surrounding blanks allowed), rounded half away from
    // zero to the scale; none for text that is not such a number. Too large: MoneyRangeError.
    static std::optional<Money> parse(QStringView text, int scale = kDefaultScale);
    // A JSON number, or a string holding a plain decimal number; none for anything else.
    static std::optional<Money> fromJson(const nlohmann::ordered_json &value, int scale = kDefaultScale);

    qint64 minorUnits() const { return _minor; }
    int scale() const { return _scale; }

    // For the REAL columns and the JSON numbers the server reads; exact for every amount held.
    double toDouble() const;
    nlohmann::ordered_json toJson() const;
    // "-1234.50": every decimal place of the scale, no grouping, no symbol.
    QString toString() const;

    bool isZero() const { return _minor == 0; }
    bool isNegative() const { return _minor < 0; }
    bool isPositive() const { return _minor > 0; }
    Money abs() const { return fromMinor(_minor < 0 ? -_minor : _minor, _scale); }

    // Sums and differences are exact; amounts of two scales meet at the finer one.
    Money operator-() const { return fromMinor(-_minor, _scale); }
    Money operator+(Money other) const;
    Money operator-(Money other) const;
    Money &operator+=(Money other) { return *this = *this + other; }
    Money &operator-=(Money other) { return *this = *this - other; }

    // Equal in value, whatever the scales (1.5 at two places equals 1.500 at three).
    friend bool operator==(Money a, Money b);
    friend std::strong_ordering operator<=>(Money a, Money b);

    // The same amount at another scale, rounded half away from zero when it is coarser.
    Money rounded(int scale) const;

    // The exact product with a quantity (or any factor), rounded once to `scale` (this amount's own
    // when none is given): 3 × 3.335 at two places is 10.01.
    Money times(double quantity) const { return times(quantity, _scale); }
    Money times(double quantity, int scale) const;
    // rate % of this amount, rounded once: 15 % of 19.99 is 3.00.
    Money percent(double rate) const { return percent(rate, _scale); }
    Money percent(double rate, int scale) const;
    // The tax held in this amount when it includes tax at rate %: amount × rate / (100 + rate),
    // rounded once (115.00 at 15 % holds 15.00). A rate of -100 is a std::domain_error.
    Money includedTax(double rate) const { return includedTax(rate, _scale); }
    Money includedTax(double rate, int scale) const;
    // This amount divided, rounded once. A divisor of 0 is a std::domain_error.
    Money dividedBy(double divisor) const { return dividedBy(divisor, _scale); }
    Money dividedBy(double divisor, int scale) const;

    // This amount split into parts that add up to it exactly, in proportion to the weights
    // (negative weights are a std::invalid_argument; when every weight is 0 the parts are equal).
    // What rounding leaves over goes a minor unit at a time to the parts that lost most, the
    // earlier part first: 100.00 over three equal weights is 33.34 + 33.33 + 33.33.
    std::vector<Money> allocate(std::span<const Money> weights) const;
    std::vector<Money> allocate(std::span<const qint64> weights) const;
    std::vector<Money> allocate(int parts) const;

    static Money sum(std::span<const Money> amounts, int scale = kDefaultScale);

private:
    constexpr Money(qint64 minor, int scale) : _minor(minor), _scale(static_cast<qint8>(scale)) {}

    qint64 _minor = 0;
    qint8 _scale = kDefaultScale;
};

// -1, 0 or 1: the sign of a figure as it reads at `places`, so one that rounds to 0 there (0.004
// at two places, not at three) is 0: the one test of a settled balance. A figure no amount can
// hold reads by its own sign, not a number as 0.
int shownSign(double value, int places);

QDebug operator<<(QDebug debug, Money money);
// For QCOMPARE.
char *toString(const Money &money);

} // namespace velmora
