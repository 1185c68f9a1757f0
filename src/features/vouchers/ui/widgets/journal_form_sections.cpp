/*
 * Builds the sections of the journal form and returns structs of plain pointers to the parts that
 * change later; the widgets themselves belong to their Qt parents. The builders leave those parts
 * blank or with a placeholder look, and the matching show functions fill them in. The show
 * functions remember nothing between calls, so each call has to bring the full current state:
 * totals, booking choice, account or contact. The gain-or-loss box and the totals footer take
 * word, colour and arrow from one helper, so the same totals read the same way in both.
 */
#include "features/vouchers/ui/widgets/journal_form_sections.h"

#include "core/theme/app_metrics.h"
#include "core/theme/voucher_colors.h"
#include "features/accounts/ui/widgets/account_search_field.h"
#include "core/utils/formatters.h"
#include "features/vouchers/ui/widgets/voucher_date_field.h"
#include "features/vouchers/ui/widgets/voucher_type_chip.h"
#include "features/vouchers/ui/widgets/voucher_ui_support.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_icons.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora {

namespace {

struct DifferenceSide {
    QString word;
    QColor colour;
    MaterialIcon trend;
};

// Decides how a difference is worded and coloured, for the box and the footer alike. A signed
// difference above zero is a gain and everything else a loss, so zero would also read as a loss;
// the footer avoids that by asking only when the difference is not zero.
DifferenceSide differenceSide(const ResponsiveContext &ctx, const JournalEntryTotals &totals)
{
    const bool gain = totals.signedDifference.isPositive();
    return {gain ? ctx.text(QStringLiteral("Gain"), QStringLiteral("ربح")) : ctx.text(QStringLiteral("Loss"), QStringLiteral("خسارة")),
            gain ? VoucherColors::green : VoucherColors::red, gain ? Glyphs::trendingUp : Glyphs::trendingDown};
}

} // namespace

JournalTypeChips journalTypeChips(const QList<VoucherTypeOption> &options, const std::function<void(const QString &)> &choose, QWidget *parent)
{
    JournalTypeChips out;
    // Made without a parent and filled first; voucherChipScroll then receives the finished row
    // together with the real parent.
    auto *chipsHolder = new QWidget;
    auto *chipsRow = rowIn(chipsHolder, {}, 8);
    for (const VoucherTypeOption &option : options) {
        // The tap handler keeps its own copy of the code, and of `choose`, because the caller's
        // list may be gone by the time a chip is tapped.
        const QString code = option.code;
        auto *chip = new VoucherTypeChip(option.label, false, [choose, code] { choose(code); }, option.color, chipsHolder);
        chip->setObjectName(QStringLiteral("journalType:") + code);
        // Chips are appended in the order of `options`, so the chip at position i belongs to the
        // option at position i.
        out.chips << chip;
        chipsRow->addWidget(chip);
    }
    // Takes up the spare width, so that a few chips stay together at the leading edge instead of
    // spreading across the row.
    chipsRow->addStretch(1);
    out.scroll = voucherChipScroll(chipsHolder, parent);
    return out;
}

JournalHeaderRow journalHeaderRow(VTextController *description, std::function<void(QDate)> onDate,
                                  std::function<void(const QString &)> onDescription, QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    JournalHeaderRow out;
    out.row = new QWidget(parent);
    out.layout = rowIn(out.row, {}, 12);
    out.date = new VoucherDateField(ctx.text(QStringLiteral("Voucher Date"), QStringLiteral("تاريخ القيد")), out.row);
    out.date->setOnPicked(std::move(onDate));
    auto *narration = new VTextField({.label = ctx.text(QStringLiteral("Narration"), QStringLiteral("البيان")),
                                      .hint = ctx.text(QStringLiteral("Description"), QStringLiteral("الوصف")),
                                      .controller = description,
                                      .onChanged = std::move(onDescription),
                                      .maxLines = 2},
                                     out.row);
    narration->setObjectName(QStringLiteral("journalNarration"));
    // The stretches 1 and 2 share out the width: of 300 pixels left after the gap, 100 go to the
    // date and 200 to the narration, as far as their minimum sizes allow.
    out.layout->addWidget(out.date, 1);
    out.layout->addWidget(narration, 2);
    return out;
}

