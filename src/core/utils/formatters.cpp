/*
 * Turns amounts, plain numbers and dates into display text, and wraps figures in Unicode isolates
 * so that they keep their order in right-to-left lines. Amounts start as a bare string of digits,
 * and the commas, point, sign and symbol are put round it afterwards. The default number of
 * decimals is the one piece of changeable state, read by the double overload of amount() when the
 * options give none. The bidirectional half works on finished text: forRightToLeft() splits it
 * into lines, forRightToLeftParagraph() finds the stretches between right-to-left letters, and
 * runWithin() trims each stretch to the part to isolate.
 */
#include "core/utils/formatters.h"

#include "core/utils/money.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmora {

namespace {

// Expects bare digits, since a sign or a point would be counted as one. A comma goes before a
// digit when the digits from it to the end number a multiple of three, except at the front: in
// "1234567" six remain at i = 1 and three at i = 4, giving "1,234,567".
QString groupThousands(const QString &digits)
{
    QString out;
    out.reserve(digits.size() + digits.size() / 3);
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits.at(i);
    }
    return out;
}

} // namespace

namespace {
int gAmountDecimals = 2;
} // namespace

int Formatters::amountDecimals()
{
    return gAmountDecimals;
}

void Formatters::setAmountDecimals(int decimals)
{
    // Held to the scales Money accepts, so that the default can always be tried through Money in
    // amount(); -1 becomes 0.
    gAmountDecimals = std::clamp(decimals, 0, Money::kMaxScale);
}

QString Formatters::amount(double value, const AmountOptions &options)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    const int decimals = std::max(0, options.decimals.value_or(gAmountDecimals));
    const double magnitude = std::fabs(value);
    QString digits; // every digit of the rounded magnitude, without the decimal point
    bool nonZero = true;
    if (std::isinf(magnitude)) {
        digits = QStringLiteral("∞");
    } else {
        // Rounded half away from zero on the decimal the double stands for, as a cashier reads 0.125
        // as 0.13 and as Money reads it: 3.335 is 3.34, not the 3.33 of its binary 3.33499…, so a
        // figure reads the same whether it reaches the screen as a double or as Money.
        std::optional<qint64> minor;
        // The scale is tested first because Money::fromDouble throws std::invalid_argument for a
        // larger one, which the catch below does not take. An amount beyond Money's range leaves
        // `minor` empty and goes on to the floating-point branch.
        if (decimals <= Money::kMaxScale) {
            try {
                minor = Money::fromDouble(magnitude, decimals).minorUnits();
            } catch (const MoneyRangeError &) {
            }
        }
        if (minor) {
            nonZero = *minor != 0;
            // Padded to at least decimals + 1 digits so that the split further down finds a whole
            // part: 0.05 at two places is 5 minor units, padded to "005" and split into "0" and
            // "05".
            digits = QString::number(*minor).rightJustified(decimals + 1, QLatin1Char('0'));
        } else {
            // Below 2^53, about 9.007e15, a double holds every whole number exactly, so the cast
            // to qint64 loses nothing. A larger value is printed from the magnitude itself, and
            // removing the point brings it to the same digits-only form.
            const double scaled = std::round(magnitude * std::pow(10.0, decimals));
            nonZero = scaled != 0;
            if (scaled < 9.0e15)
                digits = QString::number(static_cast<qint64>(scaled)).rightJustified(decimals + 1, QLatin1Char('0'));
            else
                digits = QString::number(magnitude, 'f', decimals).remove(QLatin1Char('.'));
        }
    }
    const bool infinite = std::isinf(magnitude);
    const QString whole = infinite ? digits : digits.left(digits.size() - decimals);
    const QString fraction = infinite ? QString() : digits.right(decimals);

    QString out;
    // Only a value that shows as non-zero carries a sign: -0.001 reads "0.00", not "-0.00".
    if (value < 0 && nonZero)
        out += QLatin1Char('-');
    out += options.symbol;
    out += infinite ? whole : groupThousands(whole);
    if (decimals > 0 && !infinite)
        out += QLatin1Char('.') + fraction;
    return out;
}

