/*
 * Shows one voucher as a page of cards and runs the approve, reverse and delete actions on it. The
 * constructor builds the loading, error and empty faces and then follows the voucher's provider; a
 * delivery goes to _showVoucher, which redraws the whole column from _shown. An action goes
 * through _run, which asks for confirmation, calls the repository and then either invalidates the
 * provider, so that a new read redraws the page, or leaves the page after a delete. The redraw
 * also fills the lists of badges, rows and totals that the getters read, so their answers are
 * those of the last drawing.
 */
#include "features/vouchers/ui/screens/voucher_detail_screen.h"

#include "core/db/ledger_values.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/utils/while_alive.h"
#include "core/theme/voucher_colors.h"
#include "core/utils/formatters.h"
#include "core/utils/money.h"
#include "features/vouchers/providers/voucher_providers.h"
#include "features/vouchers/ui/widgets/confirm_action_dialog.h"
#include "features/vouchers/ui/widgets/voucher_action_buttons.h"
#include "features/vouchers/ui/widgets/voucher_reversal_badge.h"
#include "features/vouchers/ui/widgets/voucher_reversal_link_banner.h"
#include "features/vouchers/ui/widgets/voucher_status_badge.h"
#include "features/vouchers/ui/widgets/voucher_type_badge.h"
#include "features/vouchers/ui/widgets/voucher_ui_support.h"
#include "features/vouchers/utils/voucher_description_l10n.h"
#include "shared/filters/repository_streams.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/shown_texts.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_read_faces.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

namespace {

// Constructed during static initialisation, which is how the route gets registered without a call
// from elsewhere. The path's id segment becomes the id the screen reads its voucher by.
const ScreenRegistration voucherDetailScreens{
    {"/vouchers/:id", [](const RouteMatch &m) -> QWidget * { return new VoucherDetailScreen(m.pathParameter(QStringLiteral("id"))); }},
};

QFrame *rule(QWidget *parent, const QColor &colour, int thickness)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(thickness);
    // HexArgb keeps the colour's alpha. The rules between the voucher's lines use a
    // half-transparent border colour, which the plain #RRGGBB form would turn opaque.
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(colour.name(QColor::HexArgb)));
    return line;
}

// Both languages are kept side by side because the table of looks is built once, while the
// language is picked by _run each time an action starts.
struct BothTexts {
    QString en;
    QString ar;
};

// What the confirmation and the toast of an action on the voucher say.
struct ActionLook {
    BothTexts title;
    BothTexts message;
    BothTexts confirm;
    // None: the theme's error colour.
    std::optional<QColor> colour;
    BothTexts success;
    VToastKind successKind;
};

// By the detail's Action: approve, reverse, remove.
const ActionLook &actionLook(int action)
{
    // Built on the first call and indexed by the numeric value of Action: 0 approves, 1 reverses,
    // 2 removes. The entries must stay in the order of that enum, and a new action needs its entry
    // at the matching position.
    static const ActionLook looks[] = {
        {{QStringLiteral("Approve Voucher"), QStringLiteral("اعتماد القيد")},
         {QStringLiteral("Are you sure you want to approve this voucher? This will update account balances."),
          QStringLiteral("هل أنت متأكد من اعتماد هذا القيد؟ سيتم تحديث أرصدة الحسابات.")},
         {QStringLiteral("Approve"), QStringLiteral("اعتماد")},
         VoucherColors::green,
         {QStringLiteral("Voucher approved successfully"), QStringLiteral("تم اعتماد القيد بنجاح")},
         VToastKind::ok},
        {{QStringLiteral("Reverse Voucher"), QStringLiteral("عكس القيد")},
         {QStringLiteral("Are you sure you want to reverse this voucher? A reversal entry will be created."),
          QStringLiteral("هل أنت متأكد من عكس هذا القيد؟ سيتم إنشاء قيد عكسي.")},
         {QStringLiteral("Reverse"), QStringLiteral("عكس")},
         VoucherColors::amber,
         {QStringLiteral("Voucher reversed successfully"), QStringLiteral("تم عكس القيد بنجاح")},
         VToastKind::warn},
        {{QStringLiteral("Delete Voucher"), QStringLiteral("حذف القيد")},
         {QStringLiteral("Are you sure you want to delete this voucher? This action cannot be undone."),
          QStringLiteral("هل أنت متأكد من حذف هذا القيد؟ لا يمكن التراجع عن هذا الإجراء.")},
         {QStringLiteral("Delete"), QStringLiteral("حذف")},
         std::nullopt,
         {QStringLiteral("Voucher deleted successfully"), QStringLiteral("تم حذف القيد بنجاح")},
         VToastKind::neutral},
    };
    return looks[action];
}

} // namespace

