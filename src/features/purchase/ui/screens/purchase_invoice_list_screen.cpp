#include "features/purchase/ui/screens/purchase_invoice_list_screen.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/theme/app_metrics.h"
#include "core/theme/purchase_invoice_colors.h"
#include "features/purchase/data/purchase_invoices_filter_query.h"
#include "features/purchase/data/purchase_order_repository.h"
#include "features/purchase/ui/widgets/purchase_invoice_card.h"
#include "features/purchase/ui/widgets/purchase_invoices_active_chips.h"
#include "features/purchase/ui/widgets/purchase_invoices_filter_sheet.h"
#include "features/purchase/ui/widgets/supplier_filter_widgets.h"
#include "shared/extensions/responsive_context.h"
#include "shared/filters/saved_filters_providers.h"
#include "shared/filters/ui/manage_saved_filters_sheet.h"
#include "shared/filters/ui/save_filter_sheet.h"
#include "shared/filters/ui/saved_filters_strip.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/list_view_mode_action.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_floating_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantMap>

#include <algorithm>

namespace velmora {

namespace {

const ScreenRegistration purchaseInvoiceListScreens{
    {"/purchase-invoices", [](const RouteMatch &) -> QWidget * { return new PurchaseInvoiceListScreen; }},
};

constexpr int kSavedToastMs = 2000;
constexpr int kToastMs = 2600;

const QString kComponent = QStringLiteral("PurchaseInvoiceListScreen");

// A row of a sheet that runs `onTap` when tapped.
class TapRow : public QWidget {
public:
    TapRow(std::function<void()> onTap, QWidget *parent) : QWidget(parent), _onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QWidget::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

QWidget *optionRow(MaterialIcon icon, const QString &title, const QString &subtitle, std::function<void()> onTap, QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    auto *row = new TapRow(std::move(onTap), parent);
    row->setObjectName(QStringLiteral("createOption"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(16, 10, 16, 10);
    line->setSpacing(12);
    line->addWidget(new MaterialIconView(icon, 24, ctx.theme()->kit.primary, row));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new VText(title, ctx.theme()->textTheme.bodyLarge.withWeight(600).withColor(ctx.theme()->kit.text), row));
    texts->addWidget(new VText(subtitle, ctx.theme()->textTheme.bodySmall.withColor(ctx.theme()->kit.muted), row));
    line->addLayout(texts, 1);
    return row;
}

// The creation choice: 0 for a direct invoice, 1 for one from an order.
class CreateOptionsSheet : public QWidget {
public:
    explicit CreateOptionsSheet(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("purchaseInvoiceCreateOptions"));
        const ResponsiveContext ctx(parent);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 16);
        column->setSpacing(0);
        QPointer<CreateOptionsSheet> self(this);
        column->addWidget(optionRow(MaterialIcon::add, ctx.text(QStringLiteral("Create Invoice"), QStringLiteral("إنشاء فاتورة")),
                                    QStringLiteral("فاتورة مباشرة (بدون أمر شراء)"),
                                    [self] {
                                        if (self)
                                            VModalLayer::of(self)->finish(0);
                                    },
                                    this));
        column->addWidget(optionRow(MaterialIcon::shoppingCart, ctx.text(QStringLiteral("Purchase Orders"), QStringLiteral("أوامر الشراء")),
                                    QStringLiteral("إنشاء فاتورة من أمر شراء موجود"),
                                    [self] {
                                        if (self)
                                            VModalLayer::of(self)->finish(1);
                                    },
                                    this));
    }
};

} // namespace

std::vector<PurchaseOrder> purchaseInvoicePickableOrders(std::vector<PurchaseOrder> orders)
{
    std::erase_if(orders, [](const PurchaseOrder &o) { return o.status == u"cancelled" || o.status == u"received"; });
    const auto rank = [](const PurchaseOrder &o) { return o.status == u"approved" ? 0 : o.status == u"draft" ? 1 : 2; };
    std::stable_sort(orders.begin(), orders.end(), [&](const PurchaseOrder &a, const PurchaseOrder &b) { return rank(a) < rank(b); });
    return orders;
}

QString purchaseInvoicePresetName(const PurchaseInvoicesFilterState &filter, bool arabic)
{
    QStringList parts;
    if (filter.status)
        parts << *filter.status;
    if (filter.dateRange.isActive())
        parts << (arabic ? QStringLiteral("فترة") : QStringLiteral("period"));
    if (!filter.supplierIds.isEmpty() || !filter.supplierName.query.trimmed().isEmpty())
        parts << (arabic ? QStringLiteral("مورّد") : QStringLiteral("supplier"));
    if (!filter.productIds.isEmpty() || !filter.productName.query.trimmed().isEmpty())
        parts << (arabic ? QStringLiteral("مادة") : QStringLiteral("product"));
    if (filter.amountRange.isActive())
        parts << (arabic ? QStringLiteral("مبلغ") : QStringLiteral("amount"));
    if (!filter.invoiceNumber.query.trimmed().isEmpty())
        parts << (arabic ? QStringLiteral("رقم") : QStringLiteral("number"));
    return parts.join(QStringLiteral(" · "));
}

// ---- the order pick sheet ----

PurchaseOrderPickSheet::PurchaseOrderPickSheet(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("purchaseOrderPickSheet"));
    const ResponsiveContext ctx(parent);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *title = new VText(ctx.text(QStringLiteral("Purchase Orders"), QStringLiteral("أوامر الشراء")),
                            ctx.theme()->textTheme.titleMedium.withWeight(700).withColor(ctx.theme()->kit.text), this);
    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(16, 4, 16, 12);
    titleRow->addWidget(title);
    column->addLayout(titleRow);
    auto *divider = invoiceDivider(this);
    column->addWidget(divider);
    _body = new QStackedWidget(this);
    _empty = new VText(ctx.text(QStringLiteral("No data available"), QStringLiteral("لا توجد بيانات")),
                       ctx.theme()->textTheme.bodyMedium.withColor(ctx.theme()->kit.muted), _body);
    static_cast<VText *>(_empty)->setAlignment(Qt::AlignCenter);
    _body->addWidget(_empty);
    auto *scroll = new QScrollArea(_body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    _list = new QWidget(scroll);
    new QVBoxLayout(_list);
    scroll->setWidget(_list);
    _body->addWidget(scroll);
    _body->setCurrentWidget(_empty);
    column->addWidget(_body, 1);

    ProviderScope *scope = ProviderScope::of(parent);
    std::shared_ptr<PurchaseOrderRepository> orders = scope ? scope->read(purchaseOrderRepositoryProvider) : nullptr;
    if (!orders)
        return;
    QPointer<PurchaseOrderPickSheet> self(this);
    _subscription = orders->watchAll(
        std::nullopt, std::nullopt,
        [self](std::vector<PurchaseOrder> rows) {
            if (self)
                self->_show(purchaseInvoicePickableOrders(std::move(rows)));
        },
        [](std::exception_ptr error) { debugLog(kComponent, exceptionText(error)); });
}

bool PurchaseOrderPickSheet::showsEmpty() const
{
    return _body->currentWidget() == _empty;
}

void PurchaseOrderPickSheet::pick(const PurchaseOrder &order)
{
    if (VModalLayer *layer = VModalLayer::of(this))
        layer->finish(QStringList{order.id, order.status});
}

void PurchaseOrderPickSheet::_show(std::vector<PurchaseOrder> rows)
{
    _orders = std::move(rows);
    auto *layout = static_cast<QVBoxLayout *>(_list->layout());
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    if (_orders.empty()) {
        _body->setCurrentWidget(_empty);
        return;
    }
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    QPointer<PurchaseOrderPickSheet> self(this);
    for (const PurchaseOrder &order : _orders) {
        const bool approved = order.status == u"approved";
        auto *row = new TapRow([self, order] {
            if (self)
                self->pick(order);
        }, _list);
        row->setObjectName(QStringLiteral("pickOrder"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(16, 8, 16, 8);
        line->setSpacing(12);
        line->addWidget(new MaterialIconView(MaterialIcon::receipt, 22, approved ? PurchaseInvoiceColors::approved : theme->kit.muted, row));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *head = new QHBoxLayout;
        head->setSpacing(6);
        head->addWidget(new VText(order.poNumber, theme->textTheme.bodyLarge.withWeight(600).withColor(theme->kit.text), row));
        head->addWidget(invoiceTonePill(order.status, approved ? PurchaseInvoiceColors::approved : PurchaseInvoiceColors::draft, false, row));
        head->addStretch(1);
        texts->addLayout(head);
        texts->addWidget(new InvoiceSupplierNameLabel(order.supplierId.isEmpty() ? std::nullopt : std::optional<QString>(order.supplierId),
                                                      row, QStringLiteral("—")));
        line->addLayout(texts, 1);
        auto *amount = new VText(plainAmount(order.totalAmount), theme->textTheme.bodyLarge.withWeight(700).withColor(theme->kit.text), row);
        amount->setLayoutDirection(Qt::LeftToRight);
        line->addWidget(amount);
        layout->addWidget(row);
    }
    layout->addStretch(1);
    _body->setCurrentIndex(1);
}

// ---- the screen ----

PurchaseInvoiceListScreen::PurchaseInvoiceListScreen(QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(this))
{
    setObjectName(QStringLiteral("purchaseInvoiceList"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _bar = new PageAppBar(QString(), this);
    _viewMode = new ListViewModeAction(screenKey, {ListViewMode::list, ListViewMode::grid2, ListViewMode::grid3, ListViewMode::compact}, _bar);
    QPointer<PurchaseInvoiceListScreen> self(this);
    _filterAction = new FilterAppBarAction([self] {
        if (self)
            self->_openFilterSheet();
    }, _bar);
    _bar->addTrailing(appBarActionRow({_viewMode, _filterAction}, _bar));
    layout->addWidget(_bar);

    _strip = new SavedFiltersStrip(
        screenKey, _filter.toJson(), !_filter.isEmpty(),
        [self](SavedFilter preset) {
            if (self)
                self->_applyPreset(std::move(preset));
        },
        [self] {
            if (self)
                self->_openSaveSheet();
        },
        [self] {
            if (self)
                showManageSavedFiltersSheet(self, screenKey);
        },
        this);
    layout->addWidget(_strip);
    _chips = new PurchaseInvoicesActiveChips(_filter, [self](PurchaseInvoicesFilterState next) {
        if (self)
            self->_applyFilter(std::move(next));
    }, this);
    layout->addWidget(_chips);

    _body = new QStackedWidget(this);
    _loading = new QWidget(_body);
    {
        auto *centre = new QVBoxLayout(_loading);
        centre->addStretch(1);
        centre->addWidget(new BusyRing(32, _loading), 0, Qt::AlignHCenter);
        centre->addStretch(1);
    }
    _body->addWidget(_loading);
    _empty = new VEmptyState(QString(), {.icon = MaterialIcon::receiptLong, .subtitle = QStringLiteral(" "), .actionLabel = QStringLiteral(" "), .onAction = [self] {
                                             if (!self)
                                                 return;
                                             if (self->_filter.isEmpty())
                                                 self->_showCreateOptions();
                                             else
                                                 self->_applyFilter(PurchaseInvoicesFilterState{});
                                         }},
                             _body);
    _empty->setObjectName(QStringLiteral("purchaseInvoicesEmpty"));
    _body->addWidget(_empty);
    auto *grid = new AdaptiveItemGrid<PurchaseInvoice>(
        screenKey, {},
        [self](const PurchaseInvoice &invoice, QWidget *parent) -> QWidget * {
            return self ? self->_buildItem(invoice, parent) : nullptr;
        },
        QMarginsF(16, 4, 16, VFloatingButton::clearance + 8), std::nullopt, _body);
    _grid = grid;
    _grid->setObjectName(QStringLiteral("purchaseInvoiceGrid"));
    _body->addWidget(_grid);
    layout->addWidget(_body, 1);

    _create = new VButton(QString(), [self] {
        if (self)
            self->_showCreateOptions();
    }, {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .icon = MaterialIcon::add}, this);
    _create->setObjectName(QStringLiteral("createPurchaseInvoice"));

    if (_scope) {
        _scope->watch(this, appLocalizationsProvider,
                      std::function<void(const std::shared_ptr<const AppLocalizations> &)>([self](const auto &) {
                          if (self)
                              self->_retranslate();
                      }));
    }
    _retranslate();
    _applyFilter(_filter);
}

PurchaseInvoiceListScreen::~PurchaseInvoiceListScreen() = default;

void PurchaseInvoiceListScreen::_retranslate()
{
    const ResponsiveContext ctx(this);
    _bar->setTitle(ctx.text(QStringLiteral("Purchase Invoices"), QStringLiteral("فواتير المشتريات")));
    _create->setLabel(ctx.text(QStringLiteral("Create Invoice"), QStringLiteral("إنشاء فاتورة")));
    if (_filter.isEmpty()) {
        _empty->titleText()->setText(ctx.text(QStringLiteral("No data available"), QStringLiteral("لا توجد بيانات")));
        _empty->subtitleText()->setText(ctx.text(QStringLiteral("Convert an approved PO into stock and accounting entries"),
                                                 QStringLiteral("تحويل أمر شراء معتمد إلى مخزون وقيود محاسبية")));
        _empty->actionButton()->setLabel(ctx.text(QStringLiteral("Create Invoice"), QStringLiteral("إنشاء فاتورة")));
        _empty->actionButton()->setIcon(MaterialIcon::add);
        _empty->actionButton()->setVariant(VButtonVariant::primary);
    } else {
        _empty->titleText()->setText(ctx.text(QStringLiteral("No matching results"), QStringLiteral("لا نتائج مطابقة")));
        _empty->subtitleText()->setText(ctx.text(QStringLiteral("Try adjusting your filters or clear them to see all invoices"),
                                                 QStringLiteral("جرّب تعديل الفلاتر أو امسحها للعودة لكل الفواتير")));
        _empty->actionButton()->setLabel(ctx.text(QStringLiteral("Clear filters"), QStringLiteral("مسح الفلاتر")));
        _empty->actionButton()->setIcon(MaterialIcon::close);
        _empty->actionButton()->setVariant(VButtonVariant::outlined);
    }
    _empty->subtitleText()->show();
    _chips->setFilter(_filter);
    if (_received)
        static_cast<AdaptiveItemGrid<PurchaseInvoice> *>(_grid)->setItems(_invoices);
    _placeCreateButton();
}

void PurchaseInvoiceListScreen::_applyFilter(PurchaseInvoicesFilterState filter)
{
    _filter = std::move(filter);
    _strip->setCurrentJson(_filter.toJson());
    _strip->setCanSave(!_filter.isEmpty());
    _chips->setFilter(_filter);
    _filterAction->setActiveCount(_filter.isEmpty() ? 0 : std::max(1, _filter.activeCount()));
    _retranslate();
    _watch();
}

void PurchaseInvoiceListScreen::_watch()
{
    _subscription.close();
    const int generation = ++_generation;
    // The previous list stays until the new query answers.
    if (!_received)
        _body->setCurrentWidget(_loading);
    std::shared_ptr<AppDatabase> db = _scope ? _scope->read(appDatabaseProvider) : nullptr;
    if (!db) {
        _show({});
        return;
    }
    QPointer<PurchaseInvoiceListScreen> self(this);
    try {
        _subscription = PurchaseInvoicesFilterQuery::watchMatching(
            db, _filter,
            [self, generation](std::vector<PurchaseInvoice> rows) {
                if (self && self->_generation == generation)
                    self->_show(std::move(rows));
            },
            [self, generation](std::exception_ptr error) {
                // A failing query reads as an empty list.
                debugLog(kComponent, exceptionText(error));
                if (self && self->_generation == generation)
                    self->_show({});
            });
    } catch (...) {
        debugLog(kComponent, exceptionText(std::current_exception()));
        _show({});
    }
}

void PurchaseInvoiceListScreen::_show(std::vector<PurchaseInvoice> rows)
{
    _received = true;
    _invoices = std::move(rows);
    static_cast<AdaptiveItemGrid<PurchaseInvoice> *>(_grid)->setItems(_invoices);
    _body->setCurrentWidget(_invoices.empty() ? static_cast<QWidget *>(_empty) : _grid);
}

QWidget *PurchaseInvoiceListScreen::_buildItem(const PurchaseInvoice &invoice, QWidget *parent)
{
    QPointer<PurchaseInvoiceListScreen> self(this);
    auto *card = new PurchaseInvoiceCard(invoice, [self](const PurchaseInvoice &i) {
        if (self)
            self->_openInvoice(i);
    }, parent);
    if (_grid->mode() != ListViewMode::list)
        return card;
    return new InvoiceSwipeSurface(QStringLiteral("pi_") + invoice.id, card, [self, invoice] {
        if (self)
            self->_confirmPurchaseReturn(invoice);
    }, parent);
}

void PurchaseInvoiceListScreen::_openInvoice(const PurchaseInvoice &invoice)
{
    if (auto router = AppRouter::of(this))
        router->pushNamed(QStringLiteral("purchase-invoice-detail"), {{QStringLiteral("id"), invoice.id}});
}

QCoro::Task<bool> PurchaseInvoiceListScreen::_confirmPurchaseReturn(PurchaseInvoice invoice)
{
    QPointer<PurchaseInvoiceListScreen> self(this);
    const ResponsiveContext ctx(this);
    if (invoice.returnStatus == u"full") {
        VToast::removeAll(this);
        VToast::show(this, QStringLiteral("تم ارتجاع هذه الفاتورة بالكامل — لا يمكن إنشاء مرتجع جديد"),
                     {.durationMs = kToastMs, .kind = VToastKind::danger});
        co_return false;
    }
    auto asking = VConfirmDialog::show(this, QStringLiteral("تحويل الفاتورة #") + invoice.invoiceNumber + QStringLiteral(" إلى مرتجع مشتريات؟"),
                                       ctx.text(QStringLiteral("Purchase Returns"), QStringLiteral("مرتجعات المشتريات")),
                                       {.cancelLabel = ctx.text(QStringLiteral("Cancel"), QStringLiteral("إلغاء")),
                                        .confirmLabel = ctx.text(QStringLiteral("Confirm"), QStringLiteral("تأكيد")),
                                        .icon = MaterialIcon::arrowBack});
    const bool confirmed = co_await asking;
    if (!self || !confirmed)
        co_return false;
    if (auto router = AppRouter::of(self)) {
        QVariantMap extra;
        extra.insert(QStringLiteral("purchase_invoice_id"), invoice.id);
        router->pushNamed(QStringLiteral("purchase-return-create"), {}, {}, extra);
    }
    co_return false;
}

QCoro::Task<void> PurchaseInvoiceListScreen::_showCreateOptions()
{
    QPointer<PurchaseInvoiceListScreen> self(this);
    auto asking = VBottomSheet::show<int>(this, new CreateOptionsSheet(this), {.dragHandle = true});
    const std::optional<int> choice = co_await asking;
    if (!self || !choice)
        co_return;
    if (*choice == 0) {
        if (auto router = AppRouter::of(self))
            router->push(QStringLiteral("/purchase-invoices/new"));
        co_return;
    }
    auto picking = self->_showSelectPO();
    co_await picking;
}

QCoro::Task<void> PurchaseInvoiceListScreen::_showSelectPO()
{
    QPointer<PurchaseInvoiceListScreen> self(this);
    std::shared_ptr<AppRouter> router = AppRouter::of(this);
    auto asking = VBottomSheet::show<QStringList>(this, new PurchaseOrderPickSheet(this), {.heightFactor = 0.6, .dragHandle = true});
    const std::optional<QStringList> picked = co_await asking;
    if (!self || !picked || picked->size() != 2 || !router)
        co_return;
    const bool approved = picked->at(1) == u"approved";
    router->pushNamed(approved ? QStringLiteral("purchase-invoice") : QStringLiteral("purchase-order-detail"),
                      {{QStringLiteral("id"), picked->at(0)}});
}

void PurchaseInvoiceListScreen::_applyPreset(SavedFilter preset)
{
    _applyFilter(PurchaseInvoicesFilterState::fromJson(preset.filterJson));
    if (!_scope)
        return;
    auto controller = _scope->read(savedFiltersControllerProvider);
    [](std::shared_ptr<SavedFiltersController> c, QString id) -> QCoro::Task<void> {
        try {
            auto touching = c->touchLastUsed(id);
            co_await touching;
        } catch (...) {
            debugLog(kComponent, exceptionText(std::current_exception()));
        }
    }(controller, preset.id);
}

QCoro::Task<void> PurchaseInvoiceListScreen::_openSaveSheet()
{
    QPointer<PurchaseInvoiceListScreen> self(this);
    const bool arabic = !ResponsiveContext(this).l10n()->isEnglish();
    auto asking = showSaveFilterSheet(this, std::nullopt, purchaseInvoicePresetName(_filter, arabic));
    const std::optional<SaveFilterResult> chosen = co_await asking;
    if (!self || !chosen || !self->_scope)
        co_return;
    auto controller = self->_scope->read(savedFiltersControllerProvider);
    try {
        auto creating = controller->create(screenKey, chosen->name, self->_filter.toJson(), chosen->icon, chosen->color);
        co_await creating;
    } catch (...) {
        debugLog(kComponent, exceptionText(std::current_exception()));
        co_return;
    }
    if (!self)
        co_return;
    VToast::removeAll(self);
    VToast::show(self, ResponsiveContext(self).text(QStringLiteral("Filter saved"), QStringLiteral("تم حفظ الفلتر")),
                 {.durationMs = kSavedToastMs, .kind = VToastKind::ok});
}

QCoro::Task<void> PurchaseInvoiceListScreen::_openFilterSheet()
{
    QPointer<PurchaseInvoiceListScreen> self(this);
    auto asking = showPurchaseInvoicesFilterPage(this, _filter);
    const std::optional<PurchaseInvoicesFilterState> chosen = co_await asking;
    if (self && chosen)
        self->_applyFilter(*chosen);
}

bool PurchaseInvoiceListScreen::showsLoading() const
{
    return _body->currentWidget() == _loading;
}

bool PurchaseInvoiceListScreen::showsEmptyState() const
{
    return _body->currentWidget() == _empty;
}

QList<PurchaseInvoiceCard *> PurchaseInvoiceListScreen::cards() const
{
    QList<PurchaseInvoiceCard *> out;
    for (int index : _grid->builtIndexes()) {
        QWidget *w = _grid->itemWidget(index);
        if (auto *card = qobject_cast<PurchaseInvoiceCard *>(w))
            out << card;
        else if (auto *surface = qobject_cast<InvoiceSwipeSurface *>(w))
            out << surface->card();
    }
    return out;
}

QList<InvoiceSwipeSurface *> PurchaseInvoiceListScreen::swipeSurfaces() const
{
    QList<InvoiceSwipeSurface *> out;
    for (int index : _grid->builtIndexes())
        if (auto *surface = qobject_cast<InvoiceSwipeSurface *>(_grid->itemWidget(index)))
            out << surface;
    return out;
}

void PurchaseInvoiceListScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _placeCreateButton();
}

void PurchaseInvoiceListScreen::_placeCreateButton()
{
    _create->resize(_create->sizeHint());
    const int x = layoutDirection() == Qt::RightToLeft ? VFloatingButton::margin : width() - _create->width() - VFloatingButton::margin;
    _create->move(x, height() - _create->height() - VFloatingButton::margin);
    _create->raise();
}

} // namespace velmora
