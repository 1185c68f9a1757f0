#include "features/purchase/ui/screens/supplier_payment_list_screen.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "features/purchase/data/supplier_payment_repository.h"
#include "features/purchase/ui/widgets/pending_payment_sheet.h"
#include "features/purchase/ui/widgets/supplier_filter_widgets.h"
#include "features/purchase/ui/widgets/supplier_payment_card.h"
#include "features/purchase/ui/widgets/supplier_payments_active_chips.h"
#include "features/purchase/ui/widgets/supplier_payments_filter_page.h"
#include "shared/extensions/responsive_context.h"
#include "shared/filters/saved_filters_providers.h"
#include "shared/filters/ui/manage_saved_filters_sheet.h"
#include "shared/filters/ui/save_filter_sheet.h"
#include "shared/filters/ui/saved_filters_strip.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/list_view_mode_action.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_floating_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QPointer>
#include <QResizeEvent>
#include <QSet>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora {

namespace {

const ScreenRegistration supplierPaymentListScreens{
    {"/supplier-payments", [](const RouteMatch &) -> QWidget * { return new SupplierPaymentListScreen; }},
};

constexpr int kToastMs = 2600;
constexpr int kSavedToastMs = 2000;

} // namespace

SupplierPaymentListScreen::SupplierPaymentListScreen(QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(this))
{
    setObjectName(QStringLiteral("supplierPaymentList"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _bar = new PageAppBar(QString(), this);
    _viewMode = new ListViewModeAction(screenKey, ListViewModeAction::defaultModes(), _bar);
    QPointer<SupplierPaymentListScreen> self(this);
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
    _chips = new SupplierPaymentsActiveChips(_filter, [self](SupplierPaymentsFilterState next) {
        if (self)
            self->_applyFilter(std::move(next));
    }, this);
    layout->addWidget(_chips);

    _body = new QStackedWidget(this);
    _shimmer = new VLoadingShimmer({.type = VShimmerType::list, .count = 6}, _body);
    _body->addWidget(_shimmer);
    _error = new QWidget(_body);
    {
        auto *column = new QVBoxLayout(_error);
        column->addStretch(1);
        auto *icon = new MaterialIconView(MaterialIcon::errorOutline, 48, kit::colors(this).danger, _error);
        column->addWidget(icon, 0, Qt::AlignHCenter);
        _errorTitle = new VText(QString(), ResponsiveContext(this).theme()->textTheme.titleMedium.withWeight(700), _error);
        _errorTitle->setAlignment(Qt::AlignHCenter);
        column->addWidget(_errorTitle);
        _errorText = new VText(QString(), ResponsiveContext(this).theme()->textTheme.bodyMedium.withColor(kit::colors(this).muted), _error);
        _errorText->setObjectName(QStringLiteral("paymentListError"));
        _errorText->setAlignment(Qt::AlignHCenter);
        column->addWidget(_errorText);
        column->addStretch(1);
    }
    _body->addWidget(_error);
    _empty = new VEmptyState(QString(), {.icon = MaterialIcon::payments, .tone = VEmptyTone::neutral}, _body);
    _empty->setObjectName(QStringLiteral("paymentsEmpty"));
    _body->addWidget(_empty);
    auto *grid = new AdaptiveItemGrid<SupplierPayment>(
        screenKey, {},
        [self](const SupplierPayment &payment, QWidget *parent) -> QWidget * {
            return self ? self->_buildItem(payment, parent) : nullptr;
        },
        // Room under the last card, so the button never covers it.
        QMarginsF(16, 4, 16, VFloatingButton::clearance + 8), std::nullopt, _body);
    _grid = grid;
    _grid->setObjectName(QStringLiteral("paymentGrid"));
    _body->addWidget(_grid);
    layout->addWidget(_body, 1);

    _new = new VButton(QString(), [self] {
        if (!self)
            return;
        if (auto router = AppRouter::of(self))
            router->pushNamed(QStringLiteral("supplier-payment"));
    }, {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .icon = MaterialIcon::payments}, this);
    _new->setObjectName(QStringLiteral("newSupplierPayment"));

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

SupplierPaymentListScreen::~SupplierPaymentListScreen() = default;

void SupplierPaymentListScreen::_retranslate()
{
    const ResponsiveContext ctx(this);
    _bar->setTitle(ctx.text(QStringLiteral("Supplier Payments"), QStringLiteral("دفعات الموردين")));
    _new->setLabel(ctx.text(QStringLiteral("New Payment"), QStringLiteral("دفعة جديدة")));
    _errorTitle->setText(ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ")));
    _empty->titleText()->setText(_filter.isEmpty() ? ctx.text(QStringLiteral("No payments found"), QStringLiteral("لا توجد دفعات"))
                                                   : ctx.text(QStringLiteral("No matching results"), QStringLiteral("لا نتائج مطابقة")));
    _chips->setFilter(_filter);
    _rebuildItems();
    _placeNewButton();
}

void SupplierPaymentListScreen::_applyFilter(SupplierPaymentsFilterState filter)
{
    _filter = std::move(filter);
    const QString json = _filter.toJson();
    _strip->setCurrentJson(json);
    _strip->setCanSave(!_filter.isEmpty());
    _chips->setFilter(_filter);
    _filterAction->setActiveCount(_filter.activeCount());
    _retranslate();
    _watch();
}

void SupplierPaymentListScreen::_watch()
{
    _subscription.close();
    const int generation = ++_generation;
    _body->setCurrentWidget(_shimmer);
    std::shared_ptr<AppDatabase> db = _scope ? _scope->read(appDatabaseProvider) : nullptr;
    if (!db) {
        _showError(QStringLiteral("The database is closed"));
        return;
    }
    QPointer<SupplierPaymentListScreen> self(this);
    try {
        _subscription = SupplierPaymentsFilterQuery::watchMatching(
            db, _filter,
            [self, generation](std::vector<SupplierPayment> rows) {
                if (self && self->_generation == generation)
                    self->_show(std::move(rows));
            },
            [self, generation](std::exception_ptr error) {
                const QString text = exceptionText(error);
                debugLog(QStringLiteral("SupplierPaymentListScreen"), text);
                if (self && self->_generation == generation)
                    self->_showError(text);
            });
    } catch (...) {
        _showError(exceptionText(std::current_exception()));
    }
}

void SupplierPaymentListScreen::_showError(const QString &message)
{
    _errorText->setText(message);
    _body->setCurrentWidget(_error);
}

void SupplierPaymentListScreen::_show(std::vector<SupplierPayment> rows)
{
    _payments = std::move(rows);
    if (_payments.empty()) {
        _body->setCurrentWidget(_empty);
        return;
    }
    // Cards are built with the names known so far; they are built again once this list's are read.
    _rebuildItems();
    _body->setCurrentWidget(_grid);
    _resolveMaps(_generation);
}

QCoro::Task<void> SupplierPaymentListScreen::_resolveMaps(int generation)
{
    QPointer<SupplierPaymentListScreen> self(this);
    QStringList suppliers;
    QStringList invoices;
    QSet<QString> seenSuppliers, seenInvoices;
    for (const SupplierPayment &p : _payments) {
        if (!seenSuppliers.contains(p.supplierId)) {
            seenSuppliers.insert(p.supplierId);
            suppliers << p.supplierId;
        }
        if (p.purchaseInvoiceId && !p.purchaseInvoiceId->isEmpty() && !seenInvoices.contains(*p.purchaseInvoiceId)) {
            seenInvoices.insert(*p.purchaseInvoiceId);
            invoices << *p.purchaseInvoiceId;
        }
    }
    std::shared_ptr<AppDatabase> db = _scope ? _scope->read(appDatabaseProvider) : nullptr;
    if (!db)
        co_return;
    SupplierPaymentNames names;
    try {
        auto reading = resolveSupplierPaymentNames(db, suppliers, invoices);
        names = co_await reading;
    } catch (...) {
        // The cards keep what they show until the next list.
        debugLog(QStringLiteral("SupplierPaymentListScreen"), exceptionText(std::current_exception()));
        co_return;
    }
    if (!self || self->_generation != generation)
        co_return;
    self->_names = std::move(names);
    self->_rebuildItems();
}

void SupplierPaymentListScreen::_rebuildItems()
{
    static_cast<AdaptiveItemGrid<SupplierPayment> *>(_grid)->setItems(_payments);
}

QWidget *SupplierPaymentListScreen::_buildItem(const SupplierPayment &payment, QWidget *parent)
{
    QPointer<SupplierPaymentListScreen> self(this);
    const auto supplier = _names.suppliers.constFind(payment.supplierId);
    std::optional<QString> invoiceNumber;
    if (payment.purchaseInvoiceId) {
        const auto invoice = _names.invoices.constFind(*payment.purchaseInvoiceId);
        if (invoice != _names.invoices.cend())
            invoiceNumber = *invoice;
    }
    auto *card = new SupplierPaymentCard(
        payment, supplier != _names.suppliers.cend() ? std::optional<QString>(*supplier) : std::nullopt, invoiceNumber,
        [self](const SupplierPayment &p) {
            if (self)
                self->_openPayment(p);
        },
        [self](const SupplierPayment &p) {
            if (self)
                self->_onDeletePayment(p);
        },
        parent);
    if (_grid->mode() != ListViewMode::list)
        return card;
    return new SwipeToDeleteSurface(QStringLiteral("sp_") + payment.id, card, [self, payment]() -> QCoro::Task<bool> {
        if (!self)
            return []() -> QCoro::Task<bool> { co_return false; }();
        return self->_confirmDelete(payment);
    }, parent);
}

void SupplierPaymentListScreen::_openPayment(const SupplierPayment &payment)
{
    if (payment.synced && payment.voucherId && !payment.voucherId->isEmpty()) {
        _openVoucher(*payment.voucherId);
        return;
    }
    showPendingPaymentSheet(this, payment);
}

QCoro::Task<void> SupplierPaymentListScreen::_openVoucher(QString link)
{
    QPointer<SupplierPaymentListScreen> self(this);
    std::shared_ptr<SupplierPaymentRepository> payments = _scope ? _scope->read(supplierPaymentRepositoryProvider) : nullptr;
    std::optional<QString> local;
    if (payments) {
        try {
            auto resolving = payments->localVoucherId(link);
            local = co_await resolving;
        } catch (...) {
            local.reset();
        }
    }
    if (!self)
        co_return;
    // A link the device cannot resolve yet opens the voucher screen's own "not found" state.
    if (auto router = AppRouter::of(self))
        router->pushNamed(QStringLiteral("voucher-detail"), {{QStringLiteral("id"), local.value_or(link)}});
}

void SupplierPaymentListScreen::_onDeletePayment(SupplierPayment payment)
{
    _confirmDelete(std::move(payment));
}

QCoro::Task<bool> SupplierPaymentListScreen::_confirmDelete(SupplierPayment payment)
{
    QPointer<SupplierPaymentListScreen> self(this);
    const ResponsiveContext ctx(this);
    // The server may hold a payment whose row is not marked synced yet; such a one is reversed there
    // too (the store reads the row again before it deletes anything).
    const bool held = payment.synced || (payment.serverId && !payment.serverId->isEmpty());
    const QString heading = held ? ctx.text(QStringLiteral("Reverse payment voucher"), QStringLiteral("عكس سند الصرف"))
                                 : ctx.text(QStringLiteral("Delete unsynced payment"), QStringLiteral("حذف الدفعة غير المُرسَلة"));
    const QString body =
        held ? ctx.text(QStringLiteral("A reversing voucher (Dr Cash / Cr AP) will be posted and the linked invoice balance updated. "
                                       "Manual JV required to undo."),
                        QStringLiteral("سيُنشَأ قيد معاكس (دائن ذمم موردين / مدين صندوق) ويُحدَّث رصيد الفاتورة المرتبطة تلقائياً. "
                                       "لا يمكن التراجع إلا بإنشاء قيد يدوي."))
             : ctx.text(QStringLiteral("The local row will be removed and the push dropped from the queue."),
                        QStringLiteral("سيُحذف السجل محليّاً ولن يُرسَل للسيرفر."));
    auto asking = VConfirmDialog::show(this, body, heading,
                                       {.cancelLabel = ctx.text(QStringLiteral("Cancel"), QStringLiteral("إلغاء")),
                                        .confirmLabel = ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف")),
                                        .destructive = true,
                                        .dsIcon = VIconData::trash});
    const bool confirmed = co_await asking;
    if (!self || !confirmed)
        co_return false;
    std::shared_ptr<SupplierPaymentRepository> payments = self->_scope ? self->_scope->read(supplierPaymentRepositoryProvider) : nullptr;
    if (!payments)
        co_return false;
    std::optional<QString> failure;
    try {
        if (held) {
            auto reversing = payments->reversePayment(payment.id);
            co_await reversing;
        } else {
            auto removing = payments->removePending(payment.id);
            co_await removing;
        }
    } catch (const SupplierPaymentException &e) {
        failure = e.message();
    } catch (...) {
        failure = QString(ResponsiveContext(self).text(QStringLiteral("Delete failed"), QStringLiteral("فشل الحذف")) + QStringLiteral(": ")
                          + exceptionText(std::current_exception()));
    }
    if (!self)
        co_return !failure;
    if (failure) {
        self->_toast(*failure, false);
        co_return false;
    }
    self->_toast(ResponsiveContext(self).text(QStringLiteral("Deleted"), QStringLiteral("تم الحذف")), true);
    co_return true;
}

void SupplierPaymentListScreen::_applyPreset(SavedFilter preset)
{
    _applyFilter(SupplierPaymentsFilterState::fromJson(preset.filterJson));
    if (!_scope)
        return;
    auto controller = _scope->read(savedFiltersControllerProvider);
    [](std::shared_ptr<SavedFiltersController> c, QString id) -> QCoro::Task<void> {
        try {
            auto touching = c->touchLastUsed(id);
            co_await touching;
        } catch (...) {
            debugLog(QStringLiteral("SupplierPaymentListScreen"), exceptionText(std::current_exception()));
        }
    }(controller, preset.id);
}

QCoro::Task<void> SupplierPaymentListScreen::_openSaveSheet()
{
    QPointer<SupplierPaymentListScreen> self(this);
    auto asking = showSaveFilterSheet(this);
    const std::optional<SaveFilterResult> chosen = co_await asking;
    if (!self || !chosen || !self->_scope)
        co_return;
    auto controller = self->_scope->read(savedFiltersControllerProvider);
    try {
        auto creating = controller->create(screenKey, chosen->name, self->_filter.toJson(), chosen->icon, chosen->color);
        co_await creating;
    } catch (...) {
        debugLog(QStringLiteral("SupplierPaymentListScreen"), exceptionText(std::current_exception()));
        co_return;
    }
    if (!self)
        co_return;
    self->_toast(ResponsiveContext(self).text(QStringLiteral("Filter saved"), QStringLiteral("تم حفظ الفلتر")), true, kSavedToastMs);
}

QCoro::Task<void> SupplierPaymentListScreen::_openFilterSheet()
{
    QPointer<SupplierPaymentListScreen> self(this);
    auto asking = showSupplierPaymentsFilterPage(this, _filter);
    const std::optional<SupplierPaymentsFilterState> chosen = co_await asking;
    if (self && chosen)
        self->_applyFilter(*chosen);
}

void SupplierPaymentListScreen::_toast(const QString &message, bool ok, int durationMs)
{
    VToast::removeAll(this);
    VToast::show(this, message, {.durationMs = durationMs > 0 ? durationMs : kToastMs, .kind = ok ? VToastKind::ok : VToastKind::danger});
}

bool SupplierPaymentListScreen::showsLoading() const
{
    return _body->currentWidget() == _shimmer;
}

bool SupplierPaymentListScreen::showsEmptyState() const
{
    return _body->currentWidget() == _empty;
}

QString SupplierPaymentListScreen::errorText() const
{
    return _body->currentWidget() == _error ? _errorText->text() : QString();
}

QList<SupplierPaymentCard *> SupplierPaymentListScreen::cards() const
{
    QList<SupplierPaymentCard *> out;
    for (int index : _grid->builtIndexes()) {
        QWidget *w = _grid->itemWidget(index);
        if (auto *card = qobject_cast<SupplierPaymentCard *>(w))
            out << card;
        else if (auto *surface = qobject_cast<SwipeToDeleteSurface *>(w))
            out << surface->card();
    }
    return out;
}

QList<SwipeToDeleteSurface *> SupplierPaymentListScreen::swipeSurfaces() const
{
    QList<SwipeToDeleteSurface *> out;
    for (int index : _grid->builtIndexes())
        if (auto *surface = qobject_cast<SwipeToDeleteSurface *>(_grid->itemWidget(index)))
            out << surface;
    return out;
}

void SupplierPaymentListScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _placeNewButton();
}

void SupplierPaymentListScreen::_placeNewButton()
{
    _new->resize(_new->sizeHint());
    // At the end corner: bottom right, bottom left in Arabic.
    const int x = layoutDirection() == Qt::RightToLeft ? VFloatingButton::margin : width() - _new->width() - VFloatingButton::margin;
    _new->move(x, height() - _new->height() - VFloatingButton::margin);
    _new->raise();
}

} // namespace velmora