// Takes each amount to the given scale before adding, so binary fractions do not pile up: at scale
// 2, debits of 0.1 and 0.2 give exactly 0.30 and equal a single credit of 0.3. An empty list gives
// zero on both sides and counts as balanced.
VoucherLineTotals voucherLineTotals(const std::vector<VoucherItem> &items, int scale)
{
    VoucherLineTotals t{Money::zero(scale), Money::zero(scale)};
    // The range error can come after some lines have already been added, so the handler replaces
    // the partial sums as a whole. The result is two zeros with balanced false, which the totals
    // row paints red.
    try {
        for (const VoucherItem &i : items) {
            t.debit += Money::fromDouble(i.debit, scale);
            t.credit += Money::fromDouble(i.credit, scale);
        }
        t.balanced = t.debit == t.credit;
    } catch (const MoneyRangeError &) {
        // A line no shop holds: nothing adds up to show.
        t = VoucherLineTotals{Money::zero(scale), Money::zero(scale), false};
    }
    return t;
}

// The faces are built and handed to the frame before followDocument is called, because its
// callbacks write to _errorText and switch between those faces. The row watcher comes last; it
// compares against the voucher in _shown and gets null while there is none.
VoucherDetailScreen::VoucherDetailScreen(QString voucherId, QWidget *parent)
    : DocumentFrame(QString(), {.spacing = 16}, parent), _id(std::move(voucherId))
{
    setObjectName(QStringLiteral("voucherDetail"));
    const ResponsiveContext ctx(this);
    appBar()->setTitle(ctx.text(QStringLiteral("Voucher Detail"), QStringLiteral("تفاصيل القيد")));

    QWidget *loading = shimmerFace(body());
    const RetryFace failed = retryFace(QStringLiteral("voucherDetailError"), readAgain(voucherDetailProvider(_id)), body());
    _error = failed.face;
    _errorText = failed.text;
    failed.retry->setObjectName(QStringLiteral("voucherDetailRetry"));

    _empty = new VEmptyState(ctx.text(QStringLiteral("No vouchers found"), QStringLiteral("لا توجد قيود")),
                             {.icon = MaterialIcon::receipt, .tone = VEmptyTone::neutral}, body());
    setFaces(loading, _error, _empty);
    content()->setObjectName(QStringLiteral("voucherDetailContent"));

    // Watching keeps the voucher's read alive while the screen shows it; an invalidation (Retry, an
    // approval, a reversal) delivers a new read.
    followDocument(
        voucherDetailProvider(_id), [this](std::optional<VoucherWithItems> voucher) { _showVoucher(std::move(voucher)); },
        [this](const QString &failure) {
            // The text is set before the face is switched, so the message of an earlier failure
            // does not appear first.
            _errorText->setText(failure);
            showError();
        });
    // A voucher read before the push or the pull changed its row (the server's number, its
    // approval, its sync state) is read again, so the page shows what the store holds.
    readAgainWhenRowChanges<Voucher>(
        this, scope(), voucherRowProvider(_id), [this] { return _shown ? &_shown->voucher : nullptr; },
        [this] { scope()->invalidate(voucherDetailProvider(_id)); });
}

VoucherDetailScreen::~VoucherDetailScreen() = default;

// The voucher's content sits inside a page of the stack, so the stack's current widget may only be
// a wrapper around it. In that case the content itself is returned; for the other faces the
// current widget is the answer, and an empty stack gives null.
QWidget *VoucherDetailScreen::currentBody() const
{
    QWidget *w = body()->currentWidget();
    return w && w->isAncestorOf(content()) ? content() : w;
}

