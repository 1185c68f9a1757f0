/*
 * Turns typed numbers in Western, Arabic-Indic or Persian digits into a double, a whole number or
 * money, or into a fault with an English or Arabic message. Three helpers do the reading:
 * oneScript looks at the raw characters, normalised rewrites them in Western form, and
 * plainDecimal checks the shape and drops the grouping. The read functions then test the value
 * against a NumberField, its kind first, then its places, then its bound. The NumberField builders
 * set those limits from a currency scale or a fixed figure. No call leaves state behind for the
 * next.
 */
#include "core/utils/number_text.h"

#include "core/utils/formatters.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr char16_t kArabicDecimal = u'\u066B';
constexpr char16_t kArabicThousands = u'\u066C';
constexpr char16_t kMinusSign = u'\u2212';

// Direction marks and isolates: invisible, and carried along when text is copied out of a label
// that keeps a figure left to right inside Arabic.
bool isDirectionMark(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\u200E' || u == u'\u200F' || u == u'\u061C' || (u >= u'\u202A' && u <= u'\u202E')
        || (u >= u'\u2066' && u <= u'\u2069');
}

// The script of a digit: 0 Western, 1 Arabic-Indic, 2 Persian; -1 for any other character.
int scriptOf(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return 0;
    if (u >= u'\u0660' && u <= u'\u0669')
        return 1;
    if (u >= u'\u06F0' && u <= u'\u06F9')
        return 2;
    return -1;
}

// Whether every digit of the typed text is of one script: "١2" is a slip of the keyboard layout
// halfway through, and reading it as 12 would take a number nobody wrote.
bool oneScript(QStringView text)
{
    // No digit met yet. Signs, separators and blanks are skipped, so text without digits passes
    // here and is left for plainDecimal to refuse.
    int seen = -1;
    for (const QChar c : text) {
        const int script = scriptOf(c);
        if (script < 0)
            continue;
        if (seen >= 0 && script != seen)
            return false;
        seen = script;
    }
    return true;
}

// The decimals a plain decimal holds, the zeros that end it not counted (1.50 holds one).
int placesOf(const QString &plain)
{
    const qsizetype point = plain.indexOf(u'.');
    if (point < 0)
        return 0;
    // Stepping back stops just after the point, so "5." and "5.00" both give 0. For "1.50" the
    // point is at 1 and end goes from 4 to 3, giving 3 - 1 - 1 = 1.
    qsizetype end = plain.size();
    while (end > point + 1 && plain[end - 1] == u'0')
        --end;
    return int(end - point - 1);
}

// The normalised text as a plain Western decimal ("-1250.5"), or none when it is not one. The
// thousands separators are checked and dropped here.
std::optional<QString> plainDecimal(const QString &text)
{
    // One pass from left to right: a sign, the whole part with its groups, then a point and
    // decimals. A plus sign is accepted but not copied.
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        if (text[i] == u'-')
            out += u'-';
        ++i;
    }
    // Counts digits on both sides of the point, so ".5" and "5." are numbers while "-" and "." are
    // not.
    int digits = 0;
    int group = 0;          // digits since the last separator, or since the start
    bool grouped = false;   // a separator was met
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c.unicode() >= u'0' && c.unicode() <= u'9') {
            out += c;
            ++digits;
            ++group;
            continue;
        }
        if (c.unicode() == kArabicThousands) {
            // The first group holds one to three digits, every later one exactly three.
            if (group == 0 || group > 3 || (grouped && group != 3))
                return std::nullopt;
            grouped = true;
            group = 0;
            continue;
        }
        break;
    }
    // The last group is closed by the point or the end of the text, not by a separator, so it is
    // checked here: 1٬250 passes, 1٬25 and a trailing separator do not.
    if (grouped && group != 3)
        return std::nullopt;
    if (i < n && text[i] == u'.') {
        out += u'.';
        ++i;
        for (; i < n && text[i].unicode() >= u'0' && text[i].unicode() <= u'9'; ++i) {
            out += text[i];
            ++digits;
        }
    }
    // Any character the pass could not use stops it early and leaves i short of n. That is how
    // letters, inner blanks, a Western comma or a second point are refused.
    if (i != n || digits == 0)
        return std::nullopt;
    return out;
}

bool takesNegative(NumberText::Kind kind)
{
    return kind == NumberText::Kind::signedAmount || kind == NumberText::Kind::signedQuantity;
}