QString Formatters::amount(Money value, const QString &symbol)
{
    // The sign is taken off so that it can stand before the symbol: -1234.500 with "$" becomes
    // "-$1,234.500". Money counts whole minor units and so has no negative zero to guard against.
    const QString digits = value.abs().toString(); // "1234.500"
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    QString out;
    if (value.isNegative())
        out += QLatin1Char('-');
    out += symbol;
    out += groupThousands(point < 0 ? digits : digits.left(point));
    if (point >= 0)
        out += digits.mid(point);
    return out;
}

QString Formatters::withoutTrailingZeros(QString text)
{
    // Without this test the loop would eat the zeros of a whole number and turn "100" into "1".
    // Once a point is present it stops the loop, so "0.00" ends as "0".
    if (!text.contains(QLatin1Char('.')))
        return text;
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QString Formatters::number(double value, const NumberOptions &options)
{
    const int minDecimals = std::max(0, options.minDecimals);
    if (!std::isfinite(value))
        return std::isnan(value) ? QStringLiteral("NaN") : value < 0 ? QStringLiteral("-∞") : QStringLiteral("∞");
    // 15 significant digits hold every decimal of up to 15 digits exactly and drop the residue of
    // binary arithmetic (0.1 + 0.2 is 0.3); 'f' after that keeps a large or tiny one out of the
    // exponent form.
    const double rounded = QString::number(value, 'g', 15).toDouble();
    QString text = QString::number(rounded, 'f', QLocale::FloatingPointShortest);
    // Negative zero prints as "-0"; it is replaced before the padding, so two minimum places give
    // "0.00" and not "-0.00".
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    const qsizetype decimals = point < 0 ? 0 : text.size() - point - 1;
    // Places are added but never cut: with a minimum of two, 2.5 gains one zero and 3.7625 keeps
    // its four places. A text without a point gets one first, so "4" becomes "4.00".
    if (decimals < minDecimals) {
        if (point < 0)
            text += QLatin1Char('.');
        text += QString(minDecimals - decimals, QLatin1Char('0'));
    }
    if (!options.grouped)
        return text;
    // groupThousands() takes digits alone, so sign and fraction come off first and are put back
    // after: "-1234.5" is grouped as "1234" and returned as "-1,234.5".
    const bool negative = text.startsWith(QLatin1Char('-'));
    const QString unsignedText = negative ? text.mid(1) : text;
    const qsizetype at = unsignedText.indexOf(QLatin1Char('.'));
    return (negative ? QStringLiteral("-") : QString()) + groupThousands(at < 0 ? unsignedText : unsignedText.left(at))
           + (at < 0 ? QString() : unsignedText.mid(at));
}

QString Formatters::date(const QDateTime &value)
{
    // The format-string overload writes with the C locale: Western digits whatever the language.
    return value.toString(QStringLiteral("yyyy/MM/dd"));
}

QString Formatters::dateTime(const QDateTime &value)
{
    return value.toString(QStringLiteral("yyyy/MM/dd HH:mm"));
}

QString Formatters::compactAmount(const QString &prefix, double value)
{
    if (std::isnan(value))
        return prefix + QStringLiteral("NaN");
    auto fixed = [](double x, int decimals) -> QString {
        if (std::isinf(x))
            return x < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
        return QString::number(x, 'f', decimals);
    };
    // The unit is picked from the magnitude, so negative values shorten as positive ones do: -1500
    // is divided by 1,000 and reads "-1.5K". The prefix stays in front of the minus sign.
    const double a = std::fabs(value);
    if (a >= 1'000'000)
        return prefix + fixed(value / 1'000'000, 1) + QLatin1Char('M');
    if (a >= 1'000)
        return prefix + fixed(value / 1'000, 1) + QLatin1Char('K');
    return prefix + fixed(value, 0);
}

} // namespace velmora

namespace velmora {

namespace {

// Each of the first three opens an isolate that the last one closes; an isolate left open would
// reach to the end of its paragraph.
constexpr char16_t kLtrIsolate = 0x2066;
constexpr char16_t kRtlIsolate = 0x2067;
constexpr char16_t kFirstStrongIsolate = 0x2068;
constexpr char16_t kPopIsolate = 0x2069;

// Arabic-Indic digits have a number class of their own, so they are not letters here and count as
// figures through isDigit().
bool isRtlLetter(QChar c)
{
    const QChar::Direction d = c.direction();
    return d == QChar::DirR || d == QChar::DirAL;
}

// Surrogate halves have the left-to-right class in the Unicode data, so without the second test an
// emoji stored as two of them would pass for a Latin letter.
bool isLtrLetter(QChar c)
{
    return c.direction() == QChar::DirL && !c.isSurrogate();
}

bool isFigureOrLatin(QChar c)
{
    return c.isDigit() || isLtrLetter(c);
}

bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// Punctuation that ends or joins the words around a run rather than belonging to it.
bool isSeparator(QChar c)
{
    static const QString separators = QStringLiteral(".,:;!?|/\\·…–—،؛؟\"'«»“”‘’");
    return c.isSpace() || separators.contains(c);
}

bool isOperator(QChar c)
{
    static const QString operators = QStringLiteral("×*÷=+-−");
    return operators.contains(c);
}

bool isSign(QChar c)
{
    return c == QLatin1Char('+') || c == QLatin1Char('-') || c == QChar(0x2212);
}

// The brackets figures may stand in, each opener with its closer.
constexpr std::pair<char16_t, char16_t> kBrackets[] = {{u'(', u')'}, {u'[', u']'}, {u'{', u'}'}};

// The other bracket of the pair `c` closes (`closing`) or opens; none for any other character.
QChar otherBracket(QChar c, bool closing)
{
    for (const auto &[opener, closer] : kBrackets)
        if (c == QChar(closing ? closer : opener))
            return QChar(closing ? opener : closer);
    return QChar();
}

QChar closerOf(QChar open)
{
    return otherBracket(open, false);
}

QChar openerOf(QChar close)
{
    return otherBracket(close, true);
}

// The part of the span [from, to) that belongs to its run of figures: the separators, the signs
// not followed by a figure and the unmatched brackets at either end go with the words beside it.
std::pair<qsizetype, qsizetype> runWithin(const QString &s, qsizetype from, qsizetype to)
{
    // Each pass drops at most one character and starts again, because every removal exposes a new
    // end and may part a bracket from its partner. The span " (+966 55) - " loses its outer blanks
    // and the dash and settles at "(+966 55)".
    bool trimmed = true;
    while (trimmed && from < to) {
        trimmed = false;
        const QChar first = s.at(from);
        const QChar next = from + 1 < to ? s.at(from + 1) : QChar();
        // A sign stays only directly before a digit, and "=" before a figure or Latin letter:
        // "-9.94" keeps its minus, "- 9.94" loses it. At the last position `next` is null, so a
        // lone sign goes too.
        const bool keptSign = (isSign(first) && next.isDigit()) || (first == QLatin1Char('=') && isFigureOrLatin(next));
        if (isSeparator(first) || (isOperator(first) && !keptSign) || !openerOf(first).isNull()) {
            ++from;
            trimmed = true;
            continue;
        }
        const QChar last = s.at(to - 1);
        // No operator is kept at this end, as a sign only leads a figure, and an opening bracket
        // here has nothing after it to enclose.
        if (isSeparator(last) || isOperator(last) || !closerOf(last).isNull()) {
            --to;
            trimmed = true;
            continue;
        }
        if (const QChar close = closerOf(first); !close.isNull()) {
            // The search covers the whole text, so a closer found beyond the span has to be
            // refused: "(5) kg" keeps its bracket, while "(5 kg" loses it.
            const qsizetype at = s.indexOf(close, from + 1);
            if (at < 0 || at >= to) {
                ++from;
                trimmed = true;
                continue;
            }
        }
        if (const QChar open = openerOf(last); !open.isNull()) {
            // lastIndexOf() counts a negative start from the end of the text, so a span too short
            // to hold an opener must not reach it.
            const qsizetype at = to - 2 >= from ? s.lastIndexOf(open, to - 2) : -1;
            if (at < from) {
                --to;
                trimmed = true;
            }
        }
    }
    return {from, to};
}

bool holdsFigureOrLatin(const QString &s, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i) {
        if (isFigureOrLatin(s.at(i)))
            return true;
    }
    return false;
}

QString forRightToLeftParagraph(const QString &p)
{
    bool rtl = false;
    bool figures = false;
    for (QChar c : p) {
        rtl = rtl || isRtlLetter(c);
        figures = figures || isFigureOrLatin(c);
    }
    if (!figures)
        return p;
    if (!rtl)
        return QChar(kLtrIsolate) + p + QChar(kPopIsolate);
    QString out;
    out.reserve(p.size() + 8);
    const qsizetype n = p.size();
    qsizetype i = 0;
    while (i < n) {
        if (isRtlLetter(p.at(i))) {
            out += p.at(i++);
            continue;
        }
        qsizetype j = i;
        while (j < n && !isRtlLetter(p.at(j)))
            ++j;
        // Between two Arabic words the stretch ": 12.5 " is trimmed to "12.5"; the colon and the
        // blanks are copied outside the isolate. A stretch such as " % " is left with no figure or
        // letter and gets no isolate.
        const auto [from, to] = runWithin(p, i, j);
        if (from < to && holdsFigureOrLatin(p, from, to)) {
            out += QStringView(p).mid(i, from - i);
            out += QChar(kLtrIsolate);
            out += QStringView(p).mid(from, to - from);
            out += QChar(kPopIsolate);
            out += QStringView(p).mid(to, j - to);
        } else {
            out += QStringView(p).mid(i, j - i);
        }
        i = j;
    }
    return out;
}

} // namespace

// Besides the controls of isEmbeddingControl() this takes the marks U+200E, U+200F and U+061C, so
// plain() strips those as well and forRightToLeft() respects them.
bool BidiText::isDirectionControl(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x2066 && u <= 0x2069) || (u >= 0x202A && u <= 0x202E) || u == 0x200E || u == 0x200F || u == 0x061C;
}

bool BidiText::isEmbeddingControl(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x2066 && u <= 0x2069) || (u >= 0x202A && u <= 0x202E);
}