// Draws the page anew for each delivery instead of updating widgets in place. An empty optional
// means that the read found no voucher.
void VoucherDetailScreen::_showVoucher(std::optional<VoucherWithItems> loaded)
{
    _shown = std::move(loaded);
    // These name widgets of the previous drawing. They are cleared before redrawColumn, so when
    // there is no voucher to draw the getters answer with nothing instead of reaching for old
    // widgets.
    _headBadges.clear();
    _infoRows.clear();
    _itemRows.clear();
    _totals.clear();
    _actions = nullptr;
    _actionsHolder = nullptr;
    _banner = nullptr;
    if (!redrawColumn(_shown.has_value()))
        return;
    const ResponsiveContext ctx(this);
    const AppLocalizations &l10n = *ctx.l10n();
    const KitColors k = ctx.theme()->kit;
    const TextTheme &texts = ctx.theme()->textTheme;
    // Refers into _shown, so it holds only until the next delivery replaces that. The callbacks
    // built below must not capture it.
    const Voucher &v = _shown->voucher;
    // Either field alone marks the voucher as reversed. This is the opposite side of isReversal:
    // the voucher that was undone has reversedAt or reversedByVoucherId, and the entry that undoes
    // it has reverseOfId.
    const bool isReversed = v.reversedAt.has_value() || v.reversedByVoucherId.has_value();
    const bool isReversal = v.reverseOfId.has_value();

    // The row has no parent until addLayout gives it to the column. The equal stretches at both
    // ends keep one or two badges centred.
    auto *head = rowIn(nullptr, {}, 8);
    head->addStretch(1);
    auto *status = new VoucherStatusBadge(v.status, true, isReversed, content());
    _headBadges << status;
    head->addWidget(status);
    if (isReversal) {
        auto *reversal = new VoucherReversalBadge(true, content());
        _headBadges << reversal;
        head->addWidget(reversal);
    }
    head->addStretch(1);
    column()->addLayout(head);

    // Both sides of a reversal get the banner, since each has a counterpart to point to.
    if (isReversed || isReversal) {
        _banner = new VoucherReversalLinkBanner(v, content());
        column()->addWidget(_banner);
    }

    // The details card.
    auto *details = new QWidget;
    // The column is filled through the helpers below, and the finished widget is then passed to
    // its card.
    auto *detailColumn = columnIn(details, {}, 12);
    // The label takes the stretch and the value none, so the value keeps its own width at the
    // trailing edge in both reading directions.
    const auto infoRow = [&](const QString &label, QWidget *value, std::optional<MaterialIcon> icon) {
        auto *row = rowIn(nullptr, {}, 8);
        if (icon)
            row->addWidget(new MaterialIconView(*icon, 16, kit::withOpacity(k.text, 0.55), details));
        row->addWidget(new VText(label, texts.bodySmall.withColor(kit::withOpacity(k.text, 0.55)), details), 1);
        row->addWidget(value, 0, Qt::AlignTrailing);
        detailColumn->addLayout(row);
    };
    // Makes the value widget and also records it in _infoRows under the translated label, where
    // infoValue finds it. A row whose value does not come from here or from badgeValue would be
    // visible but unknown to infoValue.
    const auto valueText = [&](const QString &label, const QString &text) -> QWidget * {
        auto *value = new VText(text, texts.bodyMedium.withWeight(500).withColor(k.text), details);
        value->setAlignment(Qt::AlignTrailing);
        _infoRows.append({label, value});
        return value;
    };
    const QString numberLabel = l10n.choose(QStringLiteral("Voucher #"), QStringLiteral("رقم القيد"));
    infoRow(numberLabel, valueText(numberLabel, v.voucherNumber), std::nullopt);
    const QString dateLabel = l10n.choose(QStringLiteral("Voucher Date"), QStringLiteral("تاريخ القيد"));
    infoRow(dateLabel, valueText(dateLabel, Formatters::date(v.voucherDate)), MaterialIcon::calendarToday);
    const auto badgeValue = [&](const QString &label, LabelPill *badge) -> QWidget * {
        _infoRows.append({label, badge});
        return badge;
    };
    const QString typeLabel = l10n.choose(QStringLiteral("Voucher Type"), QStringLiteral("نوع القيد"));
    infoRow(typeLabel, badgeValue(typeLabel, new VoucherTypeBadge(v.type, details)), std::nullopt);
    const QString statusLabel = l10n.choose(QStringLiteral("Voucher Status"), QStringLiteral("حالة القيد"));
    // Unlike the badge in the head, this one is passed false for the reversed flag, so the row
    // follows the voucher's status field alone.
    infoRow(statusLabel, badgeValue(statusLabel, new VoucherStatusBadge(v.status, false, false, details)), std::nullopt);
    const QString description = localizeVoucherDescription(l10n, v.description);
    // An empty description gets no row at all, and infoValue then returns an empty string for that
    // label.
    if (!description.isEmpty()) {
        const QString label = l10n.choose(QStringLiteral("Description"), QStringLiteral("الوصف"));
        infoRow(label, valueText(label, description), std::nullopt);
    }
    const QString totalLabel = l10n.choose(QStringLiteral("Total Amount"), QStringLiteral("المبلغ الإجمالي"));
    // This is the total stored with the voucher. The totals under the lines are added up from the
    // items separately, so the two figures come from different sources.
    infoRow(totalLabel, valueText(totalLabel, Formatters::amount(v.totalAmount)), std::nullopt);
    column()->addWidget(new VCard(details, {.title = l10n.choose(QStringLiteral("Voucher Detail"), QStringLiteral("تفاصيل القيد"))}, content()));

    // The lines card.
    auto *table = new QWidget;
    auto *tableColumn = columnIn(table, {}, 8);
    // The heading, the lines and the totals all go through here. Each row is a layout of its own,
    // so the shared 3:2:2 stretch is what keeps the columns lined up: in 716 pixels, less two gaps
    // of 8, the cells get about 300, 200 and 200.
    const auto tableRow = [&](QWidget *a, QWidget *b, QWidget *c) {
        auto *row = rowIn(nullptr, {}, 8);
        row->addWidget(a, 3);
        row->addWidget(b, 2);
        row->addWidget(c, 2);
        tableColumn->addLayout(row);
    };
    const TextStyle headStyle = texts.labelMedium.withWeight(700).withColor(kit::withOpacity(k.text, 0.7));
    auto *headAmountD = new VText(l10n.choose(QStringLiteral("Debit"), QStringLiteral("مدين")), headStyle, table);
    headAmountD->setAlignment(Qt::AlignTrailing);
    auto *headAmountC = new VText(l10n.choose(QStringLiteral("Credit"), QStringLiteral("دائن")), headStyle, table);
    headAmountC->setAlignment(Qt::AlignTrailing);
    tableRow(new VText(l10n.choose(QStringLiteral("Account Name"), QStringLiteral("اسم الحساب")), headStyle, table), headAmountD, headAmountC);
    tableColumn->addWidget(rule(table, k.border, 1));
    // Only an amount above zero is printed; anything else becomes a faint dash. A line with a
    // debit of 50 and a credit of 0 shows a green amount in the debit column and a dash in the
    // credit column.
    const auto amountCell = [&](double amount, const QColor &colour) -> VText * {
        auto *cell = amount > 0 ? new VText(Formatters::amount(amount), texts.bodyMedium.withWeight(600).withColor(colour), table)
                                : new VText(QStringLiteral("-"), texts.bodyMedium.withColor(kit::withOpacity(k.text, 0.35)), table);
        cell->setAlignment(Qt::AlignTrailing);
        return cell;
    };
    for (size_t i = 0; i < _shown->items.size(); ++i) {
        const VoucherItem &item = _shown->items[i];
        // The first line already has the heading's rule above it, so only later lines bring their
        // own.
        if (i > 0)
            tableColumn->addWidget(rule(table, kit::withOpacity(k.border, 0.5), 1));
        auto *name = new VText(item.accountName, texts.bodyMedium.withWeight(500).withColor(k.text), table);
        name->setMaxLines(2);
        name->setElide(true);
        VText *debit = amountCell(item.debit, VoucherColors::green);
        VText *credit = amountCell(item.credit, VoucherColors::red);
        tableRow(name, debit, credit);
        QString shownDescription;
        // The description goes on a row of its own beneath the line, outside the three columns.
        // Without one, shownDescription stays empty and is recorded as such.
        if (item.description && !item.description->isEmpty()) {
            shownDescription = localizeVoucherItemDescription(l10n, item.description);
            tableColumn->addWidget(elidedLine(new VText(shownDescription, texts.bodySmall.withColor(kit::withOpacity(k.text, 0.45)), table)));
        }
        // Records the texts as displayed, dashes included, so itemRows does not have to read the
        // widgets again.
        _itemRows.append({item.accountName, debit->text(), credit->text(), shownDescription});
    }
    tableColumn->addWidget(rule(table, k.border, 2));
    // The sums use the same number of decimals that amounts are shown with, so a difference too
    // small to display does not turn the totals red.
    const VoucherLineTotals totals = voucherLineTotals(_shown->items, Formatters::amountDecimals());
    const QColor totalsColour = totals.balanced ? VoucherColors::green : VoucherColors::red;
    const TextStyle totalStyle = texts.bodyMedium.withWeight(700);
    auto *totalLabelText = new VText(l10n.choose(QStringLiteral("Total"), QStringLiteral("الإجمالي")), totalStyle.withColor(k.text), table);
    auto *totalDebit = new VText(Formatters::amount(totals.debit), totalStyle.withColor(totalsColour), table);
    totalDebit->setAlignment(Qt::AlignTrailing);
    auto *totalCredit = new VText(Formatters::amount(totals.credit), totalStyle.withColor(totalsColour), table);
    totalCredit->setAlignment(Qt::AlignTrailing);
    // Debit comes first, then credit. Both carry the same colour, which is why totalsColor may
    // read just the first.
    _totals = {totalDebit, totalCredit};
    tableRow(totalLabelText, totalDebit, totalCredit);
    const QString itemsTitle = l10n.choose(QStringLiteral("Voucher Items"), QStringLiteral("بنود القيد")) + QStringLiteral(" (")
                               + QString::number(_shown->items.size()) + QStringLiteral(")");
    auto *itemsCard = new VCard(table, {.title = itemsTitle}, content());
    _itemsTitle = nullptr;
    // Marks this card and carries its title: itemsTitle looks for the card that has this property.
    // The details card does not set it.
    itemsCard->setProperty("cardTitle", itemsTitle);
    column()->addWidget(itemsCard);

    // The buttons get a layout of their own so that _rebuildActions can swap them while an action
    // runs without redrawing the rest of the page. It has to be in place before that method is
    // called, which otherwise returns at once.
    _actionsHolder = new QVBoxLayout;
    _actionsHolder->setContentsMargins(0, 0, 0, 0);
    column()->addLayout(_actionsHolder);
    _rebuildActions();
    column()->addStretch(1);
    showContent();
}

