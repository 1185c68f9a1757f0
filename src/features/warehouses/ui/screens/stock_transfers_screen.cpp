#include "features/warehouses/ui/screens/stock_transfers_screen.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/utils/while_alive.h"
#include "features/warehouses/providers/stock_transfer_providers.h"
#include "features/warehouses/providers/warehouse_providers.h"
#include "features/warehouses/ui/widgets/stock_icons.h"
#include "features/warehouses/ui/widgets/stock_ui_support.h"
#include "features/warehouses/ui/widgets/transfer_card.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/built_items.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <optional>

namespace velmora {

namespace {

constexpr int kFabMargin = 20;

const ScreenRegistration transferListScreens{
    {"/warehouses/transfers", [](const RouteMatch &) -> QWidget * { return new StockTransfersScreen; }},
};

// The filter chips' values, in their order; none: every status.
const std::optional<QString> &filterValue(int index)
{
    static const std::optional<QString> values[] = {std::nullopt, QString(StockTransferStatus::draft),
                                                    QString(StockTransferStatus::inTransit), QString(StockTransferStatus::received),
                                                    QString(StockTransferStatus::cancelled)};
    return values[index];
}

using TransfersSnapshot = StreamSnapshot<std::vector<StockTransfer>>;

} // namespace

StockTransfersScreen::StockTransfersScreen(QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(this))
{
    setObjectName(QStringLiteral("stockTransfers"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _bar = new PageAppBar(QString(), this);
    layout->addWidget(_bar);

    auto *filterScroll = new QScrollArea(this);
    filterScroll->setFrameShape(QFrame::NoFrame);
    filterScroll->setFixedHeight(48);
    filterScroll->setWidgetResizable(true);
    filterScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    filterScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    filterScroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *filterBar = new QWidget(filterScroll);
    filterBar->setObjectName(QStringLiteral("transferStatusFilter"));
    auto *chips = new QHBoxLayout(filterBar);
    chips->setContentsMargins(16, 8, 16, 8);
    chips->setSpacing(8);
    for (int i = 0; i < 5; ++i) {
        auto *chip = new VChip(QString(), {.onTap = whileAlive(this, [this, i] {
                                               if (_scope)
                                                   _scope->notifier(transferStatusFilterProvider)->set(filterValue(i));
                                           })},
                               filterBar);
        _chips << chip;
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    filterScroll->setWidget(filterBar);
    layout->addWidget(filterScroll);

    _body = new QStackedWidget(this);
    _shimmer = new VLoadingShimmer({.type = VShimmerType::list, .count = 6}, _body);
    _body->addWidget(_shimmer);
    _error = stockLoadErrorText(_body);
    _body->addWidget(_error);
    _empty = new VEmptyState(QString(), {.icon = StockIcons::arrowsOpposite, .subtitle = QStringLiteral(" "),
                                         .actionLabel = QStringLiteral(" "), .onAction = whileAlive(this, [this] { _openNew(); })},
                             _body);
    _empty->setObjectName(QStringLiteral("transfersEmpty"));
    _body->addWidget(_empty);
    auto *grid = new AdaptiveItemGrid<StockTransfer>(
        QStringLiteral("warehouse_transfers"), {},
        whileAlive(this, [this](const StockTransfer &transfer, QWidget *parent) -> QWidget * {
            if (!_scope)
                return nullptr;
            const WarehousesSnapshot warehouses = _scope->read(allWarehousesStreamProvider);
            return new TransferCard(transfer, warehouses.data, whileAlive(this, [this](const StockTransfer &t) {
                if (auto router = AppRouter::of(this))
                    router->pushNamed(QStringLiteral("warehouse-transfer-detail"), {{QStringLiteral("id"), t.id}});
            }), parent);
        }),
        // Room under the last card, so the button never covers it.
        QMarginsF(16, 4, 16, 88), std::nullopt, _body);
    _grid = grid;
    _grid->setObjectName(QStringLiteral("transferList"));
    _body->addWidget(_grid);
    layout->addWidget(_body, 1);

    _new = new VButton(QString(), whileAlive(this, [this] { _openNew(); }), {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .icon = MaterialIcon::add}, this);
    _new->setObjectName(QStringLiteral("transferNew"));

    if (_scope) {
        const std::function<void()> refresh = whileAlive(this, [this] { _refresh(); });
        _scope->watch(this, filteredTransfersStreamProvider,
                      std::function<void(const TransfersSnapshot &)>([refresh](const auto &) { refresh(); }));
        _scope->watch(this, allWarehousesStreamProvider,
                      std::function<void(const WarehousesSnapshot &)>([refresh](const auto &) { refresh(); }));
        _scope->watch(this, transferStatusFilterProvider,
                      std::function<void(const std::optional<QString> &)>(whileAlive(this, [this](const std::optional<QString> &filter) {
                          for (int i = 0; i < _chips.size(); ++i)
                              _chips[i]->setSelected(filterValue(i) == filter);
                      })));
        _scope->watch(this, appLocalizationsProvider,
                      std::function<void(const std::shared_ptr<const AppLocalizations> &)>(
                          whileAlive(this, [this](const std::shared_ptr<const AppLocalizations> &) {
                              _retranslate();
                              _refresh();
                          })));
    }
    _retranslate();
}

StockTransfersScreen::~StockTransfersScreen() = default;

void StockTransfersScreen::_retranslate()
{
    const ResponsiveContext ctx(this);
    const auto l10n = ctx.l10n();
    _bar->setTitle(ctx.text(QStringLiteral("Stock transfers"), QStringLiteral("التحويلات بين المستودعات")));
    const QString labels[] = {ctx.text(QStringLiteral("All"), QStringLiteral("الكل")), l10n->draft(), l10n->inTransit(),
                              l10n->received(), l10n->cancelled()};
    for (int i = 0; i < _chips.size(); ++i)
        _chips[i]->setLabel(labels[i]);
    const QString newTransfer = ctx.text(QStringLiteral("New transfer"), QStringLiteral("تحويل جديد"));
    _new->setLabel(newTransfer);
    _empty->titleText()->setText(ctx.text(QStringLiteral("No transfers yet"), QStringLiteral("لا تحويلات بعد")));
    if (_empty->subtitleText())
        _empty->subtitleText()->setText(ctx.text(QStringLiteral("Move stock between your warehouses safely"),
                                                 QStringLiteral("حرّك الكميات بين مستودعاتك بأمان")));
    if (_empty->actionButton())
        _empty->actionButton()->setLabel(newTransfer);
    _placeNewButton();
}

void StockTransfersScreen::_refresh()
{
    if (!_scope)
        return;
    const TransfersSnapshot snapshot = _scope->read(filteredTransfersStreamProvider);
    if (!snapshot.data) {
        if (snapshot.error) {
            _error->setText(*snapshot.error);
            _body->setCurrentWidget(_error);
        } else {
            _body->setCurrentWidget(_shimmer);
        }
        return;
    }
    _transfers = *snapshot.data;
    // Built anew also when only the warehouses changed: the cards name them.
    static_cast<AdaptiveItemGrid<StockTransfer> *>(_grid)->setItems(_transfers);
    _body->setCurrentWidget(_transfers.empty() ? static_cast<QWidget *>(_empty) : _grid);
}

void StockTransfersScreen::_openNew()
{
    if (auto router = AppRouter::of(this))
        router->pushNamed(QStringLiteral("warehouse-transfer-new"));
}

bool StockTransfersScreen::showsEmptyState() const
{
    return _body->currentWidget() == _empty;
}

bool StockTransfersScreen::showsLoading() const
{
    return _body->currentWidget() == _shimmer;
}

QString StockTransfersScreen::errorText() const
{
    return _body->currentWidget() == _error ? _error->text() : QString();
}

QList<TransferCard *> StockTransfersScreen::cards() const
{
    return builtItemsOf<TransferCard>(_grid);
}

void StockTransfersScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _placeNewButton();
}

void StockTransfersScreen::_placeNewButton()
{
    _new->resize(_new->sizeHint());
    // At the end corner: bottom right, bottom left in Arabic.
    const int x = layoutDirection() == Qt::RightToLeft ? kFabMargin : width() - _new->width() - kFabMargin;
    _new->move(x, height() - _new->height() - kFabMargin);
    _new->raise();
}

} // namespace velmora
