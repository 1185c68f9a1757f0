/*
 * Shows one payroll: a tinted header with its period, status and three figures, the actions its
 * status allows, and its items as cards. The constructor builds the widgets once with empty texts;
 * _retranslate() sets the fixed labels and _refresh() fills in the provider data, or puts a
 * loading state or message in place of the content. Approving, paying all and paying one item
 * share _confirmAndRun(), which invalidates the payroll's detail so that it is read again. _status
 * links the two halves: _refresh() stores it and the item cards are built with it.
 */
#include "features/hr/ui/screens/payroll_detail_screen.h"

#include "core/db/ledger_values.h"
#include "core/platform/provider_scope.h"
#include "core/router/open_named.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/theme/hr_colors.h"
#include "core/utils/formatters.h"
#include "core/utils/while_alive.h"
#include "features/hr/providers/hr_labels.h"
#include "features/hr/providers/hr_providers.h"
#include "features/hr/ui/widgets/hr_confirmed_call.h"
#include "features/hr/ui/widgets/hr_page_parts.h"
#include "features/hr/ui/widgets/hr_widgets.h"
#include "features/hr/ui/widgets/payroll_widgets.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The ":id" part of the path becomes the payroll id that both providers are keyed by.
const ScreenRegistration payrollDetailRoutes{
    {"/hr/payroll/:id",
     [](const RouteMatch &m) -> QWidget * { return new PayrollDetailScreen(m.pathParameter(QStringLiteral("id"))); }},
};

// The items list never follows a view mode: its key has no view-mode button.
const QString kItemsKey = QStringLiteral("payroll_items");

// The header over the full width, on the primary container's tint, closed by a thin border.
class PayrollHeader : public QWidget {
public:
    explicit PayrollHeader(QWidget *parent) : QWidget(parent) { kit::followTheme(this); }

protected:
    // Colours are looked up on each paint, so a repaint is enough to pick up a new theme. The
    // border covers the bottom pixel row of the widget and adds nothing to its height.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), ResponsiveContext(this).theme()->colorScheme.primaryContainer);
        p.fillRect(QRect(0, height() - 1, width(), 1), kit::colors(this).border);
    }
};

} // namespace

// Starts with empty texts and fixed fonts; set() supplies the label, the value and the colour, and
// can be called again on every refresh.
PayrollSummaryTile::PayrollSummaryTile(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("payrollSummaryTile"));
    auto *column = columnIn(this, QMargins(0, 4, 0, 4), 2);
    const auto theme = ResponsiveContext(this).theme();
    _value = new VText(QString(), theme->textTheme.titleMedium.withWeight(700), this);
    _value->setAlignment(Qt::AlignHCenter);
    _value->setMaxLines(1);
    column->addWidget(_value);
    _label = elidedLine(new VText(QString(), theme->textTheme.labelSmall, this));
    _label->setAlignment(Qt::AlignHCenter);
    column->addWidget(_label);
}

// The colour is laid over each text's current style, so the size and the bold weight chosen in the
// constructor survive. The label takes the same colour at 0.7 opacity, which keeps it behind the
// value.
void PayrollSummaryTile::set(const QString &label, const QString &value, QColor color)
{
    _value->setText(value);
    _value->setTextStyle(_value->textStyle().withColor(color));
    _label->setText(label);
    _label->setTextStyle(_label->textStyle().withColor(kit::withOpacity(color, 0.7)));
}

QString PayrollSummaryTile::label() const
{
    return _label->text();
}

QString PayrollSummaryTile::value() const
{
    return _value->text();
}

