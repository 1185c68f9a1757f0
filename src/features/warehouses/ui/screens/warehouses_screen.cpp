#include "features/warehouses/ui/screens/warehouses_screen.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "features/warehouses/providers/warehouse_providers.h"
#include "features/warehouses/ui/widgets/stock_ui_support.h"
#include "features/warehouses/ui/widgets/warehouse_card.h"
#include "features/warehouses/ui/widgets/warehouse_form_sheet.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_text.h"

#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr int kFabMargin = 20;

enum Step { SetDefault, Deactivate, Activate, Delete };

const ScreenRegistration warehouseScreens{
    {"/warehouses", [](const RouteMatch &) -> QWidget * { return new WarehousesScreen; }},
};

} // namespace

WarehousesScreen::WarehousesScreen(QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(this))
{
    setObjectName(QStringLiteral("warehouses"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    _bar = new PageAppBar(QString(), this);
    QPointer<WarehousesScreen> self(this);
    _transfers = new VIconButton(VIconData::exchange, [self] {
        if (!self)
            return;
        if (auto router = AppRouter::of(self))
            router->pushNamed(QStringLiteral("warehouse-transfers"));
    }, {.variant = VButtonVariant::outlined}, _bar);
    _transfers->setObjectName(QStringLiteral("warehouseTransfers"));
    _bar->addTrailing(_transfers);
    layout->addWidget(_bar);

    _body = new QStackedWidget(this);
    _shimmer = new VLoadingShimmer({.type = VShimmerType::list, .count = 6}, _body);
    _body->addWidget(_shimmer);
    _error = stockLoadErrorText(_body);
    _body->addWidget(_error);
    _empty = new VEmptyState(QString(), {.icon = MaterialIcon::warehouse, .subtitle = QStringLiteral(" "), .actionLabel = QStringLiteral(" "),
                                         .onAction = [self] {
                                             if (self)
                                                 self->showAddEditSheet();
                                         }},
                             _body);
    _empty->setObjectName(QStringLiteral("warehousesEmpty"));
    _body->addWidget(_empty);
    auto *scroll = new QScrollArea(_body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    _list = new QWidget(scroll);
    _list->setObjectName(QStringLiteral("warehouseList"));
    _listLayout = new QVBoxLayout(_list);
    // Room under the last card, so the add button never covers it.
    _listLayout->setContentsMargins(16, 12, 16, 88);
    _listLayout->setSpacing(10);
    scroll->setWidget(_list);
    _body->addWidget(scroll);
    layout->addWidget(_body, 1);

    _add = new VButton(QString(), [self] {
        if (self)
            self->showAddEditSheet();
    }, {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .icon = MaterialIcon::add}, this);
    _add->setObjectName(QStringLiteral("warehouseAdd"));

    if (_scope) {
        auto refresh = [self] {
            if (self)
                self->_refresh();
        };
        _scope->watch(this, allWarehousesStreamProvider,
                      std::function<void(const WarehousesSnapshot &)>([refresh](const auto &) { refresh(); }));
        _scope->watch(this, warehouseTotalsProvider,
                      std::function<void(const StreamSnapshot<WarehouseTotals> &)>([refresh](const auto &) { refresh(); }));
        _scope->watch(this, appLocalizationsProvider,
                      std::function<void(const std::shared_ptr<const AppLocalizations> &)>([self](const auto &) {
                          if (self) {
                              self->_retranslate();
                              self->_refresh();
                          }
                      }));
    }
    _retranslate();
    _refresh();
}

WarehousesScreen::~WarehousesScreen() = default;

QString WarehousesScreen::errorText() const
{
    return _body->currentWidget() == _error ? _error->text() : QString();
}

void WarehousesScreen::_retranslate()
{
    const ResponsiveContext ctx(this);
    _bar->setTitle(ctx.text(QStringLiteral("Warehouses"), QStringLiteral("المستودعات")));
    _transfers->setTooltip(ctx.text(QStringLiteral("Stock transfers"), QStringLiteral("التحويلات بين المستودعات")));
    const QString add = ctx.text(QStringLiteral("Add warehouse"), QStringLiteral("إضافة مستودع"));
    _add->setLabel(add);
    _add->adjustSize();
    _empty->titleText()->setText(ctx.text(QStringLiteral("No warehouses yet"), QStringLiteral("لا مستودعات بعد")));
    if (_empty->subtitleText())
        _empty->subtitleText()->setText(ctx.text(QStringLiteral("Create your first warehouse to track stock by location"),
                                                 QStringLiteral("أنشئ مستودعك الأول لتوزيع الكميات وتتبعها حسب الموقع")));
    if (_empty->actionButton())
        _empty->actionButton()->setLabel(add);
    _placeAddButton();
}

void WarehousesScreen::_refresh()
{
    if (!_scope)
        return;
    const WarehousesSnapshot warehouses = _scope->read(allWarehousesStreamProvider);
    const StreamSnapshot<WarehouseTotals> totals = _scope->read(warehouseTotalsProvider);

    while (QLayoutItem *item = _listLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    _cards.clear();

    if (!warehouses.data) {
        if (warehouses.error) {
            _error->setText(*warehouses.error);
            _body->setCurrentWidget(_error);
        } else {
            _body->setCurrentWidget(_shimmer);
        }
        return;
    }
    if (warehouses.data->empty()) {
        _body->setCurrentWidget(_empty);
        return;
    }
    QPointer<WarehousesScreen> self(this);
    const WarehouseCardActions actions{
        .onEdit = [self](const Warehouse &w) { if (self) self->showAddEditSheet(w); },
        .onSetDefault = [self](const Warehouse &w) { if (self) self->setDefault(w); },
        .onToggleActive = [self](const Warehouse &w) { if (self) self->toggleActive(w); },
        .onDelete = [self](const Warehouse &w) { if (self) self->deleteWarehouse(w); },
    };
    for (const Warehouse &w : *warehouses.data) {
        std::optional<double> total;
        if (totals.data) {
            auto it = totals.data->find(w.id);
            if (it != totals.data->end())
                total = it->second;
        }
        auto *card = new WarehouseCard(w, total, actions, _list);
        _cards << card;
        _listLayout->addWidget(card);
    }
    _listLayout->addStretch(1);
    _body->setCurrentIndex(3);
}

WarehouseFormSheet *WarehousesScreen::showAddEditSheet(std::optional<Warehouse> warehouse)
{
    if (!_scope)
        return nullptr;
    return WarehouseFormSheet::open(this, std::move(warehouse), _scope->read(warehouseRepositoryProvider));
}

QCoro::Task<void> WarehousesScreen::setDefault(Warehouse warehouse)
{
    const ResponsiveContext ctx(this);
    const QString title = ctx.text(QStringLiteral("Set as default"), QStringLiteral("تعيين كافتراضي"));
    auto running = _run(title,
                        ctx.text(QStringLiteral("This warehouse will become the default for all new operations."),
                                 QStringLiteral("سيصبح هذا المستودع هو الافتراضي لكل العمليات الجديدة.")),
                        title, false, SetDefault, std::move(warehouse),
                        ctx.text(QStringLiteral("Settings saved"), QStringLiteral("تم حفظ الإعدادات")));
    co_await running;
}

QCoro::Task<void> WarehousesScreen::toggleActive(Warehouse warehouse)
{
    const ResponsiveContext ctx(this);
    const QString saved = ctx.text(QStringLiteral("Warehouse saved"), QStringLiteral("تم حفظ المستودع"));
    if (warehouse.isActive) {
        const QString title = ctx.text(QStringLiteral("Deactivate warehouse"), QStringLiteral("تعطيل المستودع"));
        auto running = _run(title,
                            ctx.text(QStringLiteral("New documents will no longer use this warehouse. Existing data stays intact."),
                                     QStringLiteral("لن تستخدم المستندات الجديدة هذا المستودع. البيانات الحالية تبقى كما هي.")),
                            title, true, Deactivate, std::move(warehouse), saved);
        co_await running;
    } else {
        const QString title = ctx.text(QStringLiteral("Activate warehouse"), QStringLiteral("تفعيل المستودع"));
        auto running = _run(title, QString(), title, false, Activate, std::move(warehouse), saved);
        co_await running;
    }
}

QCoro::Task<void> WarehousesScreen::deleteWarehouse(Warehouse warehouse)
{
    const ResponsiveContext ctx(this);
    auto running = _run(ctx.text(QStringLiteral("Delete warehouse"), QStringLiteral("حذف المستودع")),
                        ctx.text(QStringLiteral("Delete this warehouse? A warehouse with stock or open transfers cannot be deleted."),
                                 QStringLiteral("هل تريد حذف هذا المستودع؟ لا يمكن حذف مستودع فيه كميات أو عليه تحويلات غير مكتملة.")),
                        ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف")), true, Delete, std::move(warehouse),
                        ctx.text(QStringLiteral("Warehouse deleted"), QStringLiteral("تم حذف المستودع")));
    co_await running;
}

QCoro::Task<void> WarehousesScreen::_run(QString heading, QString body, QString confirm, bool destructive, int step,
                                         Warehouse warehouse, QString success)
{
    QPointer<WarehousesScreen> self(this);
    auto asking = VConfirmDialog::show(this, body, heading,
                                       {.confirmLabel = confirm, .destructive = destructive,
                                        .icon = destructive ? std::optional(MaterialIcon::warning) : std::optional(MaterialIcon::warehouse)});
    const bool confirmed = co_await asking;
    if (!confirmed || !self || !self->_scope)
        co_return;
    QPointer<QWidget> where(self->window());
    std::shared_ptr<WarehouseRepository> repository = self->_scope->read(warehouseRepositoryProvider);
    std::optional<QString> refusal;
    std::exception_ptr failure;
    try {
        switch (step) {
        case SetDefault: {
            auto call = repository->setDefault(warehouse.id);
            co_await call;
            break;
        }
        case Deactivate:
        case Activate: {
            auto call = repository->updateWarehouse(warehouse.id, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                    std::nullopt, step == Activate);
            co_await call;
            break;
        }
        case Delete: {
            auto call = repository->deleteWarehouse(warehouse.id);
            co_await call;
            break;
        }
        }
    } catch (const WarehouseException &e) {
        refusal = e.message();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (refusal)
        stockToast(where, *refusal, VToastKind::danger);
    else if (failure)
        stockToast(where, stockErrorText(self, failure), VToastKind::danger);
    else
        stockToast(where, success, VToastKind::ok);
}

void WarehousesScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _placeAddButton();
}

void WarehousesScreen::_placeAddButton()
{
    _add->resize(_add->sizeHint());
    // At the end corner: bottom right, bottom left in Arabic.
    const int x = layoutDirection() == Qt::RightToLeft ? kFabMargin : width() - _add->width() - kFabMargin;
    _add->move(x, height() - _add->height() - kFabMargin);
    _add->raise();
}

} // namespace velmora
