/*
 * Builds the parts of the quick voucher forms from one table of form descriptions. A caller looks
 * up a form by kind and passes it to the section builders, which read its accent, account type,
 * contact and money direction to decide what to show. The builders keep no state: each makes
 * widgets under the given parent and returns the card itself or a struct of pointers to the pieces
 * the caller must fill, read or connect. Those widgets live in the parent's Qt tree, so the
 * pointers are valid only as long as that tree is.
 */
#include "features/vouchers/ui/widgets/quick_voucher_sections.h"

#include "core/db/ledger_values.h"
#include "core/l10n/app_localizations.h"
#include "core/platform/provider_scope.h"
#include "core/theme/app_metrics.h"
#include "core/theme/voucher_colors.h"
#include "features/contacts/data/contact_repository.h"
#include "features/accounts/ui/widgets/account_search_field.h"
#include "features/vouchers/providers/quick_voucher_providers.h"
#include "features/vouchers/ui/widgets/voucher_currency_picker.h"
#include "features/vouchers/ui/widgets/voucher_ui_support.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_icons.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora {

// Receipt and income share a voucher type, as do payment and expense, so the type alone can't tell
// two forms apart; the kind or the route does. Receipt and payment carry a contact with a
// receivable or payable role and no fixed account type. Income and expense do the reverse, and the
// builders below rely on these differences instead of testing the kind.
const std::vector<QuickVoucherForm> &quickVoucherForms()
{
    // The order of the entries matters, because quickVoucherForm() uses the kind's numeric value
    // as the position. A new kind needs its entry at the matching place. Designated initializers
    // must also follow the declaration order of the struct's members, and a member left out keeps
    // its default, which is how receipt and income come to have no moneyOut.
    static const std::vector<QuickVoucherForm> forms{
        {.kind = QuickVoucherKind::receipt,
         .route = QStringLiteral("quick-receipt"),
         .type = VoucherType::receipt,
         .accent = VoucherColors::green,
         .icon = VoucherIcons::arrowIn,
         .name = L10nKey::quickReceipt,
         .description = L10nKey::quickReceiptDesc,
         .counterpartLabel = {QStringLiteral("Received From"), QStringLiteral("مستلم من")},
         .contact = QuickVoucherForm::Contact{ContactType::customer,
                                              {QStringLiteral("Customer (None)"), QStringLiteral("عميل (بدون)")},
                                              L10nKey::selectCustomer,
                                              {QStringLiteral("No customers found"), QStringLiteral("لا يوجد عملاء")},
                                              AccountRole::accountsReceivable}},
        {.kind = QuickVoucherKind::payment,
         .route = QStringLiteral("quick-payment"),
         .type = VoucherType::payment,
         .accent = VoucherColors::red,
         .icon = VoucherIcons::arrowOut,
         .name = L10nKey::quickPayment,
         .description = L10nKey::quickPaymentDesc,
         .moneyOut = true,
         .sourceFirst = true,
         .counterpartLabel = {QStringLiteral("Pay To / For"), QStringLiteral("الدفع إلى / لأجل")},
         .contact = QuickVoucherForm::Contact{ContactType::supplier,
                                              {QStringLiteral("Supplier (None)"), QStringLiteral("مورد (بدون)")},
                                              L10nKey::selectSupplier,
                                              {QStringLiteral("No suppliers found"), QStringLiteral("لا يوجد موردون")},
                                              AccountRole::accountsPayable}},
        {.kind = QuickVoucherKind::income,
         .route = QStringLiteral("quick-income"),
         .type = VoucherType::receipt,
         .accent = VoucherColors::green,
         .icon = Glyphs::trendingUp,
         .name = L10nKey::quickIncome,
         .description = L10nKey::quickIncomeDesc,
         .counterpartLabel = {QStringLiteral("Income Account"), QStringLiteral("حساب الدخل")},
         .counterpartType = AccountType::revenue},
        {.kind = QuickVoucherKind::expense,
         .route = QStringLiteral("quick-expense"),
         .type = VoucherType::payment,
         .accent = VoucherColors::amber,
         .icon = Glyphs::trendingDown,
         .name = L10nKey::quickExpense,
         .description = L10nKey::quickExpenseDesc,
         .moneyOut = true,
         .counterpartLabel = {QStringLiteral("Expense Account"), QStringLiteral("حساب المصروف")},
         .counterpartType = AccountType::expense},
    };
    // The table is built on the first call and lives until the program ends, so references to it
    // or its entries can be kept.
    return forms;
}

