/*
 * Shows the recorded rates of one foreign currency as rows, or an empty state when there are none.
 * The chosen id lives in a provider: the box writes it, and a watch on it, like the one on the
 * currency list, runs a refresh that refills the box and builds the rows anew. When nothing is
 * chosen, the first offered currency is selected in a later turn of the event loop. The row
 * layout, not the child list, tells which rows are current, because replaced rows are deleted
 * late.
 */
#include "features/currency/ui/widgets/currency_history_tab.h"

#include "core/platform/provider_scope.h"
#include "core/theme/app_metrics.h"
#include "core/utils/formatters.h"
#include "core/utils/while_alive.h"
#include "features/currency/providers/currency_screen_providers.h"
#include "features/currency/ui/widgets/currency_choice_box.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_icons.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_page_parts.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The round swap mark at the start of a history row.
class RateMark : public QWidget {
public:
    // The fixed size goes with the icon's place in paintEvent: a margin of 9 on each side of an 18
    // pixel icon makes 36. Change them together or the icon leaves the centre.
    RateMark(bool current, QWidget *parent) : QWidget(parent), _current(current) { setFixedSize(36, 36); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The colours are looked up at each paint and not stored; only whether the row is the
        // current one is kept.
        const KitColors k = kit::colors(this);
        p.setPen(Qt::NoPen);
        p.setBrush(_current ? k.primary : k.hover);
        p.drawEllipse(QRectF(rect()));
        VIconPainter::paint(p, QRectF(9, 9, 18, 18), VIconData::exchange, _current ? k.onAccent : k.muted);
    }

private:
    bool _current;
};

} // namespace

// Builds the box, the row layout and both pages of the stack before the watches and the first
// refresh, since _refresh uses all of them unchecked. Without a scope no refresh takes place, and
// the stack stays on its first page with no rows.
CurrencyHistoryTab::CurrencyHistoryTab(QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(this))
{
    setObjectName(QStringLiteral("currencyHistory"));
    const ResponsiveContext ctx(this);
    _rtl = !ctx.l10n()->isEnglish();
    const auto theme = ctx.theme();
    const KitColors k = kit::colors(this);

    auto *column = columnIn(this, QMargins(16, 16, 16, 16), 8);
    auto *labelRow = rowIn(nullptr, {}, 6);
    labelRow->addWidget(new MaterialIconView(MaterialIcon::currencyExchange, 16, k.muted, this));
    labelRow->addWidget(new VText(ctx.text(QStringLiteral("Select Currency"), QStringLiteral("اختر العملة")),
                                  theme->textTheme.labelMedium.withColor(k.muted), this),
                        1);
    column->addLayout(labelRow);
    _box = currencyChoiceBox(
        "historyCurrency",
        [this](const QString &id) {
            if (_scope)
                _scope->notifier(selectedCurrencyForHistoryProvider)->set(id);
        },
        this);
    column->addWidget(_box);
    column->addSpacing(8);

    _body = new QStackedWidget(this);
    auto *scroll = pageScroll(_body);
    auto *holder = new QWidget;
    auto *holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(0, 0, 0, 0);
    _rows = new QWidget;
    _rows->setObjectName(QStringLiteral("historyRows"));
    _rowsLayout = columnIn(_rows);
    holderColumn->addWidget(new VCard(_rows, {.padding = QMargins(0, 4, 0, 4)}, holder));
    holderColumn->addStretch(1);
    scroll->setWidget(holder);
    // The scrolling rows must be added first: _refresh returns to them by index 0, while the empty
    // state is selected by its pointer.
    _body->addWidget(scroll);
    _empty = new VEmptyState(ctx.text(QStringLiteral("No rate history"), QStringLiteral("لا يوجد سجل")),
                             {.dsIcon = VIconData::clock}, _body);
    _empty->setObjectName(QStringLiteral("historyEmpty"));
    _body->addWidget(_empty);
    column->addWidget(_body, 1);

    if (_scope) {
        // Both watches share this callback and drop the value they are given, because _refresh
        // reads the list and the chosen id again.
        const auto refresh = whileAlive(this, [this] { _refresh(); });
        _scope->watch(this, currencyRepositoryProvider, [refresh](const std::vector<CurrencyItem> &) { refresh(); });
        _scope->watch(this, selectedCurrencyForHistoryProvider, [refresh](const std::optional<QString> &) { refresh(); });
    }
    _refresh();
}