QVBoxLayout *journalLinesSection(QVBoxLayout *column, const std::function<void()> &add, QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    auto *linesHead = new QHBoxLayout;
    linesHead->addWidget(new VText(ctx.text(QStringLiteral("Voucher Items"), QStringLiteral("بنود القيد")),
                                   ctx.theme()->textTheme.titleSmall.withWeight(700).withColor(ctx.theme()->kit.text), parent),
                         1);
    // This button and the wide one below run the same `add`; they differ in look, place and object
    // name.
    auto *addTop = new VButton(ctx.text(QStringLiteral("Add Line"), QStringLiteral("إضافة بند")), add,
                               {.variant = VButtonVariant::ghost, .size = VButtonSize::sm, .icon = MaterialIcon::add}, parent);
    addTop->setObjectName(QStringLiteral("journalAddLineTop"));
    linesHead->addWidget(addTop);
    column->addLayout(linesHead);
    // Added to `column` while still empty, which fixes its place: cards put in later appear
    // between the heading and the wide button. The layout starts without a widget, and addLayout
    // hands it to `column`, so the cards become children of the widget that `column` lays out.
    auto *cards = columnIn(nullptr, {}, 12);
    column->addLayout(cards);
    auto *addBottom = new VButton(ctx.text(QStringLiteral("Add Line"), QStringLiteral("إضافة بند")), add,
                                  {.variant = VButtonVariant::outlined, .expanded = true, .icon = MaterialIcon::add}, parent);
    addBottom->setObjectName(QStringLiteral("journalAddLine"));
    column->addWidget(addBottom);
    return cards;
}

// Builds the field without placing it or giving it content. The caller adds `box` to a layout and
// then calls showVoucherContact: until that has run the text is blank, and the clear button and
// the arrow would both show.
VoucherContactField voucherContactField(const QString &name, const QString &clearName, std::function<void()> pick, std::function<void()> clear,
                                        QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    const KitColors k = ctx.theme()->kit;
    VoucherContactField out;
    out.box = new OutlinedBox({.fill = k.card, .border = k.border, .radius = AppCorner::card}, parent);
    out.box->setObjectName(name);
    out.box->setFixedHeight(48);
    // The whole box is the tap target for picking; the parts inside it either let the mouse
    // through or, like the clear button, handle it themselves.
    out.box->setOnTap(std::move(pick));
    auto *row = new QHBoxLayout(out.box);
    row->setContentsMargins(14, 0, 8, 0);
    out.value = elidedLine(new VText(QString(), {}, out.box));
    // Without this the label would receive the press itself, and a tap on the contact's name might
    // not reach the box. The arrow is set up the same way for the same reason.
    out.value->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(out.value, 1, Qt::AlignVCenter);
    // Keeps its mouse events, unlike the label and the arrow, so that a press here runs `clear`
    // and not `pick`.
    out.clear = new VIconButton(VIconData::close, std::move(clear),
                                {.tooltip = ctx.text(QStringLiteral("Clear"), QStringLiteral("مسح")), .size = 30, .iconSize = 14}, out.box);
    out.clear->setObjectName(clearName);
    row->addWidget(out.clear);
    out.arrow = new MaterialIconView(MaterialIcon::arrowDropDown, 22, k.muted, out.box);
    out.arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(out.arrow);
    return out;
}

// The id alone decides whether a contact counts as chosen. An id without a name gives an empty
// line and not the prompt, and the clear button still shows so the choice can be undone; a name
// without an id is ignored.
void showVoucherContact(const VoucherContactField &field, const std::optional<QString> &id, const std::optional<QString> &name, const QString &prompt)
{
    const ResponsiveContext ctx(field.box);
    const KitColors k = ctx.theme()->kit;
    const TextStyle body = ctx.theme()->textTheme.bodyMedium;
    if (id) {
        field.value->setText(name.value_or(QString()));
        field.value->setTextStyle(body.withColor(k.text));
    } else {
        field.value->setText(prompt);
        field.value->setTextStyle(body.withColor(kit::withOpacity(k.text, 0.45)));
    }
    // The clear button and the arrow take turns: with an id the first is visible, without one the
    // second.
    field.clear->setVisible(id.has_value());
    field.arrow->setVisible(!id.has_value());
}

// Adds the caption and the box to `column` itself, whereas voucherContactField leaves the placing
// to its caller. The returned parts are filled in by showJournalContact, which supplies the
// journal's own prompt.
VoucherContactField journalContactField(QVBoxLayout *column, std::function<void()> pick, std::function<void()> clear, QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    const KitColors k = ctx.theme()->kit;
    column->addLayout(voucherFieldCaption(MaterialIcon::person, 16,
                                          ctx.text(QStringLiteral("Contact (optional)"), QStringLiteral("جهة الاتصال (اختياري)")),
                                          ctx.theme()->textTheme.labelMedium.withColor(k.muted), parent));
    VoucherContactField out =
        voucherContactField(QStringLiteral("journalContactField"), QStringLiteral("journalContactClear"), std::move(pick), std::move(clear), parent);
    column->addWidget(out.box);
    return out;
}

void showJournalContact(const VoucherContactField &field, const std::optional<QString> &id, const std::optional<QString> &name)
{
    const ResponsiveContext ctx(field.box);
    showVoucherContact(field, id, name, ctx.text(QStringLiteral("Select Contact"), QStringLiteral("اختر جهة اتصال")));
}

