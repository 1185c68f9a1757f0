#pragma once

// What the chart-of-accounts screens say about an account and read from the account form: the
// labels of types, natures, default-for keys and sub types in both languages, the nature a type
// sets, the sub types a type offers, the parents an account may be placed under, and the opening
// balance as text and back. A key outside a table is shown as the key itself.

#include "core/db/tables/accounts_table.h"
#include "core/utils/money.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace velmora {

struct AccountForm {
    // "asset", "liability", "equity", "revenue", "expense": the order of the chips and the type
    // dropdown.
    static const QStringList &typeKeys();
    // The list's plural labels ("Assets" / "الأصول").
    static QString typeGroupLabel(const QString &type, bool arabic);
    // The form's labels ("Asset" / "أصول").
    static QString typeLabel(const QString &type, bool arabic);
    // What choosing the type sets: "debit" for asset and expense, "credit" for the other three;
    // "debit" for a type outside the table.
    static QString natureForType(const QString &type);
    static QString natureLabel(const QString &nature, bool arabic);
    // The eight keys the form offers, in its order.
    static const QStringList &defaultForKeys();
    static QString defaultForLabel(const QString &key, bool arabic);
    // The sub types of a type, in order; none for a type outside the table.
    static QStringList subTypeKeys(const QString &type);
    static QString subTypeLabel(const QString &key, bool arabic);

    // A stored opening balance as the form shows it: a plain decimal, a whole number with one
    // decimal place ("250.0", "12.5").
    static QString openingBalanceText(double value);
    // The trimmed text read as an amount of the base currency, rounded once to its places (−250.555
    // is −250.56 with two); 0 when it is not a decimal number (letters, a thousands separator,
    // empty) or not one a shop can hold.
    static Money openingBalance(const QString &text, int scale);

    // The accounts the edited one may be placed under: the candidates less the account itself and
    // every account below it, in the candidates' order. While adding, `editingId` is none.
    static std::vector<Account> parentChoices(const std::vector<Account> &candidates, const std::optional<QString> &editingId,
                                              const QSet<QString> &below);

    // A tree or list row's name: the Arabic name in a right-to-left layout when there is one, else
    // the name; the code when that is blank.
    static QString rowName(const Account &account, bool rtl);
    // The detail's and the statement's title: the Arabic name in a right-to-left layout when it is
    // stored, else the name.
    static QString displayName(const Account &account, bool rtl);
    // A parent dropdown entry: code, " - " and the Arabic name in a right-to-left layout when the
    // account has one, else the name.
    static QString parentEntryLabel(const Account &account, bool rtl);
};

} // namespace velmora
