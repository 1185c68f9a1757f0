#pragma once

// Sections of the one-screen vouchers: the card naming the kind, the source chips, the
// counterpart, the currency, the customer or supplier and the switch that approves at once. Each
// hands its parts to the form, which wires them up and fills them in.

#include "features/vouchers/ui/widgets/journal_form_sections.h"
#include "features/vouchers/ui/widgets/voucher_source_chip.h"

#include <QColor>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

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

QColor quickVoucherAccent(QuickVoucherKind kind);
// The voucher type a kind books: a receipt or a payment.
QString quickVoucherType(QuickVoucherKind kind);

// The app bar's title, and the labels over the source and the counterpart.
QString quickVoucherTitle(QuickVoucherKind kind, const ResponsiveContext &ctx);
QString quickSourceLabel(QuickVoucherKind kind, const ResponsiveContext &ctx);
QString quickCounterpartLabel(QuickVoucherKind kind, const ResponsiveContext &ctx);
// The label over the customer (receipt) or the supplier.
QString quickContactLabel(QuickVoucherKind kind, const ResponsiveContext &ctx);
// A section's label, in the form's heading style.
VText *quickSectionLabel(const QString &text, QWidget *parent);

// The kind's icon, title and description; with `badge`, its voucher type at the end.
OutlinedBox *quickVoucherHeader(QuickVoucherKind kind, bool badge, QWidget *parent);

// The chips of the accounts the money comes from or goes to (petty cash only when it goes out), in
// a row that scrolls sideways on a narrow screen, over the line naming the chosen one.
struct QuickSourceSection {
    QWidget *section = nullptr;
    QList<VoucherSourceChip *> chips;
    VText *line = nullptr;
};
QuickSourceSection quickSourceSection(QuickVoucherKind kind, ProviderScope *scope, const std::function<void(const Account &)> &choose,
                                      QWidget *parent);

// The counterpart account, narrowed to revenue or expense accounts for those kinds; a lockable
// counterpart has the notice over it that it was filled in for the user.
struct QuickCounterpartSection {
    QWidget *section = nullptr;
    QWidget *notice = nullptr;
    AccountSearchField *field = nullptr;
};
QuickCounterpartSection quickCounterpartSection(QuickVoucherKind kind, bool lockable, QWidget *parent);

// "Currency" over its picker; the form shows it only when there is a choice.
struct QuickCurrencySection {
    QWidget *section = nullptr;
    VoucherCurrencyPicker *picker = nullptr;
};
QuickCurrencySection quickCurrencySection(QWidget *parent);

// The customer's (receipt) or the supplier's field, and the prompt to choose one.
VoucherContactField quickContactField(std::function<void()> pick, std::function<void()> clear, QWidget *parent);
void showQuickContact(const VoucherContactField &field, QuickVoucherKind kind, const std::optional<QString> &id,
                      const std::optional<QString> &name);

// "Approve Immediately" with its switch.
struct QuickApproveCard {
    OutlinedBox *card = nullptr;
    MaterialIconView *icon = nullptr;
    QCheckBox *toggle = nullptr;
};
QuickApproveCard quickApproveCard(bool on, QWidget *parent);

} // namespace velmora