// Rebuilds everything from the providers on each call, keeping no row from the last one. The box
// is refilled first, then the old rows are removed, and only then is it decided whether there is
// anything to show, so the empty state never keeps old rows in the layout.
void CurrencyHistoryTab::_refresh()
{
    if (!_scope)
        return;
    const std::vector<CurrencyItem> all = _scope->read(currencyRepositoryProvider);
    const std::vector<CurrencyItem> offered = foreignCurrencies(all);
    const std::optional<QString> chosen = _scope->read(selectedCurrencyForHistoryProvider);
    offerCurrencies(_box, offered, chosen, _rtl);
    // The default is written later, not in the middle of a refresh that the same provider may have
    // started. The id is copied because the list is local to this call, and the provider is read
    // again in case a choice was made meanwhile. Until then this pass goes on to the empty state.
    if (!chosen && !offered.empty()) {
        const QString first = offered.front().id;
        QTimer::singleShot(0, this, whileAlive(this, [this, first] {
            if (_scope && !_scope->read(selectedCurrencyForHistoryProvider))
                _scope->notifier(selectedCurrencyForHistoryProvider)->set(first);
        }));
    }

    // takeAt hands over the layout item but not the widget in it, so both have to be disposed of:
    // the item at once, the widget through the event loop. The loop ends when takeAt returns null
    // on an empty layout.
    while (QLayoutItem *item = _rowsLayout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // Looked up in the whole list: a currency made inactive still shows what it had.
    std::optional<CurrencyItem> currency;
    if (chosen) {
        for (const CurrencyItem &c : all) {
            if (c.id == *chosen) {
                currency = c;
                break;
            }
        }
    }
    // Three cases end here: nothing is chosen, the chosen id is no longer in the list, or the
    // currency has no recorded rates.
    if (!currency || currency->rateHistory.empty()) {
        _body->setCurrentWidget(_empty);
        return;
    }

    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors k = kit::colors(this);
    const auto &history = currency->rateHistory;
    // The last entry is the newest, so the list is walked backwards and the first row is the
    // current one. Entries 12,500, 12,800 and 13,000 give 13,000 with the badge, then 12,800, then
    // 12,500.
    for (auto it = history.rbegin(); it != history.rend(); ++it) {
        const bool current = it == history.rbegin();
        // A divider goes above each row but the first, so three rows get two dividers and none
        // trails at the end.
        if (!current) {
            auto *line = new QWidget(_rows);
            line->setFixedHeight(1);
            line->setAttribute(Qt::WA_StyledBackground);
            line->setStyleSheet(QStringLiteral("background: ") + k.border.name() + QLatin1Char(';'));
            _rowsLayout->addWidget(line);
        }
        auto *row = new QWidget(_rows);
        // The current row's name is also the selector in its style sheet below, so the two must
        // stay the same.
        row->setObjectName(current ? QStringLiteral("historyCurrentRow") : QStringLiteral("historyRow"));
        if (current) {
            row->setAttribute(Qt::WA_StyledBackground);
            // HexArgb keeps the 0.7 opacity in the colour's text; the default form of name() drops
            // the alpha and would give a solid tint.
            row->setStyleSheet(QStringLiteral("#historyCurrentRow { background: ") + kit::withOpacity(k.primaryTint, 0.7).name(QColor::HexArgb)
                               + QStringLiteral("; }"));
        }
        auto *rowLayout = rowIn(row, QMargins(14, 10, 14, 10), 12);
        rowLayout->addWidget(new RateMark(current, row));
        auto *texts = columnIn(nullptr, {}, 2);
        TextStyle rateStyle = theme->textTheme.titleSmall.withColor(current ? k.primaryDeep : k.text);
        if (current)
            rateStyle = rateStyle.withWeight(700);
        // The label's parent must be the row itself and its name historyRate: rateTexts finds it
        // by that name and checks that its parent is in the row layout.
        auto *rate = new VText(Formatters::number(it->rate, {.minDecimals = 2, .grouped = true}), rateStyle, row);
        rate->setObjectName(QStringLiteral("historyRate"));
        rate->setLayoutDirection(Qt::LeftToRight);
        rate->setAlignment(_rtl ? Qt::AlignRight : Qt::AlignLeft);
        texts->addWidget(rate);
        auto *date = new VText(Formatters::date(it->recordedAt), theme->textTheme.bodySmall.withColor(k.muted), row);
        date->setLayoutDirection(Qt::LeftToRight);
        date->setAlignment(_rtl ? Qt::AlignRight : Qt::AlignLeft);
        texts->addWidget(date);
        rowLayout->addLayout(texts, 1);
        if (current) {
            auto *badge = new VStatusBadge(ctx.text(QStringLiteral("Current"), QStringLiteral("حالي")),
                                           {.variant = VBadgeVariant::ok}, row);
            badge->setObjectName(QStringLiteral("historyCurrentBadge"));
            rowLayout->addWidget(badge);
        }
        _rowsLayout->addWidget(row);
    }
    _body->setCurrentIndex(0);
}

bool CurrencyHistoryTab::showsEmptyState() const
{
    return _body->currentWidget() == _empty;
}

// Rows are created newest first and findChildren follows the order of creation, which gives the
// texts their order. The list is empty while the empty state shows.
QStringList CurrencyHistoryTab::rateTexts() const
{
    QStringList out;
    if (showsEmptyState())
        return out;
    for (VText *rate : _rows->findChildren<VText *>(QStringLiteral("historyRate"))) {
        // Rows handed to deleteLater are still children until the events run.
        if (rate->parentWidget() && _rowsLayout->indexOf(rate->parentWidget()) >= 0)
            out << rate->text();
    }
    return out;
}

} // namespace velmora
