#include "core/utils/money.h"

#include <QDebug>
#include <QString>
#include <QStringView>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <string>

namespace velmora {

namespace {

using Wide = __int128;

// 10^38 still fits the signed 128-bit range (about 1.7 × 10^38).
constexpr int kMaxWidePower = 38;

Wide powerOf10(int exponent)
{
    Wide result = 1;
    for (int i = 0; i < exponent; ++i)
        result *= 10;
    return result;
}

[[noreturn]] void outOfRange()
{
    throw MoneyRangeError("Amount is out of range");
}

void checkScale(int scale)
{
    if (scale < 0 || scale > Money::kMaxScale)
        throw std::invalid_argument("Money: scale out of range");
}

qint64 checked(Wide minor)
{
    if (minor > Money::kMaxMinorUnits || minor < -Money::kMaxMinorUnits)
        outOfRange();
    return static_cast<qint64>(minor);
}

// a / b rounded half away from zero; b > 0.
Wide divideRounded(Wide a, Wide b)
{
    const bool negative = a < 0;
    const Wide magnitude = negative ? -a : a;
    Wide quotient = magnitude / b;
    const Wide remainder = magnitude % b;
    if (remainder >= b - remainder)
        ++quotient;
    return negative ? -quotient : quotient;
}

// value × 10^exponent as whole units, rounded half away from zero.
qint64 shifted(Wide value, int exponent)
{
    if (value == 0)
        return 0;
    if (exponent >= 0) {
        // Anything shifted this far is beyond every amount held, unless it is 0.
        if (exponent > 18)
            outOfRange();
        const Wide factor = powerOf10(exponent);
        const Wide limit = Wide(Money::kMaxMinorUnits) / factor + 1;
        if (value > limit || value < -limit)
            outOfRange();
        return checked(value * factor);
    }
    if (-exponent > kMaxWidePower)
        return 0; // every value this code builds is far below 10^38 / 2
    return checked(divideRounded(value, powerOf10(-exponent)));
}

// A decimal number as digits and a power of ten: mantissa × 10^exponent.
struct Decimal {
    Wide mantissa = 0;
    int exponent = 0;
};

// Reads "[-+]digits[.digits][e[-+]digits]"; digits beyond what the mantissa holds are dropped,
// which leaves the value within one unit of the 36th digit — far below any scale used here, and the
// direction a half rounds is decided by the digit after the last one kept for the scale.
std::optional<Decimal> parseDecimal(std::string_view text)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    Decimal d;
    int digits = 0;
    int dropped = 0;
    bool any = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            if (point)
                return std::nullopt;
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            break;
        any = true;
        if (digits < 36) {
            if (d.mantissa != 0 || c != '0')
                ++digits;
            d.mantissa = d.mantissa * 10 + (c - '0');
            if (point)
                --d.exponent;
        } else if (!point) {
            ++dropped;
        }
    }
    if (!any)
        return std::nullopt;
    d.exponent += dropped;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        int sign = 1;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
            sign = text[i] == '-' ? -1 : 1;
            ++i;
        }
        int exp = 0;
        bool expDigits = false;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            expDigits = true;
            if (exp < 10000)
                exp = exp * 10 + (text[i] - '0');
        }
        if (!expDigits)
            return std::nullopt;
        d.exponent += sign * exp;
    }
    if (i != text.size())
        return std::nullopt;
    if (negative)
        d.mantissa = -d.mantissa;
    return d;
}