// The status, the loading flag and the reversal flags go in through the constructor, so a change
// in any of them means a new widget. Called at the end of a redraw and by _run when it sets
// _isLoading or when an action fails.
void VoucherDetailScreen::_rebuildActions()
{
    if (!_shown || !_actionsHolder)
        return;
    // Deletion waits for the event loop, so a signal of the old buttons that is still being
    // delivered can finish; hiding takes them off the page in the meantime. After a redraw
    // _actions is null and there is nothing to replace.
    if (_actions) {
        _actions->hide();
        _actions->deleteLater();
    }
    const Voucher &v = _shown->voucher;
    // The tasks the handlers return are dropped here. A QCoro task starts at once and runs on
    // without anyone awaiting it.
    _actions = new VoucherActionButtons(v.status, _isLoading, v.reversedAt.has_value() || v.reversedByVoucherId.has_value(),
                                        v.reverseOfId.has_value(),
                                        {.onApprove = whileAlive(this, [this] { handleApprove(); }),
                                         .onReverse = whileAlive(this, [this] { handleReverse(); }),
                                         .onDelete = whileAlive(this, [this] { handleDelete(); })},
                                        content());
    _actionsHolder->addWidget(_actions);
}

QStringList VoucherDetailScreen::headLabels() const
{
    QStringList out;
    for (QWidget *w : _headBadges)
        if (auto *capsule = qobject_cast<LabelPill *>(w))
            out << capsule->label();
    return out;
}

