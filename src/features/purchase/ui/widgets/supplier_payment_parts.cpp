/*
 * Builds the widgets of the supplier payment form, from small tinted panels, tags and captions up
 * to the whole form. The free functions return a widget created under the given parent and read
 * theme and texts from it at that moment, so a later change of balance or theme needs a newly
 * built piece. The form stacks these pieces in one column and publishes its inner widgets as plain
 * members. It leaves the supplier text, the day text and both account holders empty, and whoever
 * creates the form fills them afterwards.
 */
#include "features/purchase/ui/widgets/supplier_payment_parts.h"

#include "core/l10n/locale_provider.h"
#include "core/theme/app_metrics.h"
#include "core/theme/ledger_accents.h"
#include "core/theme/theme_provider.h"
#include "core/utils/formatters.h"
#include "features/purchase/ui/widgets/tap_box.h"
#include "features/vouchers/ui/widgets/amount_input_field.h"
#include "shared/extensions/responsive_context.h"
#include "shared/filters/ui/flow_layout.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/tinted_frame.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

// The accent is thinned twice, to a 0.1 tint for the fill and a 0.3 tint for the border, so the
// edge stays visible against the panel. The name passes through QLatin1String, which means it has
// to be plain Latin-1 text.
QFrame *supplierPaymentPanel(QWidget *parent, const char *name, const QColor &accent)
{
    auto *box = tintedFrame(parent, QLatin1String(name), LedgerAccents::tint(accent, 0.1), LedgerAccents::tint(accent, 0.3), AppCorner::card);
    return box;
}

QWidget *supplierPaymentTag(const QString &text, const QColor &accent, const char *name, QWidget *parent)
{
    auto *box = tintedFrame(parent, QLatin1String(name), LedgerAccents::tint(accent, 0.15), std::nullopt, AppCorner::chip);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(8, 2, 8, 2);
    const auto theme = ResponsiveContext(parent).theme();
    auto *label = new VText(text, theme->textTheme.labelSmall.withWeight(700).withColor(accent), box);
    // The label gets its own name so it can be found apart from its box: "balanceTag" gives
    // "balanceTagText".
    label->setObjectName(QString(QLatin1String(name) + QStringLiteral("Text")));
    row->addWidget(label);
    return box;
}

QFrame *supplierPaymentHeader(QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    const auto theme = ctx.theme();
    const KitColors &kit = theme->kit;
    const TextTheme &text = theme->textTheme;
    const auto l10n = ctx.l10n();
    QFrame *header = supplierPaymentPanel(parent, "paymentHeader", LedgerAccents::owed);
    auto *headerRow = rowIn(header, QMargins(16, 14, 16, 14), 12);
    headerRow->addWidget(new MaterialIconView(MaterialIcon::payments, 28, LedgerAccents::owed, header));
    // The column is created without a parent widget because it is nested through addLayout below,
    // which hands it to the row. The texts therefore name the header as their parent themselves.
    auto *headerTexts = columnIn(nullptr, {}, 2);
    headerTexts->addWidget(new VText(l10n->supplierPayment(), text.titleMedium.withWeight(700).withColor(kit.text), header));
    auto *desc = new VText(l10n->supplierPaymentDesc(), text.bodySmall.withColor(kit.muted), header);
    headerTexts->addWidget(desc);
    headerRow->addLayout(headerTexts, 1);
    headerRow->addWidget(supplierPaymentTag(QStringLiteral("PV"), LedgerAccents::owed, "voucherTypeTag", header), 0, Qt::AlignVCenter);
    return header;
}

QWidget *supplierPaymentSectionLabel(MaterialIcon icon, const QString &text, QWidget *parent)
{
    const auto theme = ResponsiveContext(parent).theme();
    auto *box = new QWidget(parent);
    auto *row = rowIn(box, QMargins(0, 4, 0, 0), 6);
    row->addWidget(new MaterialIconView(icon, 18, theme->kit.muted, box));
    row->addWidget(new VText(text, theme->textTheme.labelLarge.withWeight(600).withColor(theme->kit.textSoft), box), 1);
    return box;
}