// The shortest decimal form of a finite double: the digits that read back as the same double.
Decimal decimalOf(double value)
{
    if (!std::isfinite(value))
        outOfRange();
    // Most values read from a column (prices, quantities, stored amounts) have a few decimals.
    // Below 10^9 two decimals of at most six places lie further apart than a unit in the last place,
    // so when value × 10^6 rounds to an integer that reads back as the same double, that integer's
    // decimal is the only one of six places for the double, and so has the shortest form's value:
    // the text conversion below is then not needed.
    if (std::fabs(value) < 1e9) {
        const double micro = std::nearbyint(value * 1e6);
        if (micro / 1e6 == value)
            return Decimal{Wide(static_cast<qint64>(micro)), -6};
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    const auto parsed = parseDecimal(std::string_view(buffer, result.ptr - buffer));
    Q_ASSERT(parsed);
    return *parsed;
}

Money fromDecimal(Decimal d, int scale)
{
    // Too many digits before the point is beyond any amount; the check keeps the shift in range.
    if (d.mantissa != 0 && d.exponent + scale > 18)
        outOfRange();
    return Money::fromMinor(shifted(d.mantissa, d.exponent + scale), scale);
}

// minor × 10^-fromScale × factor, as whole units of `scale`, rounded once.
Money product(qint64 minor, int fromScale, Decimal factor, int extraExponent, int scale)
{
    checkScale(scale);
    // |minor| < 10^15 and a double's shortest form has at most 17 digits: the product fits.
    const Wide mantissa = Wide(minor) * factor.mantissa;
    return Money::fromMinor(shifted(mantissa, factor.exponent + extraExponent - fromScale + scale), scale);
}

Wide minorAt(Money money, int scale)
{
    return Wide(money.minorUnits()) * powerOf10(scale - money.scale());
}

std::vector<Money> allocateWide(qint64 minor, int scale, const std::vector<Wide> &weights)
{
    std::vector<Money> parts;
    parts.reserve(weights.size());
    if (weights.empty())
        return parts;
    Wide total = 0;
    for (Wide w : weights) {
        if (w < 0)
            throw std::invalid_argument("Money: a negative weight");
        total += w;
    }
    const std::vector<Wide> equal(weights.size(), 1);
    const std::vector<Wide> &used = total == 0 ? equal : weights;
    if (total == 0)
        total = Wide(weights.size());

    const bool negative = minor < 0;
    const Wide magnitude = negative ? -Wide(minor) : Wide(minor);
    std::vector<Wide> shares(used.size());
    std::vector<Wide> remainders(used.size());
    Wide given = 0;
    for (std::size_t i = 0; i < used.size(); ++i) {
        const Wide numerator = magnitude * used[i];
        shares[i] = numerator / total;
        remainders[i] = numerator % total;
        given += shares[i];
    }
    std::vector<std::size_t> order(used.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return remainders[a] > remainders[b]; });
    for (std::size_t k = 0; given < magnitude; ++k, ++given)
        ++shares[order[k % order.size()]];
    for (Wide share : shares)
        parts.push_back(Money::fromMinor(static_cast<qint64>(negative ? -share : share), scale));
    return parts;
}

} // namespace

Money Money::fromMinor(qint64 minorUnits, int scale)
{
    checkScale(scale);
    return Money(checked(minorUnits), scale);
}

int Money::scaleFor(std::optional<int> decimalPlaces)
{
    if (!decimalPlaces)
        return kDefaultScale;
    return std::clamp(*decimalPlaces, 0, kMaxScale);
}

Money Money::fromDouble(double value, int scale)
{
    checkScale(scale);
    return fromDecimal(decimalOf(value), scale);
}

Money Money::fromDoubleKeepingPlaces(double value)
{
    const Decimal d = decimalOf(value);
    // The fast path of decimalOf writes six places whatever the value has: trailing zeros of the
    // mantissa are no places of the number.
    Wide mantissa = d.mantissa;
    int exponent = d.exponent;
    while (exponent < 0 && mantissa != 0 && mantissa % 10 == 0) {
        mantissa /= 10;
        ++exponent;
    }
    for (int scale = std::clamp(-exponent, 0, kMaxScale);; --scale) {
        try {
            return fromDecimal(Decimal{mantissa, exponent}, scale);
        } catch (const MoneyRangeError &) {
            if (scale == 0)
                throw;
        }
    }
}

std::optional<Money> Money::parse(QStringView text, int scale)
{
    checkScale(scale);
    const QByteArray latin = text.trimmed().toLatin1();
    const std::string_view view(latin.constData(), std::size_t(latin.size()));
    // Only plain decimals: an exponent in typed text is more likely a slip than an amount.
    if (view.find_first_of("eE") != std::string_view::npos)
        return std::nullopt;
    const auto d = parseDecimal(view);
    if (!d)
        return std::nullopt;
    return fromDecimal(*d, scale);
}

std::optional<Money> Money::fromJson(const nlohmann::ordered_json &value, int scale)
{
    checkScale(scale);
    if (value.is_number_integer()) {
        const Wide whole = value.is_number_unsigned() ? Wide(value.get<std::uint64_t>()) : Wide(value.get<std::int64_t>());
        if (whole > kMaxMinorUnits || whole < -kMaxMinorUnits)
            outOfRange();
        return fromMinor(shifted(whole, scale), scale);
    }
    if (value.is_number_float())
        return fromDouble(value.get<double>(), scale);
    if (value.is_string())
        return parse(QString::fromStdString(value.get<std::string>()), scale);
    return std::nullopt;
}

double Money::toDouble() const
{
    // Dividing the exact integer by an exact power of ten gives the double nearest the amount.
    return double(_minor) / double(powerOf10(_scale));
}

nlohmann::ordered_json Money::toJson() const
{
    return toDouble();
}

QString Money::toString() const
{
    const qint64 magnitude = _minor < 0 ? -_minor : _minor;
    QString digits = QString::number(magnitude);
    if (_scale > 0) {
        if (digits.size() <= _scale)
            digits.prepend(QString(_scale - digits.size() + 1, QLatin1Char('0')));
        digits.insert(digits.size() - _scale, QLatin1Char('.'));
    }
    if (_minor < 0)
        digits.prepend(QLatin1Char('-'));
    return digits;
}

