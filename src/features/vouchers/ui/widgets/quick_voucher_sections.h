#pragma once

// Sections of the one-screen vouchers: the card naming the kind, the source chips, the
// counterpart, the currency, the customer or supplier and the switch that approves at once. Each
// hands its parts to the form, which wires them up and fills them in.

#include "core/l10n/app_localizations.h"
#include "features/vouchers/ui/widgets/journal_form_sections.h"
#include "features/vouchers/ui/widgets/voucher_source_chip.h"
#include "shared/widgets/material_icon.h"

#include <QColor>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QWidget;

namespace velmora {

class AccountSearchField;
class MaterialIconView;
class OutlinedBox;
class ProviderScope;
class ResponsiveContext;
class VText;
class VoucherCurrencyPicker;

enum class QuickVoucherKind { receipt, payment, income, expense };

// A text in both languages.
struct QuickText {
    QString en;
    QString ar;
};

// What sets one kind of quick voucher apart. The form, its sections and the new-voucher menu read
// the kind's description rather than asking which kind they show.
struct QuickVoucherForm {
    QuickVoucherKind kind;
    // The route's name, under /vouchers/ and in the new-voucher menu.
    QString route;
    // The voucher type it books: a receipt or a payment.
    QString type;
    QColor accent;
    MaterialIcon icon;
    L10nKey name;
    L10nKey description;
    // The money leaves the source account ("Pay From", petty cash offered) instead of entering it.
    bool moneyOut = false;
    // The source account is asked for before the counterpart.
    bool sourceFirst = false;
    QuickText counterpartLabel;
    // Empty: any account may be the counterpart.
    QString counterpartType;
    // The customer (receipt) or supplier (payment) the voucher may name. Such a form fills in the
    // counterpart from the receivable or payable default and keeps it locked; the others approve at
    // once by default.
    struct Contact {
        QString type; // a ContactType
        QuickText label;
        L10nKey pick; // the picker's title and the field's prompt
        QuickText noneFound;
        QString counterpartRole;
    };
    std::optional<Contact> contact;
};

// Every kind's, in the order of the kinds (the new-voucher menu's order).
const std::vector<QuickVoucherForm> &quickVoucherForms();
const QuickVoucherForm &quickVoucherForm(QuickVoucherKind kind);

// A section's label, in the form's heading style.
VText *quickSectionLabel(const QString &text, QWidget *parent);

// The kind's icon, title and description; with `badge`, its voucher type at the end.
OutlinedBox *quickVoucherHeader(const QuickVoucherForm &form, bool badge, QWidget *parent);

// The chips of the accounts the money comes from or goes to (petty cash only when it goes out), in
// a row that scrolls sideways on a narrow screen, over the line naming the chosen one.
struct QuickSourceSection {
    QWidget *section = nullptr;
    QList<VoucherSourceChip *> chips;
    VText *line = nullptr;
};
QuickSourceSection quickSourceSection(const QuickVoucherForm &form, ProviderScope *scope, const std::function<void(const Account &)> &choose,
                                      QWidget *parent);

// The counterpart account, narrowed to the form's account type; a form with a contact has the
// notice over it that the counterpart was filled in for the user.
struct QuickCounterpartSection {
    QWidget *section = nullptr;
    QWidget *notice = nullptr;
    AccountSearchField *field = nullptr;
};
QuickCounterpartSection quickCounterpartSection(const QuickVoucherForm &form, QWidget *parent);

// "Currency" over its picker; the form shows it only when there is a choice.
struct QuickCurrencySection {
    QWidget *section = nullptr;
    VoucherCurrencyPicker *picker = nullptr;
};
QuickCurrencySection quickCurrencySection(QWidget *parent);

// The customer's (receipt) or the supplier's field, and the prompt to choose one.
VoucherContactField quickContactField(std::function<void()> pick, std::function<void()> clear, QWidget *parent);
void showQuickContact(const VoucherContactField &field, const QuickVoucherForm &form, const std::optional<QString> &id,
                      const std::optional<QString> &name);

// "Approve Immediately" with its switch.
struct QuickApproveCard {
    OutlinedBox *card = nullptr;
    MaterialIconView *icon = nullptr;
    QCheckBox *toggle = nullptr;
};
QuickApproveCard quickApproveCard(bool on, QWidget *parent);

} // namespace velmora