QFrame *supplierBalancePanel(std::optional<double> balance, QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    const auto theme = ctx.theme();
    const KitColors &kit = theme->kit;
    const TextTheme &text = theme->textTheme;
    QFrame *panel = nullptr;
    // This tests whether a balance is present, not its value. A balance of 0 has been read and
    // goes on to the settled panel, while only an absent one shows the spinner.
    if (!balance) {
        panel = tintedFrame(parent, QStringLiteral("balancePanel"), kit.card, kit.border, AppCorner::card);
        auto *row = rowIn(panel, QMargins(16, 12, 16, 12), 10);
        row->addWidget(new BusyRing(16, panel));
        auto *loading = new VText(ctx.l10n()->loading(), text.bodyMedium.withColor(kit.muted), panel);
        loading->setObjectName(QStringLiteral("balanceLoading"));
        row->addWidget(loading, 1);
        return panel;
    }
    // Strictly above zero counts as owed: 250 gives the owed accent and the owes tag, while 0
    // gives the settled accent and the paid tag. The accent chosen here also colours the panel,
    // the icon and the amount, so they cannot disagree.
    const bool owes = *balance > 0;
    const QColor accent = owes ? LedgerAccents::owed : LedgerAccents::settled;
    panel = supplierPaymentPanel(parent, "balancePanel", accent);
    // Kept as a dynamic property so that code holding just the returned QFrame can still read
    // which accent was chosen.
    panel->setProperty("accent", accent);
    auto *row = rowIn(panel, QMargins(16, 12, 16, 12), 12);
    row->addWidget(new MaterialIconView(MaterialIcon::accountBalance, 24, accent, panel));
    auto *texts = columnIn(nullptr, {}, 2);
    texts->addWidget(new VText(ctx.l10n()->outstandingBalance(), text.labelMedium.withColor(kit.muted), panel));
    // The figure is shown without its sign; the accent and the tag carry the direction instead.
    auto *amount = new VText(Formatters::amount(std::abs(*balance)), text.titleLarge.withWeight(700).withColor(accent), panel);
    amount->setObjectName(QStringLiteral("balanceAmount"));
    // Once the label itself is left to right, leading means left even in a right-to-left form.
    // That is why the alignment below switches to trailing there, which puts the figure on the
    // right where the caption above it starts.
    amount->setLayoutDirection(Qt::LeftToRight);
    // Figures run left to right; the line still starts on the layout's side.
    amount->setAlignment(ctx.isRtl() ? Qt::AlignTrailing : Qt::AlignLeading);
    texts->addWidget(amount);
    row->addLayout(texts, 1);
    row->addWidget(supplierPaymentTag(owes ? ctx.l10n()->owes() : ctx.l10n()->paid(), accent, "balanceTag", panel), 0, Qt::AlignVCenter);
    return panel;
}

// Each takeAt moves the later items down by one, so the loop keeps taking the same index instead
// of counting up. With five items and `first` 2 it runs three times and leaves items 0 and 1 in
// place.
void clearHeldItems(QLayout *layout, int first)
{
    while (layout->count() > first) {
        QLayoutItem *item = layout->takeAt(first);
        if (QWidget *w = item->widget()) {
            // deleteLater waits for the event loop, so the widget is hidden at once; otherwise it
            // would stay painted at its old place beside whatever is added next. The delay also
            // lets a widget be cleared from within its own signal handler.
            w->hide();
            w->deleteLater();
        }
        // takeAt gives up the layout's ownership of the item, and the item does not own its
        // widget, so both need their own release.
        delete item;
    }
}

QWidget *paymentAccountLoadingBar(QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(QStringLiteral("accountLoading"));
    // An equal minimum and maximum of 0 puts QProgressBar in its busy mode, which runs without
    // showing a share done.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(80, 4);
    return bar;
}

// The starting state is applied to the icon's colour and to the box separately, since the box is
// checked before the signal is connected and that first change reaches no handler.
SupplierPaymentApproveRow::SupplierPaymentApproveRow(bool on, QWidget *parent) : QWidget(parent)
{
    const ResponsiveContext ctx(parent);
    const auto theme = ctx.theme();
    const KitColors &kit = theme->kit;
    const TextTheme &text = theme->textTheme;
    const auto l10n = ctx.l10n();
    auto *approveLine = rowIn(this, {}, 12);
    _icon = new MaterialIconView(MaterialIcon::checkCircle, 24, on ? LedgerAccents::settled : kit.muted, this);
    _icon->setObjectName(QStringLiteral("approveIcon"));
    approveLine->addWidget(_icon);
    auto *approveTexts = columnIn(nullptr, {}, 2);
    approveTexts->addWidget(new VText(l10n->approveImmediately(), text.bodyLarge.withWeight(600).withColor(kit.text), this));
    auto *approveDesc = new VText(l10n->approveImmediatelyDesc(), text.bodySmall.withColor(kit.muted), this);
    approveTexts->addWidget(approveDesc);
    approveLine->addLayout(approveTexts, 1);
    _box = new QCheckBox(this);
    _box->setObjectName(QStringLiteral("approveImmediately"));
    _box->setChecked(on);
    // The muted colour is looked up again at each toggle rather than captured, so it follows the
    // theme in force at that time.
    connect(_box, &QCheckBox::toggled, this,
            [this](bool lit) { _icon->setColor(lit ? LedgerAccents::settled : ResponsiveContext(this).theme()->kit.muted); });
    approveLine->addWidget(_box);
}