QString BidiText::withoutEmbeddings(const QString &text)
{
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return isEmbeddingControl(c); }))
        return text;
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!isEmbeddingControl(c))
            out += c;
    return out;
}

QString BidiText::leftToRight(const QString &text)
{
    QString out;
    out.reserve(text.size() + 4);
    out += QChar(kLtrIsolate);
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (!isRtlLetter(text.at(i))) {
            out += text.at(i++);
            continue;
        }
        // From the first Arabic letter to the last one before a figure or a Latin letter: the
        // blanks and dots between the letters of "ر.س" belong to it.
        qsizetype end = i + 1;
        // `end` moves only on a right-to-left letter, so a blank after the last one falls outside
        // the inner isolate and returns to the outer loop. Stopping at a line break keeps an inner
        // isolate within its line.
        for (qsizetype j = i + 1; j < n && !isFigureOrLatin(text.at(j)) && !isLineBreak(text.at(j)); ++j) {
            if (isRtlLetter(text.at(j)))
                end = j + 1;
        }
        out += QChar(kRtlIsolate);
        out += QStringView(text).mid(i, end - i);
        out += QChar(kPopIsolate);
        i = end;
    }
    out += QChar(kPopIsolate);
    return out;
}

// The text is not inspected: the first-strong isolate leaves the choice of direction to the
// bidirectional algorithm when the text is drawn. Even an empty text gets both controls.
QString BidiText::ownDirection(const QString &text)
{
    return QChar(kFirstStrongIsolate) + text + QChar(kPopIsolate);
}

QString BidiText::forRightToLeft(const QString &text)
{
    // This also lets the result be passed in again: isolates added by an earlier call are found
    // here, so nothing is wrapped twice.
    for (QChar c : text) {
        if (isDirectionControl(c))
            return text;
    }
    QString out;
    out.reserve(text.size() + 8);
    qsizetype start = 0;
    const qsizetype n = text.size();
    // `i` runs up to n itself so that the end of the text closes the last line as a break would.
    // Lines are treated singly because an isolate ends with its paragraph and each line may or may
    // not hold Arabic. "\r\n" yields an empty line between its two characters, which passes
    // through unchanged.
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && !isLineBreak(text.at(i)))
            continue;
        out += forRightToLeftParagraph(text.mid(start, i - start));
        if (i < n)
            out += text.at(i);
        start = i + 1;
    }
    return out;
}

// Controls that were already in the text before any wrapping are removed as well, since they
// cannot be told from added ones.
QString BidiText::plain(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (!isDirectionControl(c))
            out += c;
    }
    return out;
}

} // namespace velmora