// The first fault found wins, so the order decides the message: for a whole number, -1.5 is
// reported for its decimals before its sign.
NumberText::Fault faultOf(double value, NumberText::Kind kind)
{
    using K = NumberText::Kind;
    if (kind == K::whole && value != std::trunc(value))
        return NumberText::Fault::tooManyPlaces;
    if (!std::isfinite(value) || std::fabs(value) > NumberText::kMaxMagnitude)
        return NumberText::Fault::tooLarge;
    if (value < 0 && !takesNegative(kind))
        return NumberText::Fault::outOfRange;
    if (kind == K::percent && value > 100)
        return NumberText::Fault::outOfRange;
    return NumberText::Fault::none;
}

std::optional<double> valueOf(const QString &plain)
{
    bool ok = false;
    // The C locale keeps the point as the decimal mark whatever language the application runs in.
    const double value = QLocale::c().toDouble(plain, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

template <typename Keep> QString keepOnly(QStringView typed, Keep keep)
{
    QString out;
    out.reserve(typed.size());
    // The second argument tells whether nothing has been kept so far, not whether this is the
    // first typed character: in "a-5" the minus still counts as first.
    for (qsizetype i = 0; i < typed.size(); ++i)
        if (keep(typed[i], out.isEmpty()))
            out += typed[i];
    return out;
}

bool isDecimalMark(QChar c)
{
    // The Arabic thousands separator is let through too, so that grouped text survives the typing
    // filters and reaches plainDecimal whole.
    return c == u'.' || c.unicode() == kArabicDecimal || c.unicode() == kArabicThousands;
}

} // namespace

bool NumberText::isDigit(QChar c)
{
    return digitValue(c) >= 0;
}

int NumberText::digitValue(QChar c)
{
    // Each script's ten digits are consecutive code points, so subtracting its zero gives the
    // value: U+0663 - U+0660 = 3.
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'\u0660' && u <= u'\u0669')
        return u - u'\u0660';
    if (u >= u'\u06F0' && u <= u'\u06F9')
        return u - u'\u06F0';
    return -1;
}

// The Arabic thousands separator is left as it is, because plainDecimal still has to check the
// group sizes. Other unknown characters also stay, so that they make the text fail rather than
// vanish.
QString NumberText::normalised(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (isDirectionMark(c))
            continue;
        if (const int d = digitValue(c); d >= 0)
            out += QChar(u'0' + d);
        else if (c.unicode() == kArabicDecimal)
            out += u'.';
        else if (c.unicode() == kMinusSign)
            out += u'-';
        else
            out += c;
    }
    // Trimming comes last, so blanks that stood behind a direction mark at either end go too.
    return out.trimmed();
}

std::optional<double> NumberText::decimal(QStringView text)
{
    // This needs the original text: after normalised every digit is Western and a mix of scripts
    // can no longer be seen.
    if (!oneScript(text))
        return std::nullopt;
    const std::optional<QString> plain = plainDecimal(normalised(text));
    if (!plain)
        return std::nullopt;
    const std::optional<double> value = valueOf(*plain);
    if (!value || std::fabs(*value) > kMaxMagnitude)
        return std::nullopt;
    return value;
}

std::optional<qint64> NumberText::whole(QStringView text)
{
    const std::optional<double> value = decimal(text);
    // The test is on the value and not the spelling, so "12.0" gives 12 and "12.5" gives none. The
    // cast below relies on decimal having refused magnitudes beyond kMaxMagnitude.
    if (!value || *value != std::trunc(*value))
        return std::nullopt;
    return qint64(*value);
}

std::optional<Money> NumberText::money(QStringView text, int scale)
{
    if (!oneScript(text))
        return std::nullopt;
    const std::optional<QString> plain = plainDecimal(normalised(text));
    if (!plain)
        return std::nullopt;
    try {
        // The digits go to Money as text, with no double in between. Places beyond the scale are
        // rounded, not refused: 1.005 at two places is 1.01.
        return Money::parse(*plain, scale);
    } catch (const MoneyRangeError &) {
        return std::nullopt;
    }
}

NumberText::Reading NumberText::read(QStringView text, Kind kind)
{
    // Only the kind is set; places and bound keep the defaults of NumberField.
    NumberField field;
    field.kind = kind;
    return read(text, field);
}