const QuickVoucherForm &quickVoucherForm(QuickVoucherKind kind)
{
    // Picks by position, not by searching for the kind: value 2 gives the third entry, income. The
    // index is not checked, so the kind must be one that has an entry in the table.
    return quickVoucherForms()[size_t(kind)];
}

VText *quickSectionLabel(const QString &text, QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    return new VText(text, ctx.theme()->textTheme.titleSmall.withWeight(600).withColor(ctx.theme()->kit.text), parent);
}

OutlinedBox *quickVoucherHeader(const QuickVoucherForm &form, bool badge, QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    const AppLocalizations &l10n = *ctx.l10n();
    const KitColors k = ctx.theme()->kit;
    const TextTheme &texts = ctx.theme()->textTheme;
    const QColor accent = form.accent;
    // The whole header is tinted from the form's one accent at different strengths: 0.08 for the
    // card, 0.15 behind the icon, 0.18 for the badge and 0.3 for the border. Changing the accent
    // in the table recolours them together.
    auto *card = new OutlinedBox({.fill = kit::withOpacity(accent, 0.08), .border = kit::withOpacity(accent, 0.3), .radius = AppCorner::tile},
                                 parent);
    card->setObjectName(QStringLiteral("quickHeader"));
    auto *row = rowIn(card, QMargins(16, 14, 16, 14), 14);
    auto *tile = new OutlinedBox({.fill = kit::withOpacity(accent, 0.15), .radius = AppCorner::card}, card);
    centreIconIn(tile, 44, form.icon, 22, accent);
    row->addWidget(tile);
    // The column is made without a widget of its own, so the texts name the card as parent, and
    // the layout gets its owner when it is added to the row.
    auto *textColumn = columnIn(nullptr, {}, 2);
    textColumn->addWidget(new VText(l10n.text(form.name), texts.titleMedium.withWeight(700).withColor(k.text), card));
    textColumn->addWidget(new VText(l10n.text(form.description), texts.bodySmall.withColor(k.muted), card));
    // The stretch gives the texts all the spare width, which keeps the optional badge at the far
    // end of the row.
    row->addLayout(textColumn, 1);
    if (badge) {
        // The badge shows the voucher type and not the form's name, so the income form carries the
        // same type as the receipt form.
        auto *typeBadge = new LabelPill(form.type, {.fill = kit::withOpacity(accent, 0.18),
                                                       .text = texts.labelMedium.withWeight(700).withColor(accent), .fontHeight = true},
                                           card);
        typeBadge->setObjectName(QStringLiteral("quickTypeBadge"));
        row->addWidget(typeBadge);
    }
    return card;
}

// Without a scope there are no default accounts to read, so no chips are made, but the section and
// its line are still built and can be laid out. The default accounts are read once, while the
// section is being built.
QuickSourceSection quickSourceSection(const QuickVoucherForm &form, ProviderScope *scope, const std::function<void(const Account &)> &choose,
                                      QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    const KitColors k = ctx.theme()->kit;
    QuickSourceSection out;
    auto *section = new QWidget(parent);
    auto *sectionColumn = columnIn(section, {}, 8);
    // On a narrow screen the chips scroll sideways.
    auto *chipsBox = new QWidget;
    auto *chipsRow = rowIn(chipsBox, {}, 8);
    if (scope) {
        out.chips << new VoucherSourceChip(AccountRole::mainCash, scope->read(defaultCashAccountProvider), Glyphs::wallet,
                                           form.accent, choose, section);
        out.chips << new VoucherSourceChip(AccountRole::bank, scope->read(defaultBankAccountProvider), MaterialIcon::accountBalance,
                                           VoucherColors::blue, choose, section);
        // Petty cash is offered only where money leaves: payment and expense get three chips,
        // receipt and income two.
        if (form.moneyOut)
            out.chips << new VoucherSourceChip(AccountRole::pettyCash, scope->read(defaultPettyCashAccountProvider),
                                               VoucherIcons::smallWallet, VoucherColors::amber, choose, section);
    }
    for (auto *chip : out.chips)
        chipsRow->addWidget(chip);
    // The trailing stretch takes up the leftover width, so the chips stay together at the start of
    // the row instead of spreading out.
    chipsRow->addStretch(1);
    sectionColumn->addWidget(voucherChipScroll(chipsBox, section));
    // The line starts empty; the caller sets its text through the returned pointer.
    out.line = elidedLine(new VText(QString(), ctx.theme()->textTheme.bodySmall.withColor(k.muted), section));
    out.line->setObjectName(QStringLiteral("quickSourceLine"));
    sectionColumn->addWidget(out.line);
    out.section = section;
    return out;
}