Money Money::operator+(Money other) const
{
    const int scale = std::max<int>(_scale, other._scale);
    return fromMinor(checked(minorAt(*this, scale) + minorAt(other, scale)), scale);
}

Money Money::operator-(Money other) const
{
    const int scale = std::max<int>(_scale, other._scale);
    return fromMinor(checked(minorAt(*this, scale) - minorAt(other, scale)), scale);
}

bool operator==(Money a, Money b)
{
    const int scale = std::max<int>(a._scale, b._scale);
    return minorAt(a, scale) == minorAt(b, scale);
}

std::strong_ordering operator<=>(Money a, Money b)
{
    const int scale = std::max<int>(a._scale, b._scale);
    const Wide x = minorAt(a, scale);
    const Wide y = minorAt(b, scale);
    return x < y ? std::strong_ordering::less : x > y ? std::strong_ordering::greater : std::strong_ordering::equal;
}

Money Money::rounded(int scale) const
{
    checkScale(scale);
    return fromMinor(shifted(_minor, scale - _scale), scale);
}

Money Money::times(double quantity, int scale) const
{
    return product(_minor, _scale, decimalOf(quantity), 0, scale);
}

Money Money::percent(double rate, int scale) const
{
    return product(_minor, _scale, decimalOf(rate), -2, scale);
}

Money Money::includedTax(double rate, int scale) const
{
    checkScale(scale);
    const Decimal r = decimalOf(rate);
    // rate = m × 10^e. With e < 0: amount × m / (100 × 10^-e + m); otherwise amount × R / (100 + R),
    // R = m × 10^e. Rates are small numbers, so every term stays far inside the 128-bit range.
    if (r.exponent > 18 || r.exponent < -18)
        throw std::domain_error("Money: tax rate out of range");
    Wide numerator = Wide(_minor);
    Wide denominator = 0;
    if (r.exponent < 0) {
        numerator *= r.mantissa;
        denominator = 100 * powerOf10(-r.exponent) + r.mantissa;
    } else {
        const Wide whole = r.mantissa * powerOf10(r.exponent);
        numerator *= whole;
        denominator = 100 + whole;
    }
    if (denominator == 0)
        throw std::domain_error("Money: division by zero");
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    if (scale >= _scale)
        numerator *= powerOf10(scale - _scale);
    else
        denominator *= powerOf10(_scale - scale);
    return fromMinor(checked(divideRounded(numerator, denominator)), scale);
}

Money Money::dividedBy(double divisor, int scale) const
{
    checkScale(scale);
    const Decimal d = decimalOf(divisor);
    if (d.mantissa == 0)
        throw std::domain_error("Money: division by zero");
    // minor × 10^-s / (m × 10^e) at scale t = minor × 10^(t - s - e) / m.
    const int k = scale - _scale - d.exponent;
    const Wide m = d.mantissa < 0 ? -d.mantissa : d.mantissa;
    const Wide signedMinor = d.mantissa < 0 ? -Wide(_minor) : Wide(_minor);
    if (k >= 0) {
        if (k > 23)
            outOfRange(); // 10^15 × 10^23 would leave the 128-bit range
        const Wide numerator = signedMinor * powerOf10(k);
        return fromMinor(checked(divideRounded(numerator, m)), scale);
    }
    if (-k > 20)
        return fromMinor(0, scale); // the divisor is beyond 10^20 times the amount
    return fromMinor(checked(divideRounded(signedMinor, m * powerOf10(-k))), scale);
}

std::vector<Money> Money::allocate(std::span<const Money> weights) const
{
    int scale = 0;
    for (const Money &w : weights)
        scale = std::max<int>(scale, w._scale);
    std::vector<Wide> wide;
    wide.reserve(weights.size());
    for (const Money &w : weights)
        wide.push_back(minorAt(w, scale));
    return allocateWide(_minor, _scale, wide);
}

std::vector<Money> Money::allocate(std::span<const qint64> weights) const
{
    return allocateWide(_minor, _scale, std::vector<Wide>(weights.begin(), weights.end()));
}

std::vector<Money> Money::allocate(int parts) const
{
    if (parts <= 0)
        return {};
    return allocateWide(_minor, _scale, std::vector<Wide>(std::size_t(parts), 1));
}

Money Money::sum(std::span<const Money> amounts, int scale)
{
    Money total = zero(scale);
    for (const Money &amount : amounts)
        total += amount;
    return total;
}

int shownSign(double value, int places)
{
    try {
        const Money shown = Money::fromDouble(value, places);
        return shown.isZero() ? 0 : shown.isPositive() ? 1 : -1;
    } catch (const MoneyRangeError &) {
        return value > 0 ? 1 : value < 0 ? -1 : 0;
    }
}

QDebug operator<<(QDebug debug, Money money)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "Money(" << money.toString() << ')';
    return debug;
}

char *toString(const Money &money)
{
    return qstrdup(money.toString().toUtf8().constData());
}

} // namespace velmora