// The options are taken by value because both callbacks are moved out of them into the tap boxes.
// Neither callback may be read from `options` after its box has been created.
SupplierPaymentForm::SupplierPaymentForm(Options options, QWidget *parent) : QWidget(parent)
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors &kit = theme->kit;
    const TextTheme &text = theme->textTheme;
    auto *column = new QVBoxLayout(this);
    const int side = int(ctx.contentPadding());
    column->setContentsMargins(side, 16, side, 16);
    column->setSpacing(12);

    column->addWidget(supplierPaymentHeader(this));

    column->addWidget(supplierPaymentSectionLabel(MaterialIcon::store, ctx.text(QStringLiteral("Supplier"), QStringLiteral("مورد")), this));
    supplierBox = new TapBox(std::move(options.onSupplier), this);
    supplierBox->setObjectName(QStringLiteral("supplierSelector"));
    supplierText = new VText(QString(), text.bodyLarge, supplierBox);
    supplierText->setObjectName(QStringLiteral("supplierSelectorText"));
    supplierText->setMaxLines(1);
    supplierText->setElide(true);
    supplierBox->row()->addWidget(supplierText, 1);
    column->addWidget(supplierBox);

    // A null balance simply leaves this place out of the column. Adding the widget makes it a Qt
    // child of the form, so a caller that wants to keep it must take it out again before the form
    // is destroyed.
    if (options.balance)
        column->addWidget(options.balance);

    amountField = new AmountInputField(options.amount, {}, false, this);
    amountField->setDecimals(options.decimals);
    amountField->setObjectName(QStringLiteral("paymentAmount"));
    column->addWidget(amountField);

    column->addWidget(
        supplierPaymentSectionLabel(MaterialIcon::accountBalance, ctx.text(QStringLiteral("Payment Account"), QStringLiteral("حساب الدفع")), this));
    // Both holders start empty and keep their place in the column, so account chips and the
    // account line can be put in or replaced later without touching the rest of the form.
    chipsHolder = new QWidget(this);
    chipsHolder->setObjectName(QStringLiteral("accountChips"));
    new FlowLayout(chipsHolder, 8);
    column->addWidget(chipsHolder);
    accountLineHolder = new QWidget(this);
    auto *lineColumn = new QVBoxLayout(accountLineHolder);
    lineColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(accountLineHolder);

    column->addWidget(
        supplierPaymentSectionLabel(MaterialIcon::calendarToday, ctx.text(QStringLiteral("Voucher Date"), QStringLiteral("تاريخ القيد")), this));
    dateBox = new TapBox(std::move(options.onDate), this);
    dateBox->setObjectName(QStringLiteral("paymentDateBox"));
    dateBox->row()->addWidget(new MaterialIconView(MaterialIcon::calendarToday, 20, kit.muted, dateBox));
    dateText = new VText(QString(), text.bodyLarge.withColor(kit.text), dateBox);
    dateText->setObjectName(QStringLiteral("paymentDateText"));
    dateBox->row()->addWidget(dateText, 1);
    column->addWidget(dateBox);

    column->addWidget(supplierPaymentSectionLabel(MaterialIcon::editNote, ctx.text(QStringLiteral("Narration"), QStringLiteral("البيان")), this));
    narrationField = new VTextField(
        {.hint = ctx.text(QStringLiteral("Description"), QStringLiteral("الوصف")), .controller = options.narration, .maxLines = 3}, this);
    narrationField->setObjectName(QStringLiteral("paymentNarration"));
    column->addWidget(narrationField);

    // The row's box and icon are published as members of the form, so callers reach the approval
    // state without knowing about the row or the card around it.
    auto *approveRow = new SupplierPaymentApproveRow(options.approved, this);
    approve = approveRow->checkBox();
    approveIcon = approveRow->icon();
    column->addWidget(new VCard(approveRow, {.padding = QMargins(16, 12, 16, 12)}, this));
    // Takes up any spare height at the bottom, so the sections stay packed at the top instead of
    // spreading apart.
    column->addStretch(1);
}

} // namespace velmora