QuickCounterpartSection quickCounterpartSection(const QuickVoucherForm &form, QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    QuickCounterpartSection out;
    auto *section = new QWidget(parent);
    auto *sectionColumn = columnIn(section, {}, 8);
    // Only the forms with a contact, receipt and payment, show the notice. For the others nothing
    // is assigned to out.notice, so check the form or the pointer before using it.
    if (form.contact) {
        out.notice = voucherNotice(QStringLiteral("quickCounterpartNotice"),
                                   ctx.text(QStringLiteral("Auto-filled — only modify if you are a qualified accountant"),
                                            QStringLiteral("حقل تلقائي — لا يُعدّل إلا من قبل محاسب مختص")),
                                   section);
        sectionColumn->addWidget(out.notice);
    }
    out.field = new AccountSearchField(section);
    out.field->setObjectName(QStringLiteral("quickCounterpart"));
    // Income limits the search to revenue accounts and expense to expense accounts. Receipt and
    // payment have no type, so the field keeps its own default.
    if (!form.counterpartType.isEmpty())
        out.field->setAccountType(form.counterpartType);
    sectionColumn->addWidget(out.field);
    out.section = section;
    return out;
}

QuickCurrencySection quickCurrencySection(QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    QuickCurrencySection out;
    out.section = new QWidget(parent);
    auto *currencyColumn = columnIn(out.section, {}, 8);
    const QString currencyLabel = ctx.text(QStringLiteral("Currency"), QStringLiteral("العملة"));
    // Uses the same text style as quickSectionLabel(), so a change to one heading needs the same
    // change here to keep them alike.
    currencyColumn->addWidget(new VText(currencyLabel, ctx.theme()->textTheme.titleSmall.withWeight(600).withColor(ctx.theme()->kit.text), out.section));
    out.picker = new VoucherCurrencyPicker(QString(), false, out.section);
    currencyColumn->addWidget(out.picker);
    return out;
}

// Gives the shared contact field the object names of the quick forms; both callbacks are moved
// into it.
VoucherContactField quickContactField(std::function<void()> pick, std::function<void()> clear, QWidget *parent)
{
    return voucherContactField(QStringLiteral("quickContactField"), QStringLiteral("quickContactClear"), std::move(pick), std::move(clear), parent);
}

void showQuickContact(const VoucherContactField &field, const QuickVoucherForm &form, const std::optional<QString> &id,
                      const std::optional<QString> &name)
{
    // A form without a contact returns before the field is touched, so callers can run this for
    // any form, even one that never built the field. The label is looked up on each call, from the
    // context of the field's own box.
    if (form.contact)
        showVoucherContact(field, id, name, ResponsiveContext(field.box).l10n()->text(form.contact->pick));
}

QuickApproveCard quickApproveCard(bool on, QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    const KitColors k = ctx.theme()->kit;
    const TextTheme &texts = ctx.theme()->textTheme;
    QuickApproveCard out;
    auto *approveCard = new OutlinedBox({.fill = k.card, .border = k.border, .radius = AppCorner::card}, parent);
    auto *approveRow = rowIn(approveCard, QMargins(14, 12, 14, 12), 12);
    auto *approveIcon = new MaterialIconView(MaterialIcon::checkCircle, 24, {}, approveCard);
    // Nothing here ties the icon to the checkbox. It is returned so that the caller can keep it in
    // step with the toggle, including for the initial state.
    out.icon = approveIcon;
    approveRow->addWidget(approveIcon);
    auto *approveTexts = columnIn(nullptr, {}, 2);
    approveTexts->addWidget(new VText(ctx.text(QStringLiteral("Approve Immediately"), QStringLiteral("اعتماد فوري")),
                                      texts.bodyLarge.withWeight(600).withColor(k.text), approveCard));
    approveTexts->addWidget(new VText(ctx.text(QStringLiteral("Approve and update account balances now"),
                                               QStringLiteral("اعتماد القيد وتحديث أرصدة الحسابات الآن")),
                                      texts.bodySmall.withColor(k.muted), approveCard));
    approveRow->addLayout(approveTexts, 1);
    out.toggle = new QCheckBox(approveCard);
    out.toggle->setObjectName(QStringLiteral("quickApprove"));
    // The initial state is set before the toggle is handed out, so the signal it may emit reaches
    // no handler of the caller. Code that depends on the state has to read it once after
    // connecting.
    out.toggle->setChecked(on);
    approveRow->addWidget(out.toggle);
    out.card = approveCard;
    return out;
}

} // namespace velmora