PayrollDetailScreen::PayrollDetailScreen(QString payrollId, QWidget *parent)
    : HrDetailPage(QStringLiteral("payrollDetail"), QStringLiteral("payrollDetailMessage"), parent), _payrollId(std::move(payrollId))
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();

    _content = new QWidget(_body);
    auto *content = columnIn(_content);
    auto *header = new PayrollHeader(_content);
    header->setObjectName(QStringLiteral("payrollDetailHeader"));
    const int inset = int(ctx.contentPadding());
    auto *headerColumn = columnIn(header, QMargins(inset, 16, inset, 16), 14);
    auto *titleRow = new QHBoxLayout;
    auto *titles = columnIn(nullptr, {}, 2);
    _period = new VText(QString(), theme->textTheme.titleLarge.withWeight(700), header);
    _period->setObjectName(QStringLiteral("payrollDetailPeriod"));
    titles->addWidget(_period);
    _reference = new VText(QString(), theme->textTheme.bodySmall.withColor(kit::colors(this).muted), header);
    _reference->setObjectName(QStringLiteral("payrollDetailReference"));
    titles->addWidget(_reference);
    // The titles take the spare width, which pushes the badge to the row's end; the top alignment
    // keeps it level with the period instead of centring it over both lines.
    titleRow->addLayout(titles, 1);
    _badge = new VStatusBadge(QString(), {}, header);
    titleRow->addWidget(_badge, 0, Qt::AlignTop);
    headerColumn->addLayout(titleRow);
    auto *tiles = rowIn(nullptr, {}, 8);
    _total = new PayrollSummaryTile(header);
    _paid = new PayrollSummaryTile(header);
    _pending = new PayrollSummaryTile(header);
    // Equal stretch shares the row evenly, whatever the length of the figures.
    for (PayrollSummaryTile *tile : {_total, _paid, _pending})
        tiles->addWidget(tile, 1);
    headerColumn->addLayout(tiles);
    content->addWidget(header);

    auto *actions = new QVBoxLayout;
    actions->setContentsMargins(inset, 12, inset, 0);
    // The task returned by _approvePayroll() is dropped on purpose of the callback's void type: a
    // QCoro task starts at once and runs on without its handle. The same holds for the other
    // payment callbacks below.
    _approve = new VButton(QString(), whileAlive(this, [this] { _approvePayroll(); }), {.expanded = true, .icon = MaterialIcon::check},
                           _content);
    _approve->setObjectName(QStringLiteral("payrollApprove"));
    actions->addWidget(_approve);
    _markAll = new VButton(QString(), whileAlive(this, [this] { _markAllPaid(); }), {.expanded = true, .icon = MaterialIcon::payments},
                           _content);
    _markAll->setObjectName(QStringLiteral("payrollMarkAllPaid"));
    actions->addWidget(_markAll);
    content->addLayout(actions);

    // The builder turns an item into a card. The ids are copied into the callbacks because these
    // run long after the item reference has gone. _status is read while the card is being built,
    // so a card shows the status known at that moment.
    _items = new AdaptiveItemGrid<PayrollItemWithEmployee>(
        kItemsKey, {},
        [this](const PayrollItemWithEmployee &item, QWidget *parent) -> QWidget * {
            const QString itemId = item.item.id;
            const QString contactId = item.item.contactId;
            return new PayrollItemCard(
                item, _status, whileAlive(this, [this, itemId] { _markItemPaid(itemId); }),
                whileAlive(this, [this, contactId] { _openPayslip(contactId); }), parent);
        },
        QMarginsF(inset, 12, inset, inset));
    _items->setObjectName(QStringLiteral("payrollItems"));
    content->addWidget(_items, 1);
    _body->addWidget(_content);
    // Kept last: _retranslate() and _refresh() use the widgets created above without null checks.
    follow(payrollDetailProvider(_payrollId), payrollItemsProvider(_payrollId));
}

QString PayrollDetailScreen::periodText() const
{
    return _period->text();
}

QString PayrollDetailScreen::referenceText() const
{
    return _reference->text();
}

// Ends in _refresh() because the period, the badge and the tile labels also depend on the language
// and are written there.
void PayrollDetailScreen::_retranslate()
{
    const ResponsiveContext ctx(this);
    _bar->setTitle(ctx.text(QStringLiteral("Payroll Detail"), QStringLiteral("تفاصيل كشف الرواتب")));
    _approve->setLabel(ctx.text(QStringLiteral("Approve Payroll"), QStringLiteral("اعتماد كشف الرواتب")));
    _markAll->setLabel(ctx.text(QStringLiteral("Mark as Paid"), QStringLiteral("تأكيد الدفع")));
    _refresh();
}

// Settles the payroll first and its items second, so a payroll that is loading, failed or absent
// decides what is shown before the items are looked at. Each early return leaves the content
// widgets as they were, with the loading state or message shown instead.
void PayrollDetailScreen::_refresh()
{
    auto *scope = ProviderScope::of(this);
    if (!scope)
        return;
    const ResponsiveContext ctx(this);
    const auto payroll = scope->read(payrollDetailProvider(_payrollId));
    if (payroll.isLoading())
        return _body->showLoading();
    if (payroll.error)
        return _body->showMessage(*payroll.error);
    // The data has two levels: the outer one says the read has finished, the inner one whether a
    // payroll was found. Past this check both can be dereferenced.
    if (!*payroll.data)
        return _body->showMessage(ctx.text(QStringLiteral("No data available"), QStringLiteral("لا توجد بيانات")));
    const auto items = scope->read(payrollItemsProvider(_payrollId));
    if (items.isLoading())
        return _body->showLoading();
    if (items.error)
        return _body->showMessage(*items.error);

    const Payroll &p = **payroll.data;
    // Must be stored before setItems() below, since the card builder passes _status to each card;
    // set later, cards could be built with the previous status.
    _status = p.status;
    _period->setText(HrLabels::monthYear(int(p.year), int(p.month), ResponsiveContext(this).l10n()->isEnglish()));
    _reference->setText(p.reference);
    const PayrollBadge badge = PayrollBadge::of(p.status, ctx.l10n()->isEnglish());
    _badge->setLabel(badge.label);
    _badge->setStatus(badge.status);
    // The summary uses the decimals that amounts are displayed with, capped at Money::kMaxScale.
    const PayrollItemsSummary summary = PayrollItemsSummary::of(*items.data, std::min(Formatters::amountDecimals(), Money::kMaxScale));
    _total->set(ctx.text(QStringLiteral("Total Payroll"), QStringLiteral("إجمالي الرواتب")), Formatters::amount(summary.total),
                ctx.theme()->colorScheme.primary);
    _paid->set(ctx.text(QStringLiteral("Paid"), QStringLiteral("مدفوع")), QString::number(summary.paid), HrColors::green);
    _pending->set(ctx.text(QStringLiteral("Pending"), QStringLiteral("قيد الانتظار")), QString::number(summary.pending), HrColors::amber);
    // At most one of the two buttons shows. A draft offers approval; an approved payroll with 3
    // pending items offers payment, while one with 0 pending offers neither, as does any other
    // status.
    _approve->setVisible(p.status == PayrollStatus::draft);
    _markAll->setVisible(p.status == PayrollStatus::approved && summary.pending > 0);
    _items->setItems(*items.data);
    // The switch comes after all the values are in place, so the content appears already filled.
    _body->setCurrentWidget(_content);
}