NumberText::Reading NumberText::read(QStringView text, const NumberField &field)
{
    const QString norm = normalised(text);
    // Text made only of blanks or direction marks counts as empty, which fieldError can forgive,
    // unlike notNumber.
    if (norm.isEmpty())
        return {Fault::empty, 0.0};
    if (!oneScript(text))
        return {Fault::notNumber, 0.0};
    const std::optional<QString> plain = plainDecimal(norm);
    if (!plain)
        return {Fault::notNumber, 0.0};
    const std::optional<double> value = valueOf(*plain);
    // The shape was already accepted, so a failed conversion here means a number too big for a
    // double.
    if (!value)
        return {Fault::tooLarge, 0.0};
    // The kind is judged before the field's own limits, so 150 in a percent field is outOfRange
    // and gets the "between 0 and 100" message, not tooLarge from its bound of 100.
    Fault fault = faultOf(*value, field.kind);
    // Negative places mean no limit. Closing zeros are not counted, so 1.500 fits a field of two
    // places.
    if (fault == Fault::none && field.places >= 0 && placesOf(*plain) > field.places)
        fault = Fault::tooManyPlaces;
    if (fault == Fault::none && std::fabs(*value) > field.bound)
        fault = Fault::tooLarge;
    // "-0" is 0, which every kind takes.
    return {fault, fault == Fault::none ? *value + 0.0 : 0.0};
}

std::optional<QString> NumberText::fieldError(QStringView text, const NumberField &field, bool english, bool optional)
{
    const Reading r = read(text, field);
    // Optional forgives an empty field only; text that is present must still be valid.
    if (r.ok() || (optional && r.isEmpty()))
        return std::nullopt;
    return faultMessage(r.fault, field, english);
}

// Tests the kind's rules alone. The places and bound of a field are not looked at, so a value that
// fits can still be refused by read.
bool NumberText::fits(double value, Kind kind)
{
    return faultOf(value, kind) == Fault::none;
}

QString NumberText::faultMessage(Fault fault, Kind kind, bool english)
{
    if (fault == Fault::none)
        return QString();
    if (fault == Fault::empty)
        return english ? QStringLiteral("This field is required") : QStringLiteral("هذا الحقل مطلوب");
    if (kind == Kind::percent && fault == Fault::outOfRange)
        return english ? QStringLiteral("Must be between 0 and 100") : QStringLiteral("يجب أن يكون بين 0 و 100");
    // From here on percent needs no case of its own: its range message was chosen above, and its
    // other faults share the general texts.
    if (fault == Fault::tooLarge)
        return english ? QStringLiteral("The number is too large") : QStringLiteral("الرقم كبير جداً");
    if (fault == Fault::tooManyPlaces)
        return english ? QStringLiteral("Must be a whole number") : QStringLiteral("يجب أن يكون عدداً صحيحاً");
    // What remains is notNumber and outOfRange. The kinds that refuse negatives get the text that
    // also names the lower limit.
    if (takesNegative(kind))
        return english ? QStringLiteral("Must be a valid number") : QStringLiteral("يجب أن يكون رقماً صالحاً");
    return english ? QStringLiteral("Must be a valid number (>= 0)") : QStringLiteral("يجب أن يكون رقماً صالحاً (>= 0)");
}

QString NumberText::faultMessage(Fault fault, const NumberField &field, bool english)
{
    // The bound is shown even when kMaxMagnitude was what the value exceeded. Percent is left to
    // the general text.
    if (fault == Fault::tooLarge && field.kind != Kind::percent) {
        // Every bound is written with the places it has (4,999,999.99; 1,000,000).
        const QString bound = Formatters::number(field.bound, {.grouped = true});
        if (english)
            return QStringLiteral("Must be at most ") + bound;
        return QStringLiteral("يجب ألا يزيد عن ") + bound;
    }
    // A field with 0 places goes on to the general message, which asks for a whole number.
    if (fault == Fault::tooManyPlaces && field.places > 0) {
        const QString places = QString::number(field.places);
        if (english)
            return QStringLiteral("At most ") + places + QStringLiteral(" decimal places");
        return QStringLiteral("يجب ألا تزيد المنازل العشرية عن ") + places;
    }
    return faultMessage(fault, field.kind, english);
}

// ---- NumberField ----

