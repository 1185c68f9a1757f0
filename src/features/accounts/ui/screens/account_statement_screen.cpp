/*
 * Shows one account's statement and the dialog content that picks its date range. The range lives
 * in a shared provider: the picker and the clear button write it there, and the screen's watches
 * react by relabelling the button and reading the statement again. A finished read goes through
 * _showResult, which keeps it in _shown and hands the list rows that hold indexes instead of
 * entries. The list's tile builder looks those indexes up in _shown, so rows and result have to be
 * replaced together, the result first.
 */
#include "features/accounts/ui/screens/account_statement_screen.h"

#include "core/platform/provider_scope.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/theme/account_colors.h"
#include "core/utils/formatters.h"
#include "core/utils/while_alive.h"
#include "features/accounts/providers/account_statement_providers.h"
#include "features/accounts/ui/widgets/account_ui_support.h"
#include "features/contacts/ui/widgets/statement_entry_card.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/day_picker_dialog.h"
#include "shared/widgets/latest_read.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/modal_cancel_button.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_icons.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_retry_states.h"
#include "shared/widgets/v_text.h"

#include <QCalendarWidget>
#include <QCoroFuture>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The id comes from the path. The name travels as the route's extra text; when the constructor
// gets none, the bar is titled "Statement" instead.
const ScreenRegistration accountStatementScreens{
    {"/accounts/:id/statement",
     [](const RouteMatch &m) -> QWidget * { return new AccountStatementScreen(m.pathParameter(QStringLiteral("id")), m.extraText()); }},
};

// A row of the list: the summary first (no line), then the lines.
struct StatementRow {
    // Index into _shown->entries; an empty value marks the summary row. Entry 0 therefore sits at
    // list row 1, entry 1 at row 2.
    std::optional<size_t> line;
};

// The list keeps its own key: its rows are always a list, whatever another screen's mode.
const QString kListKey = QStringLiteral("account_statement");

// A label over an amount, both centred.
QWidget *balanceItem(const QString &label, double amount, const QColor &color, QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    auto *item = new QWidget(parent);
    auto *column = columnIn(item, QMargins(4, 4, 4, 4), 4);
    auto *caption = new VText(label, ctx.theme()->textTheme.bodySmall.withColor(ctx.theme()->kit.muted), item);
    caption->setAlignment(Qt::AlignHCenter);
    column->addWidget(caption);
    auto *figure = new VMonoText(Formatters::amount(amount), {.size = VMonoSize::md, .fontWeight = 600, .color = color}, item);
    // summaryTexts() finds the amounts by this name and reads them in the order _buildSummary
    // creates them, so the four figures must share it.
    figure->setObjectName(QStringLiteral("accountSummaryAmount"));
    figure->setAlignment(Qt::AlignHCenter);
    column->addWidget(figure);
    return item;
}

} // namespace

// ---- AccountDateRangePicker ----

AccountDateRangePicker::AccountDateRangePicker(std::optional<std::pair<QDate, QDate>> initial, QWidget *context) : QWidget(nullptr)
{
    setObjectName(QStringLiteral("accountDateRangePicker"));
    // The picker has no parent yet, so theme and language are taken from the widget that opens it.
    // The layout direction is set by hand below for the same reason: there is nothing to inherit
    // it from.
    const ResponsiveContext ctx(context);
    const TextTheme &texts = ctx.theme()->textTheme;
    setLayoutDirection(ctx.isRtl() ? Qt::RightToLeft : Qt::LeftToRight);
    const QDate firstSelectable(2020, 1, 1);
    const QDate today = QDate::currentDate();
    auto *column = columnIn(this, QMargins(16, 16, 16, 12), 10);
    column->addWidget(new VText(ctx.text(QStringLiteral("Date Range"), QStringLiteral("نطاق التاريخ")),
                                texts.titleMedium.withWeight(600).withColor(ctx.theme()->kit.text), this));
    auto *calendars = rowIn(nullptr, {}, 16);
    auto makeCalendar = [&](const QString &caption, const QString &name, QDate selected) {
        // The box has no widget of its own. Its caption and calendar are parented to the picker,
        // and the box joins the row through addLayout, which itself joins the column further down.
        auto *box = columnIn(nullptr, {}, 6);
        box->addWidget(new VText(caption, texts.labelMedium.withColor(ctx.theme()->kit.muted), this));
        auto *calendar = new QCalendarWidget(this);
        calendar->setObjectName(name);
        dressCalendar(calendar, ctx, false);
        // With the limits in place, an initial day outside them lands on the nearer one: 31
        // December 2019 would be selected as 1 January 2020.
        calendar->setDateRange(firstSelectable, today);
        calendar->setSelectedDate(selected);
        box->addWidget(calendar);
        calendars->addLayout(box);
        return calendar;
    };
    // Without an initial range the proposal runs from the first of this month to today. On the
    // 17th, addDays(1 - 17) goes back 16 days to the 1st.
    _first = makeCalendar(ctx.text(QStringLiteral("From"), QStringLiteral("من")), QStringLiteral("accountRangeFirst"),
                          initial ? initial->first : today.addDays(1 - today.day()));
    _last = makeCalendar(ctx.text(QStringLiteral("To"), QStringLiteral("إلى")), QStringLiteral("accountRangeLast"),
                         initial ? initial->second : today);
    column->addLayout(calendars);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(modalCancelButton(this, ctx));
    auto *ok = new VButton(ctx.text(QStringLiteral("Save"), QStringLiteral("حفظ")), whileAlive(this, [this] {
        accept();
    }), {.variant = VButtonVariant::primary}, this);
    ok->setObjectName(QStringLiteral("accountRangeOk"));
    buttons->addWidget(ok);
    column->addLayout(buttons);
}