OutlinedBox *journalAccountsNotice(QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    return voucherNotice(QStringLiteral("journalNotice"),
                         ctx.isRtl() ? QStringLiteral("الحسابات معبأة تلقائياً — لا تُعدّل إلا من قبل محاسب مختص")
                                     : QStringLiteral("Accounts auto-filled — only modify if you are a qualified accountant"),
                         parent);
}

JournalGainLossBox journalGainLossBox(QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    const KitColors k = ctx.theme()->kit;
    const TextTheme &texts = ctx.theme()->textTheme;
    JournalGainLossBox out;
    out.box = new OutlinedBox({.fill = k.card, .border = k.border, .radius = AppCorner::card}, parent);
    out.box->setObjectName(QStringLiteral("journalGainLoss"));
    auto *gainColumn = columnIn(out.box, QMargins(14, 12, 14, 12), 10);
    // This row and the text layouts inside it are made without a widget; each gets its owner when
    // it is added to the layout around it. The widgets in them are given the box as parent
    // directly.
    auto *switchRow = rowIn(nullptr, {}, 10);
    // The upward arrow and the green are placeholders, as are the blank badge and subtitle below;
    // showJournalGainLoss replaces them from the totals.
    out.icon = new MaterialIconView(Glyphs::trendingUp, 22, VoucherColors::green, out.box);
    switchRow->addWidget(out.icon);
    auto *switchTexts = columnIn(nullptr, {}, 2);
    auto *titleRow = rowIn(nullptr, {}, 8);
    titleRow->addWidget(new VText(ctx.text(QStringLiteral("Book difference as"), QStringLiteral("احتساب الفرق كـ")),
                                  texts.bodyMedium.withWeight(600).withColor(k.text), out.box));
    out.badge = new LabelPill(QString(), {.fontHeight = true}, out.box);
    titleRow->addWidget(out.badge);
    titleRow->addStretch(1);
    switchTexts->addLayout(titleRow);
    out.subtitle = new VText(QString(), texts.bodySmall.withColor(k.muted), out.box);
    switchTexts->addWidget(out.subtitle);
    switchRow->addLayout(switchTexts, 1);
    out.bookSwitch = new QCheckBox(out.box);
    out.bookSwitch->setObjectName(QStringLiteral("journalBookDiff"));
    switchRow->addWidget(out.bookSwitch);
    gainColumn->addLayout(switchRow);
    // Sits under the switch row and not in it, so it gets the full width of the box and can be
    // hidden without disturbing the switch.
    out.account = new AccountSearchField(out.box);
    out.account->setObjectName(QStringLiteral("journalDiffAccount"));
    gainColumn->addWidget(out.account);
    return out;
}

void showJournalGainLoss(const JournalGainLossBox &box, const JournalEntryTotals &totals, bool book, const std::optional<JournalDiffAccount> &account)
{
    const ResponsiveContext ctx(box.box);
    const DifferenceSide side = differenceSide(ctx, totals);
    // Two things are needed: totals that do not balance, and an amount on at least one side. A
    // debit of 100 with no credit, marked as unbalanced, shows the box; a new entry with zero on
    // both sides keeps it hidden whatever the balance flag says.
    box.box->setVisible(!totals.isBalanced && (totals.totalDebit.isPositive() || totals.totalCredit.isPositive()));
    box.icon->setIcon(side.trend);
    box.icon->setColor(side.colour);
    box.badge->setLabel(side.word, {.fill = kit::withOpacity(side.colour, 0.15), .text = ctx.theme()->textTheme.labelSmall.withWeight(700).withColor(side.colour), .fontHeight = true});
    box.subtitle->setText(ctx.text(QStringLiteral("Difference"), QStringLiteral("الفرق")) + QStringLiteral(": ") + Formatters::amount(totals.difference));
    // setChecked emits `toggled` when the state changes, but not `clicked`. A handler on `toggled`
    // therefore also runs from here, while one on `clicked` hears just the user.
    box.bookSwitch->setChecked(book);
    box.account->setVisible(book);
    // Id and name come from the same optional, so the field is given both or neither, not half an
    // account.
    box.account->setSelectedAccount(account ? std::optional<QString>(account->id) : std::nullopt,
                                    account ? std::optional<QString>(account->name) : std::nullopt);
}