namespace {

double minorPower(int scale)
{
    // Clamped like the places in the builders, so a scale of 9 counts as 6 and a negative one as
    // 0.
    return std::pow(10.0, std::clamp(scale, 0, Money::kMaxScale));
}

// Whole minor units of the largest unit price: its line at the largest quantity, doubled by a
// tax of 100 %, is at most the largest amount.
constexpr qint64 kLargestUnitPriceMinor = Money::kMaxMinorUnits / (2 * qint64(NumberText::kMaxQuantity));

NumberField fieldOf(NumberText::Kind kind, int places, double bound)
{
    NumberField f;
    f.kind = kind;
    f.places = places;
    f.bound = bound;
    return f;
}

} // namespace

double NumberField::largestAmount(int scale)
{
    // At scale 2 this is 999,999,999,999,999 / 100 = 9,999,999,999,999.99. Each further place
    // divides the limit by ten, up to kMaxScale.
    return double(Money::kMaxMinorUnits) / minorPower(scale);
}

double NumberField::largestUnitPrice(int scale)
{
    return double(kLargestUnitPriceMinor) / minorPower(scale);
}

NumberField NumberField::amount(int scale)
{
    return fieldOf(NumberText::Kind::amount, std::clamp(scale, 0, Money::kMaxScale), largestAmount(scale));
}

NumberField NumberField::signedAmount(int scale)
{
    return fieldOf(NumberText::Kind::signedAmount, std::clamp(scale, 0, Money::kMaxScale), largestAmount(scale));
}

// Takes kMaxScale places whatever the currency has, while the bound still follows the currency: at
// scale 2, 0.123456 is accepted under the same limit as amount(2).
NumberField NumberField::fineAmount(int scale)
{
    return fieldOf(NumberText::Kind::amount, Money::kMaxScale, largestAmount(scale));
}

NumberField NumberField::unitPrice(int scale)
{
    return fieldOf(NumberText::Kind::amount, std::clamp(scale, 0, Money::kMaxScale), largestUnitPrice(scale));
}

NumberField NumberField::signedUnitPrice(int scale)
{
    return fieldOf(NumberText::Kind::signedAmount, std::clamp(scale, 0, Money::kMaxScale), largestUnitPrice(scale));
}

// Pairs the finest places with the unit price bound of the given scale, as fineAmount does for
// amounts.
NumberField NumberField::finePrice(int scale)
{
    return fieldOf(NumberText::Kind::amount, Money::kMaxScale, largestUnitPrice(scale));
}

NumberField NumberField::quantity()
{
    return fieldOf(NumberText::Kind::quantity, NumberText::kQuantityPlaces, NumberText::kMaxQuantity);
}

NumberField NumberField::signedQuantity()
{
    return fieldOf(NumberText::Kind::signedQuantity, NumberText::kQuantityPlaces, NumberText::kMaxQuantity);
}

NumberField NumberField::wholeQuantity()
{
    return fieldOf(NumberText::Kind::quantity, 0, NumberText::kMaxQuantity);
}

NumberField NumberField::percent()
{
    return fieldOf(NumberText::Kind::percent, 6, 100);
}

// Ten decimals rather than kQuantityPlaces, and a bound of its own. The quantity kind refuses
// negatives but lets 0 through.
NumberField NumberField::factor()
{
    return fieldOf(NumberText::Kind::quantity, 10, 1e9);
}

NumberField NumberField::whole(double bound)
{
    return fieldOf(NumberText::Kind::whole, 0, bound);
}

// Kind::whole refuses negatives, so this borrows signedQuantity and leaves fractions to the 0
// places.
NumberField NumberField::signedWhole(double bound)
{
    return fieldOf(NumberText::Kind::signedQuantity, 0, bound);
}

// Kept digits stay in the script they were typed in; turning them Western is left to normalised.
QString NumberText::keepWhole(QStringView typed)
{
    return keepOnly(typed, [](QChar c, bool) { return isDigit(c) || c.unicode() == kArabicThousands; });
}

// Filters characters, not shape: "1.2.3" comes through unchanged and is refused only when it is
// read.
QString NumberText::keepDecimal(QStringView typed)
{
    return keepOnly(typed, [](QChar c, bool) { return isDigit(c) || isDecimalMark(c); });
}

// A minus is kept only before anything else has been: "--5" becomes "-5" and "5-3" becomes "53".
QString NumberText::keepSignedDecimal(QStringView typed)
{
    return keepOnly(typed, [](QChar c, bool first) { return isDigit(c) || isDecimalMark(c) || (c == u'-' && first); });
}

} // namespace velmora