// The calendars are independent, so the user may pick them in reverse: From 20 May and To 3 May
// closes with 3 May to 20 May. Outside a modal layer the call has no effect.
void AccountDateRangePicker::accept()
{
    QDate first = _first->selectedDate();
    QDate last = _last->selectedDate();
    if (last < first)
        std::swap(first, last);
    // The type passed here must stay the same pair that show() awaits from the layer.
    if (auto *layer = VModalLayer::of(this))
        layer->finish(std::make_pair(first, last));
}

// Returns while the dialog is still up, which lets a caller reach the calendars; show() builds on
// it and waits for the answer.
AccountDateRangePicker *AccountDateRangePicker::open(QWidget *context, std::optional<std::pair<QDate, QDate>> initial)
{
    auto *content = new AccountDateRangePicker(initial, context);
    VDialog::open(context, content, {.maxWidth = 760});
    return content;
}

QCoro::Task<std::optional<std::pair<QDate, QDate>>> AccountDateRangePicker::show(QWidget *context,
                                                                                std::optional<std::pair<QDate, QDate>> initial)
{
    auto *content = open(context, initial);
    // Relies on open() having already placed the content in a modal layer, since the layer is used
    // without a null check. An empty answer means that no range was chosen.
    auto answer = VModalLayer::of(content)->awaitResult<std::pair<QDate, QDate>>();
    co_return co_await answer;
}

// ---- AccountStatementScreen ----