// Compares with the label as it was translated at the last redraw, so the caller has to pass it in
// the screen's language. The first matching row whose value is a text or a label gives the answer.
QString VoucherDetailScreen::infoValue(const QString &label) const
{
    for (const auto &[l, value] : _infoRows) {
        if (l != label)
            continue;
        if (auto *text = qobject_cast<VText *>(value))
            return text->text();
        if (auto *badge = qobject_cast<LabelPill *>(value))
            return badge->label();
    }
    return QString();
}

QString VoucherDetailScreen::itemsTitle() const
{
    for (auto *card : content()->findChildren<VCard *>())
        if (card->property("cardTitle").isValid())
            return card->property("cardTitle").toString();
    return QString();
}

QList<QStringList> VoucherDetailScreen::itemRows() const
{
    return _itemRows;
}

QStringList VoucherDetailScreen::totalsTexts() const
{
    return shownTexts(_totals);
}

// An invalid colour means that no voucher is drawn.
QColor VoucherDetailScreen::totalsColor() const
{
    return _totals.isEmpty() ? QColor() : _totals.first()->textStyle().color;
}

QCoro::Task<void> VoucherDetailScreen::handleApprove()
{
    return _run(Action::approve);
}

QCoro::Task<void> VoucherDetailScreen::handleReverse()
{
    return _run(Action::reverse);
}

