#pragma once

// What the chart-of-accounts screens share: the account type's colour and its badge, the code
// chip, a row that answers a tap, the balance as the list writes it, and the delete that asks
// first and explains a refusal.

#include "core/db/tables/accounts_table.h"
#include "core/theme/theme_data.h"
#include "shared/widgets/label_pill.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_tap_area.h"

#include <QCoroTask>
#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace velmora {

// A colour for each account type key, and one for any other key.
struct AccountTypePalette {
    QColor asset;
    QColor liability;
    QColor equity;
    QColor revenue;
    QColor expense;
    QColor other;

    QColor of(const QString &type) const;
};

// The colour of an account type key: blue, red, purple, green, orange; grey for any other.
QColor accountTypeShade(const QString &type);

// "1,234,567.89" for 1234567.891 and "(1,500.00)" for −1500: the magnitude with two decimals and
// grouped digits, in parentheses when negative. A balance that rounds to 0.00 (−0.0 among them)
// reads as zero.
QString formatAccountBalance(double balance);
// Green for a balance of zero or more, red below (by the same rounding).
QColor accountBalanceColor(double balance);

// The type's label ("Assets" / "الأصول") in its colour: a pill filled at 12 %, outlined at 30 %.
class AccountTypeBadge : public LabelPill {
    Q_OBJECT
public:
    explicit AccountTypeBadge(QString type, QWidget *parent = nullptr);
    const QString &type() const { return _type; }
    QColor color() const { return accountTypeShade(_type); }

private:
    void _restyle();
    QString _type;
};

// The account's code in the figures' typeface on a faint chip; it reads left to right in either
// layout.
LabelPill *accountCodeChip(const QString &code, QWidget *parent);

// A row that runs its action when clicked with the left button (or Space and Enter while focused);
// its buttons take their own clicks.
class AccountTapRow : public VTapArea {
    Q_OBJECT
public:
    explicit AccountTapRow(std::function<void()> onTap = {}, QWidget *parent = nullptr)
        : VTapArea(std::move(onTap), parent, {.takesPress = true, .keys = true})
    {
    }
};

// A 1-pixel divider in the theme's border colour, indented at the layout's start.
QWidget *accountDivider(QWidget *parent, int startIndent);

// Deletes the account after asking, from the list or from a tree row: a system account is refused
// at once; the store's refusals (system, sub-accounts) and failures show as toasts on `context`'s
// window. Nothing is shown once the context has gone.
QCoro::Task<void> confirmAccountDelete(QWidget *context, Account account);

// Pushes the named route ("account-edit", "account-detail") for the account.
void openAccountRoute(QWidget *context, const QString &routeName, const QString &accountId);

namespace AccountIcons {
inline constexpr MaterialIcon accountCircle{0xe853};
} // namespace AccountIcons

} // namespace velmora