// Not a coroutine itself: it forwards everything to hrConfirmAndRun() and returns its task. Mind
// the order of the strings, because the helper takes the message before the title. The last
// argument invalidates payrollDetailProvider, which makes the status and the buttons follow the
// change.
QCoro::Task<void> PayrollDetailScreen::_confirmAndRun(QString title, QString message, QString done,
                                                      std::function<QCoro::Task<void>(std::shared_ptr<PayrollRepository>)> call)
{
    return hrConfirmAndRun(this, std::move(message), std::move(title), {}, &payrollRepositoryProvider, std::move(done), std::move(call),
                           whileAlive(this, [this] { ProviderScope::of(this)->invalidate(payrollDetailProvider(_payrollId)); }));
}

// The texts are resolved here, in the language in force at the tap. The repository call captures a
// copy of the id and not the screen, so it does not depend on the screen still being there.
QCoro::Task<void> PayrollDetailScreen::_approvePayroll()
{
    const ResponsiveContext ctx(this);
    const QString id = _payrollId;
    return _confirmAndRun(ctx.text(QStringLiteral("Approve Payroll"), QStringLiteral("اعتماد كشف الرواتب")),
                          ctx.text(QStringLiteral("Are you sure you want to approve this payroll?"),
                                   QStringLiteral("هل أنت متأكد من اعتماد كشف الرواتب هذا؟")),
                          ctx.text(QStringLiteral("Payroll approved successfully"), QStringLiteral("تم اعتماد كشف الرواتب بنجاح")),
                          [id](std::shared_ptr<PayrollRepository> r) { return r->approvePayroll(id); });
}

// Asks the same question as _markItemPaid(), but the call is keyed by the payroll and covers the
// whole of it.
QCoro::Task<void> PayrollDetailScreen::_markAllPaid()
{
    const ResponsiveContext ctx(this);
    const QString id = _payrollId;
    return _confirmAndRun(ctx.text(QStringLiteral("Mark as Paid"), QStringLiteral("تأكيد الدفع")),
                          ctx.text(QStringLiteral("Are you sure you want to mark this as paid?"), QStringLiteral("هل أنت متأكد من تأكيد الدفع؟")),
                          ctx.text(QStringLiteral("Marked as paid successfully"), QStringLiteral("تم تأكيد الدفع بنجاح")),
                          [id](std::shared_ptr<PayrollRepository> r) { return r->markAllPaid(id); });
}

// Keyed by the item's own id, unlike _openPayslip(), which needs the contact's. It is taken by
// value and copied again into the call, so it outlives the card that was tapped.
QCoro::Task<void> PayrollDetailScreen::_markItemPaid(QString itemId)
{
    const ResponsiveContext ctx(this);
    return _confirmAndRun(ctx.text(QStringLiteral("Mark as Paid"), QStringLiteral("تأكيد الدفع")),
                          ctx.text(QStringLiteral("Are you sure you want to mark this as paid?"), QStringLiteral("هل أنت متأكد من تأكيد الدفع؟")),
                          ctx.text(QStringLiteral("Marked as paid successfully"), QStringLiteral("تم تأكيد الدفع بنجاح")),
                          [itemId](std::shared_ptr<PayrollRepository> r) { return r->markItemPaid(itemId); });
}

// A payslip is addressed by payroll and contact together; the names of the two parameters match
// the placeholders in the payslip's path.
void PayrollDetailScreen::_openPayslip(const QString &contactId)
{
    openNamed(this, QStringLiteral("hr-payslip"), {{QStringLiteral("payrollId"), _payrollId}, {QStringLiteral("contactId"), contactId}});
}

} // namespace velmora
