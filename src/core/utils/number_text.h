#pragma once

// Numbers as a person types them into a field of the program: with Western (0-9), Arabic-Indic
// (٠-٩) or Persian (۰-۹) digits, "." or the Arabic decimal separator "٫" before the fraction, and
// the Arabic thousands separator "٬" between groups of three ("١٬٢٥٠٫٥" is 1250.5). Blanks around
// the number are ignored, and so are the invisible direction marks that text copied out of a
// right-to-left label carries, wherever they stand. Only plain decimals are numbers: no exponent,
// no "inf", no blank inside, no "," (whether "1,5" means one and a half or fifteen cannot be told),
// and a thousands separator only where it parts groups of three, so a slip of the separator key
// is refused rather than read as another number.
//
// Every numeric field reads its text here, so a price, a quantity, a rate or a tender is read the
// same way everywhere, and no text that is not a number is taken as 0. A number too large for the
// program to hold as an amount is refused for every kind of field: it would overflow the money
// sums and fill the screens with digits.
//
//     const NumberText::Reading price = NumberText::read(field->text(), NumberText::Kind::amount);
//     if (!price.ok()) return NumberText::faultMessage(price.fault, english);

#include "core/utils/money.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace velmora {

struct NumberField;

class NumberText {
public:
    // What a field holds, and so which numbers it takes.
    enum class Kind {
        amount,         // money: 0 or more
        signedAmount,   // money of either sign (an opening balance, an adjustment)
        quantity,       // a count of goods, fractions allowed: 0 or more
        signedQuantity, // a stock level, which may be below 0
        percent,        // a rate in per cent: 0 to 100
        whole,          // a whole number: 0 or more
    };
    // outOfRange: below 0 where the kind takes none, or a percentage above 100; tooLarge: beyond
    // the field's bound; tooManyPlaces: more decimals than the field keeps.
    enum class Fault { none, empty, notNumber, outOfRange, tooLarge, tooManyPlaces };

    struct Reading {
        Fault fault = Fault::empty;
        double value = 0.0; // meaningful only without a fault
        bool ok() const { return fault == Fault::none; }
        bool isEmpty() const { return fault == Fault::empty; }
        std::optional<double> number() const { return ok() ? std::optional<double>(value) : std::nullopt; }
    };

    // The largest magnitude any field takes: the largest amount Money holds at two decimals.
    static constexpr double kMaxMagnitude = double(Money::kMaxMinorUnits) / 100.0;
    // The largest quantity a field takes: a stock level, a count, a line of a sale or a document.
    // With it a unit price has a bound its line never passes (NumberField::unitPrice).
    static constexpr double kMaxQuantity = 1'000'000;
    // Stock is kept to the millionth (toMillionth): a quantity holds six places.
    static constexpr int kQuantityPlaces = 6;

    // The text with every digit made Western, the Arabic decimal separator made ".", and the
    // blanks and direction marks taken out; the Arabic thousands separator is kept, as its places
    // are checked when the text is read.
    static QString normalised(QStringView text);

    // A finite plain decimal of either sign, or none: empty text, text that is not a number, and
    // a number beyond kMaxMagnitude are none alike.
    static std::optional<double> decimal(QStringView text);
    // A whole number of either sign ("3.0" is one, "3.5" is not), or none.
    static std::optional<qint64> whole(QStringView text);
    // The text as an amount at the scale (rounded half away from zero), either sign; none for
    // text that is not a number and for an amount Money cannot hold at that scale.
    static std::optional<Money> money(QStringView text, int scale = Money::kDefaultScale);

    // The text read for a field of the kind, with what is wrong with it (any places, up to
    // kMaxMagnitude; a percentage up to 100).
    static Reading read(QStringView text, Kind kind);
    // The text read for the field: its places and its bound are checked too.
    static Reading read(QStringView text, const NumberField &field);
    // What the field shows for the text, or none when the text is fine; an empty text passes
    // when `optional` (the form then saves its default).
    static std::optional<QString> fieldError(QStringView text, const NumberField &field, bool english,
                                             bool optional = true);
    // Whether a number read some other way (a file's unquoted number) is one the kind takes.
    static bool fits(double value, Kind kind);

    // What a form shows under a field whose text has the fault: "This field is required" for an
    // empty one, else "Must be a valid number (>= 0)"; "Must be between 0 and 100" for a percentage
    // out of range.
    static QString faultMessage(Fault fault, Kind kind, bool english);
    // The same for the field, naming its bound ("Must be at most 4,999,999.99") or the places it
    // keeps ("At most 2 decimal places", "Must be a whole number").
    static QString faultMessage(Fault fault, const NumberField &field, bool english);

    // A digit of any of the three kinds, and its value.
    static bool isDigit(QChar c);
    static int digitValue(QChar c); // -1 for a character that is not a digit

    // Input filters of number cells: the typed text with every character a number of that shape
    // cannot hold removed. Digits of all three kinds and both separators pass, so a right-to-left
    // keyboard types numbers too; the text is not normalised, the field shows what was typed.
    static QString keepWhole(QStringView typed);
    static QString keepDecimal(QStringView typed);
    // As keepDecimal, with a minus sign kept in front.
    static QString keepSignedDecimal(QStringView typed);
};

// What one numeric field takes. Built by the named makers below, so that every field of a kind has
// the same bound and places wherever it stands.
struct NumberField {
    NumberText::Kind kind = NumberText::Kind::amount;
    int places = -1;                          // decimals kept; -1: any
    double bound = NumberText::kMaxMagnitude; // the largest magnitude taken

    // The largest amount Money holds at the scale: 9,999,999,999,999.99 at two places.
    static double largestAmount(int scale);
    // The largest price of one unit at the scale: its line at the largest quantity, with a tax of
    // up to 100 % on top, is still an amount (4,999,999.99 at two places).
    static double largestUnitPrice(int scale);

    // An amount of the ledger (a payment, a salary, a journal line, a balance) at the currency's
    // places, up to the largest amount.
    static NumberField amount(int scale);
    static NumberField signedAmount(int scale);
    // An amount that may keep more places than the currency (an asset's cost as the server gives
    // it, kept exact through an edit), up to the largest amount.
    static NumberField fineAmount(int scale);
    // A price or cost of one unit, or a discount on one, at the currency's places.
    static NumberField unitPrice(int scale);
    static NumberField signedUnitPrice(int scale);
    // A price or cost of one unit that keeps up to six places (a catalogue price, a cost, which a
    // weighted average makes finer than the currency): a unit price's bound; the line that uses
    // it rounds once, to the currency's places.
    static NumberField finePrice(int scale);
    // A quantity of goods, to the millionth, up to the largest quantity.
    static NumberField quantity();
    static NumberField signedQuantity();
    // A quantity where only whole units are held.
    static NumberField wholeQuantity();
    // A percentage, 0 to 100.
    static NumberField percent();
    // A factor (an exchange rate, a unit's conversion): up to ten places, as rates are quoted, and
    // up to a thousand million.
    static NumberField factor();
    // A whole number of 0 to `bound` (days, years, a sort order, a number of places).
    static NumberField whole(double bound);
    // A whole number of either sign, up to `bound` either way (a position in a list).
    static NumberField signedWhole(double bound);

    friend bool operator==(const NumberField &, const NumberField &) = default;
};

} // namespace velmora