AccountStatementScreen::AccountStatementScreen(QString accountId, std::optional<QString> accountName, QWidget *parent)
    : QWidget(parent), _id(std::move(accountId)), _scope(ProviderScope::of(this))
{
    setObjectName(QStringLiteral("accountStatement"));
    const ResponsiveContext ctx(this);
    auto *layout = columnIn(this);
    _bar = new PageAppBar(accountName ? *accountName : ctx.text(QStringLiteral("Statement"), QStringLiteral("كشف حساب")), this);
    _bar->setFallbackLocation(QStringLiteral("/accounts"));
    layout->addWidget(_bar);

    auto *rangeRow = new QHBoxLayout;
    const int inset = int(ctx.contentPadding());
    rangeRow->setContentsMargins(inset, 12, inset, 8);
    rangeRow->setSpacing(8);
    // The returned task is dropped. A QCoro task starts at once and carries on after its handle is
    // gone, so the picking still completes.
    _rangeButton = new VButton(QString(), whileAlive(this, [this] { _pickDateRange(); }),
                               {.variant = VButtonVariant::outlined, .icon = MaterialIcon::calendarToday}, this);
    _rangeButton->setObjectName(QStringLiteral("accountStatementRange"));
    rangeRow->addWidget(_rangeButton);
    // Clearing writes an empty range to the provider and leaves the widgets alone; the watch on
    // the range hides this button through _refreshRange.
    _clear = new VIconButton(VIconData::close, whileAlive(this, [this] {
        if (_scope)
            _scope->notifier(accountStatementDateRangeProvider)->set(std::nullopt);
    }), {.tooltip = ctx.text(QStringLiteral("Cancel"), QStringLiteral("إلغاء"))}, this);
    _clear->setObjectName(QStringLiteral("accountStatementClearRange"));
    rangeRow->addWidget(_clear);
    rangeRow->addStretch(1);
    layout->addLayout(rangeRow);

    _empty = new VEmptyState(ctx.text(QStringLiteral("No transactions found"), QStringLiteral("لا توجد حركات")),
                             {.icon = MaterialIcon::receipt, .tone = VEmptyTone::neutral}, this);

    _list = new AdaptiveItemGrid<StatementRow>(
        kListKey, {},
        [this](const StatementRow &row, QWidget *parent) -> QWidget * {
            // The builder has to return a widget even when there is no result to look a row up in,
            // so it gives an empty one.
            if (!_shown)
                return new QWidget(parent);
            if (!row.line)
                return _buildSummary(*_shown, parent);
            auto *card = new StatementEntryCard(_shown->entries[*row.line], parent);
            // Holds the entry's index, not the list row: the first card carries 0 although it is
            // row 1.
            card->setProperty("line", qulonglong(*row.line));
            return card;
        },
        QMarginsF(inset, 4, inset, inset), std::nullopt, this);
    _list->setObjectName(QStringLiteral("accountStatementContent"));
    // Retry does not read by itself. It invalidates this account's provider, and the watch below
    // then receives the new read as a fresh future.
    _states = new VRetryStates(_list, _empty, whileAlive(this, [this] {
        if (_scope)
            _scope->invalidate(accountStatementProvider(_id));
    }), this, {.error = QStringLiteral("accountStatementError"), .retry = QStringLiteral("accountStatementRetry")});
    layout->addWidget(_states, 1);

    // Without a provider scope the screen is still built, but no statement is read and the range
    // cannot be changed.
    if (_scope) {
        _scope->watch(this, accountStatementDateRangeProvider, whileAlive(this, [this](const std::optional<AccountStatementDateRange> &) {
            _refreshRange();
        }));
        // Watching keeps the statement while the screen shows it; a new range or Retry delivers a
        // new read.
        _scope->watch(this, accountStatementProvider(_id), whileAlive(this, [this](const QFuture<AccountStatementResult> &future) {
            // The spinner covers the earlier statement, but _shown keeps that result until a new
            // one arrives, also when the new read fails.
            _states->showLoading();
            // Each delivered future gets its own number. If the range changes twice quickly, reads
            // 4 and 5 are both under way; when 4 finishes, its check 4 == 5 fails and marks it as
            // outdated, so an older range cannot overwrite the newer one.
            auto awaiting = awaitLatestRead(
                this, future, [this, generation = ++_generation] { return generation == _generation; },
                [this](AccountStatementResult result) { _showResult(std::move(result)); },
                [this](const QString &failure) {
                    const ResponsiveContext ctx(this);
                    _states->showError(ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ")) + QStringLiteral(": ") + failure);
                });
            Q_UNUSED(awaiting);
        }));
    }
    // The button was created with an empty label. This call gives it one on opening, also when
    // there is no scope and hence no watch.
    _refreshRange();
}

QWidget *AccountStatementScreen::currentBody() const
{
    return _states->current();
}

QWidget *AccountStatementScreen::loadingBlock() const
{
    return _states->loadingFace();
}

QWidget *AccountStatementScreen::errorBlock() const
{
    return _states->errorFace();
}

VText *AccountStatementScreen::errorText() const
{
    return _states->errorLabel();
}

VButton *AccountStatementScreen::retryButton() const
{
    return _states->retryButton();
}

QStringList AccountStatementScreen::summaryTexts() const
{
    QStringList out;
    // Row 0 is the summary only when there are entries, because an empty statement leaves the list
    // without rows. The null check covers a summary that is not built at the moment.
    if (QWidget *summary = _shown && !_shown->entries.empty() ? _list->itemWidget(0) : nullptr) {
        for (VText *t : summary->findChildren<VText *>(QStringLiteral("accountSummaryAmount")))
            out << t->text();
    }
    return out;
}

StatementEntryCard *AccountStatementScreen::cardAt(int line) const
{
    // Skips the summary row: cardAt(0) asks for list row 1. An index of -1 would reach the
    // summary, which is not an entry card, so the cast gives null.
    return qobject_cast<StatementEntryCard *>(_list->itemWidget(line + 1));
}

void AccountStatementScreen::_refreshRange()
{
    const ResponsiveContext ctx(this);
    const std::optional<AccountStatementDateRange> range =
        _scope ? _scope->read(accountStatementDateRangeProvider) : std::optional<AccountStatementDateRange>();
    if (range) {
        // The formatter takes a date with a time, so midnight is added to both days.
        _rangeButton->setLabel(Formatters::date(QDateTime(range->first, QTime(0, 0))) + QStringLiteral(" - ")
                               + Formatters::date(QDateTime(range->last, QTime(0, 0))));
    } else {
        _rangeButton->setLabel(ctx.text(QStringLiteral("Date Range"), QStringLiteral("نطاق التاريخ")));
    }
    _clear->setVisible(range.has_value());
}

QCoro::Task<void> AccountStatementScreen::_pickDateRange()
{
    // The screen can be destroyed while the dialog is open. After the wait, members are reached
    // through this pointer, and only once it has been checked.
    QPointer<AccountStatementScreen> self(this);
    if (!_scope)
        co_return;
    std::optional<std::pair<QDate, QDate>> initial;
    if (const auto range = _scope->read(accountStatementDateRangeProvider))
        initial = std::make_pair(range->first, range->last);
    auto picking = AccountDateRangePicker::show(this, initial);
    const std::optional<std::pair<QDate, QDate>> picked = co_await picking;
    // An empty answer leaves the current range as it was; it does not clear it. Clearing is the
    // job of the separate button.
    if (!self || !picked || !self->_scope)
        co_return;
    // Writing the provider is enough: label and statement follow through the watches set up in the
    // constructor.
    self->_scope->notifier(accountStatementDateRangeProvider)->set(AccountStatementDateRange{picked->first, picked->second});
}

void AccountStatementScreen::_showResult(AccountStatementResult result)
{
    // Stored before the rows change, because setItems can lead to the tile builder, which reads
    // _shown.
    _shown = std::move(result);
    // The member is declared with the base type; the cast holds because the constructor creates
    // the list with StatementRow. A change of row type must be made in both places.
    auto *list = static_cast<AdaptiveItemGrid<StatementRow> *>(_list);
    if (_shown->entries.empty()) {
        // Old rows are dropped here, since their indexes would point past the end of the now empty
        // entries.
        list->setItems({});
        _states->showEmpty();
        return;
    }
    // Three entries give four rows: the empty one for the summary, then 0, 1 and 2.
    std::vector<StatementRow> rows;
    rows.reserve(_shown->entries.size() + 1);
    rows.push_back({std::nullopt});
    for (size_t i = 0; i < _shown->entries.size(); ++i)
        rows.push_back({i});
    list->setItems(std::move(rows));
    _states->showContent();
}

// Lays the figures out in two columns: opening and closing balance in row 0, a divider across both
// columns in row 1, debit and credit totals in row 2. The order in which the items are created is
// also the order summaryTexts() returns, so moving a call changes that result.
QWidget *AccountStatementScreen::_buildSummary(const AccountStatementResult &result, QWidget *parent) const
{
    const ResponsiveContext ctx(this);
    const KitColors k = ctx.theme()->kit;
    auto *summary = new QWidget;
    auto *grid = new QGridLayout(summary);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    // Each figure keeps its own colour; the rest are in the text colour.
    grid->addWidget(balanceItem(ctx.text(QStringLiteral("Opening Balance"), QStringLiteral("الرصيد الافتتاحي")), result.openingBalance,
                                k.text, summary),
                    0, 0);
    grid->addWidget(balanceItem(ctx.text(QStringLiteral("Closing Balance"), QStringLiteral("الرصيد الختامي")), result.closingBalance,
                                k.text, summary),
                    0, 1);
    grid->addWidget(accountDivider(summary, 0), 1, 0, 1, 2);
    grid->addWidget(balanceItem(ctx.text(QStringLiteral("Total Debit"), QStringLiteral("إجمالي المدين")), result.totalDebit,
                                AccountColors::positive, summary),
                    2, 0);
    grid->addWidget(balanceItem(ctx.text(QStringLiteral("Total Credit"), QStringLiteral("إجمالي الدائن")), result.totalCredit,
                                ctx.theme()->colorScheme.error, summary),
                    2, 1);
    auto *card = new VCard(summary, {.padding = QMargins(12, 12, 12, 12)}, parent);
    card->setObjectName(QStringLiteral("accountBalanceSummary"));
    return card;
}

} // namespace velmora
