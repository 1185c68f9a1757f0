#pragma once

// Voucher and line descriptions, which the device and the server write in English ("POS Sale #",
// "Reversal of " + a number), in Arabic for a contact's statement: the whole text looked up first,
// else the known English phrases replaced inside it, longer phrases before the ones they contain.
// Statements show them so in either interface language. Pure functions over tables built once.

#include <QString>

#include <optional>

namespace velmora {

class StatementDescriptionI18n {
public:
    // The rough account class of a line, by its English description: these two, or "cogs",
    // "stock", "revenue", "tax" or "cash".
    static inline const QString arAp = QStringLiteral("ar_ap");
    static inline const QString other = QStringLiteral("other");

    // The Arabic form of a description. A phrase is replaced only as a whole word (its letter and
    // digit ends not touching another letter, digit or "_"); text between the phrases keeps its
    // case. Every space that touches an Arabic letter becomes a no-break space, so the mixed line
    // does not break apart where the two directions meet. An empty text stays empty.
    static QString localize(const QString &description);
    // The label of a voucher type code (any case), in Arabic or in English, or the code itself when
    // it is not known.
    static QString voucherTypeLabel(const QString &typeCode, bool arabic = true);
    // One of the class keys above; an absent or empty description (or one already in Arabic) is
    // "other".
    static QString classify(const std::optional<QString> &description);
};

} // namespace velmora