QCoro::Task<void> VoucherDetailScreen::handleDelete()
{
    return _run(Action::remove);
}

// Common path of the three actions. The screen can be closed while the dialog is open or the
// repository is working, so after each wait the code goes through the guarded pointer and checks
// it before touching the screen.
QCoro::Task<void> VoucherDetailScreen::_run(Action action)
{
    QPointer<VoucherDetailScreen> self(this);
    const ResponsiveContext ctx(this);
    const ActionLook look = actionLook(int(action));
    // All texts and the colour are resolved before the first wait, while the screen is certain to
    // exist. Afterwards only these local copies are used.
    const QString title = ctx.text(look.title.en, look.title.ar);
    const QString message = ctx.text(look.message.en, look.message.ar);
    const QString confirm = ctx.text(look.confirm.en, look.confirm.ar);
    const QString success = ctx.text(look.success.en, look.success.ar);
    const QColor colour = look.colour.value_or(ctx.theme()->colorScheme.error);
    const QString errorWord = ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ"));
    auto asking = ConfirmActionDialog::show(this, title, message, confirm, colour);
    const bool confirmed = co_await asking;
    // A refusal, a closed screen or a missing scope ends here, before the loading flag is set or
    // anything is stored.
    if (!confirmed || !self || !self->scope())
        co_return;
    // Set only once the user has agreed. The flag reaches the buttons through the rebuild, since
    // they take it at construction.
    self->_isLoading = true;
    self->_rebuildActions();
    // The failure is kept as text and shown later, so that success and failure pass through the
    // same check for a closed screen.
    std::optional<QString> failure;
    try {
        auto repository = self->scope()->read(voucherRepositoryProvider);
        // Copied into the coroutine's own frame, so the stored work does not depend on the
        // screen's member while it is suspended.
        const QString id = self->_id;
        switch (action) {
        case Action::approve: {
            auto approving = repository->approveVoucher(id);
            co_await approving;
            break;
        }
        case Action::reverse: {
            auto reversing = repository->reverseVoucher(id);
            co_await reversing;
            break;
        }
        case Action::remove: {
            auto deleting = repository->deleteVoucher(id);
            co_await deleting;
            break;
        }
        }
    } catch (...) {
        // std::current_exception only yields the exception inside the handler, so the text has to
        // be made here.
        failure = voucherFailureText(std::current_exception(), errorWord);
    }
    // The stored work is done; a closed screen shows nothing of it.
    if (!self)
        co_return;
    // Cleared before the outcomes part. A failure rebuilds the buttons at once, an approval or a
    // reversal gets new ones when the next read is drawn, and a delete leaves the page.
    self->_isLoading = false;
    VToast::removeAll(self);
    if (failure) {
        self->_rebuildActions();
        VToast::show(self, *failure, {.kind = VToastKind::danger});
        co_return;
    }
    VToast::show(self, success, {.kind = look.successKind});
    // A deleted voucher is not read again: the method returns before the invalidation below and
    // the router takes the user away.
    if (action == Action::remove) {
        if (auto router = AppRouter::of(self)) {
            // Reached by a go rather than a push, there is nothing to go back to: the list is where
            // the voucher was.
            if (router->canPop())
                router->pop();
            else
                router->go(QStringLiteral("/vouchers"));
        }
        co_return;
    }
    // The fresh read arrives through followDocument and redraws the page with the new status,
    // badges and buttons.
    self->scope()->invalidate(voucherDetailProvider(self->_id));
}

} // namespace velmora