// `inset` pads the left and right of the content, while the footer itself has square corners. The
// figures stay blank until showJournalTotals runs.
JournalTotalsFooter journalTotalsFooter(int inset, QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    const KitColors k = ctx.theme()->kit;
    const TextTheme &texts = ctx.theme()->textTheme;
    JournalTotalsFooter out;
    auto *footer = new OutlinedBox({.fill = ctx.theme()->kit.surface, .border = k.border, .radius = 0}, parent);
    footer->setObjectName(QStringLiteral("journalFooter"));
    auto *footerColumn = columnIn(footer, QMargins(inset, 10, inset, 12), 8);
    auto *totalsRow = new QHBoxLayout;
    // Puts a caption over a value, both centred. The three columns have the same stretch and so
    // equal shares of the row. The value is taken as a plain QWidget because the third one is a
    // pill and not a text.
    const auto totalColumn = [&](const QString &label, QWidget *value) {
        auto *c = columnIn(nullptr, {}, 2);
        auto *l = new VText(label, texts.labelSmall.withColor(k.muted), footer);
        l->setAlignment(Qt::AlignHCenter);
        c->addWidget(l);
        c->addWidget(value, 0, Qt::AlignHCenter);
        totalsRow->addLayout(c, 1);
    };
    out.debit = new VText(QString(), texts.titleSmall.withWeight(700).withColor(VoucherColors::green), footer);
    out.credit = new VText(QString(), texts.titleSmall.withWeight(700).withColor(VoucherColors::red), footer);
    out.badge = new LabelPill(QString(), {.fontHeight = true}, footer);
    // The order of these three calls is the order on screen, read from the leading edge; a
    // right-to-left layout mirrors it.
    totalColumn(ctx.text(QStringLiteral("Total Debit"), QStringLiteral("إجمالي المدين")), out.debit);
    totalColumn(ctx.text(QStringLiteral("Total Credit"), QStringLiteral("إجمالي الدائن")), out.credit);
    totalColumn(ctx.text(QStringLiteral("Difference"), QStringLiteral("الفرق")), out.badge);
    footerColumn->addLayout(totalsRow);
    // A widget and not a bare layout, so that one setVisible call hides the icon and the text
    // together and the line takes no room while there is nothing to book.
    out.diffRow = new QWidget(footer);
    auto *diffRow = rowIn(out.diffRow, {}, 6);
    out.diffIcon = new MaterialIconView(Glyphs::trendingUp, 16, VoucherColors::green, out.diffRow);
    diffRow->addWidget(out.diffIcon);
    out.diffText = new VText(QString(), texts.bodySmall.withColor(k.textSoft), out.diffRow);
    // The sentence includes an account name of unknown length, so it is held to two lines.
    out.diffText->setMaxLines(2);
    out.diffText->setElide(true);
    diffRow->addWidget(out.diffText, 1);
    footerColumn->addWidget(out.diffRow);
    out.footer = footer;
    return out;
}

void showJournalTotals(const JournalTotalsFooter &footer, const JournalEntryTotals &totals, bool book, const std::optional<JournalDiffAccount> &account)
{
    const ResponsiveContext ctx(footer.footer);
    const TextTheme &texts = ctx.theme()->textTheme;
    footer.debit->setText(Formatters::amount(totals.totalDebit));
    footer.credit->setText(Formatters::amount(totals.totalCredit));
    // The colour follows the balance flag alone, while the wording below also looks at whether the
    // totals pass the ledger's limit.
    const QColor badgeColour = totals.isBalanced ? VoucherColors::green : VoucherColors::red;
    // The order of the tests matters: passing the limit comes first and wins over the balance
    // flag, so such totals get the message instead of a figure. After that, balanced totals get
    // the word, and the rest show the bare difference.
    const QString badge = totals.beyondLedger
                              ? ctx.text(QStringLiteral("Totals pass the largest amount"), QStringLiteral("الإجمالي يتجاوز أكبر مبلغ"))
                          : totals.isBalanced ? ctx.text(QStringLiteral("Balanced"), QStringLiteral("متوازن"))
                                              : Formatters::amount(totals.difference);
    footer.badge->setLabel(badge,
                           {.fill = kit::withOpacity(badgeColour, 0.15), .text = texts.labelMedium.withWeight(700).withColor(badgeColour), .fontHeight = true});
    // The line needs booking switched on, an account to book to and a difference that is not zero.
    // The test on `account` also guards the use of its name further down.
    const bool diffLine = book && account && !totals.difference.isZero();
    footer.diffRow->setVisible(diffLine);
    // A hidden line is not refilled and keeps its old text, so the text says nothing about the
    // present totals unless the row is visible.
    if (diffLine) {
        const DifferenceSide side = differenceSide(ctx, totals);
        footer.diffIcon->setIcon(side.trend);
        footer.diffIcon->setColor(side.colour);
        // A loss of 50 booked to an account called Rounding reads "Difference 50 → Rounding
        // (Loss)", with the figure written the way Formatters::amount does it.
        footer.diffText->setText(ctx.text(QStringLiteral("Difference"), QStringLiteral("الفرق")) + QLatin1Char(' ') + Formatters::amount(totals.difference)
                                 + QStringLiteral(" → ") + account->name + QStringLiteral(" (") + side.word + QStringLiteral(")"));
    }
}

} // namespace velmora
