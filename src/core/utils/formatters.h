#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace velmora {

class Money;

// Display formats of amounts and dates. The user interface language never changes them: amounts are
// always grouped with "," and use "." for decimals, dates are always written with Western digits.
struct AmountOptions {
    // None: the places of the base currency, in which every stored amount is (amountDecimals()).
    std::optional<int> decimals;
    QString symbol; // placed directly before the first digit, after a minus sign
};

struct NumberOptions {
    int minDecimals = 0; // at least this many places are written ("2.50" for 2.5 with two)
    bool grouped = false; // thousands grouped with "," as amounts are
};

class Formatters {
public:
    // The places an amount is written with when none are given: the base currency's, set whenever
    // the currency list changes (two until then, and for a business without a base currency).
    static int amountDecimals();
    static void setAmountDecimals(int decimals);

    // "1,234.50" (with a two-place base currency); amount(-5, {.symbol = "$"}) is "-$5.00".
    static QString amount(double value, const AmountOptions &options = {});
    // Money as amount() writes it, with every decimal place of its scale and no rounding: 1.005 at
    // three places is "1.005", which the double overload could not promise.
    static QString amount(Money value, const QString &symbol = QString());
    // A quantity, rate or other plain number with the decimals it has and no binary residue: the
    // shortest text of the number at 15 significant digits (which every decimal typed into a double
    // survives), "3.7625", "62.1666666666667", "4", "-0.5".
    static QString number(double value, const NumberOptions &options = {});
    // A decimal text without the zeros that end its fraction, nor the point once no digit is left
    // after it: "12.50" is "12.5", "1,200.00" is "1,200"; a text without a point is kept whole.
    static QString withoutTrailingZeros(QString text);
    // "yyyy/MM/dd" in the value's own time zone.
    static QString date(const QDateTime &value);
    // "yyyy/MM/dd HH:mm" in the value's own time zone.
    static QString dateTime(const QDateTime &value);
    // prefix + "1.5M", "-1.5K" or "999"; no grouping.
    static QString compactAmount(const QString &prefix, double value);
};

// Figures inside right-to-left text. The bidirectional algorithm lays each run of digits out left
// to right but places the runs, and the blanks, signs and "x" between them, from the right: in an
// Arabic line "+966 55 7100465" reads "7100465 55 966+", "-9.94" reads "9.94-" and "2.0 x 5.18"
// reads "x 5.18 2.0". Setting such a run apart as a left-to-right isolate keeps it as it is
// written. These wrap whatever text a formatter made; they never change the figures themselves.
class BidiText {
public:
    BidiText() = delete;

    // The text as one left-to-right run (a phone number, a code, an amount with its symbol) for a
    // line of either direction. A run of Arabic inside it (a currency symbol) is set apart in turn,
    // so that the figures after it stay after it.
    static QString leftToRight(const QString &text);
    // The text set apart in the direction of its own first letter (a name typed by a user, which
    // may begin with a sign or a figure).
    static QString ownDirection(const QString &text);
    // What a right-to-left control draws for a text: one without Arabic letters (a phone number, an
    // e-mail address, a code, a Latin name beginning with "=") reads left to right as a whole; in a
    // text with Arabic words each run of figures and Latin letters, with the signs, blanks and
    // separators inside it, is set apart left to right, while the punctuation between the run and
    // the words stays with the words. A text that already holds direction marks is the caller's
    // own arrangement and is left as it is.
    static QString forRightToLeft(const QString &text);
    // The text without the direction isolates and marks these add.
    static QString plain(const QString &text);
    static bool isDirectionControl(QChar c);
    // The text without the embedding, override and isolate controls (U+202A-U+202E and
    // U+2066-U+2069): what a one-line text a person types or a file brings (a name, a code) keeps.
    // With them the text is stored as typed and drawn in another order ("evil" shown as "live")
    // in every list and title; the marks U+200E and U+200F, which reorder nothing, stay.
    static QString withoutEmbeddings(const QString &text);
    static bool isEmbeddingControl(QChar c);
};

} // namespace velmora
