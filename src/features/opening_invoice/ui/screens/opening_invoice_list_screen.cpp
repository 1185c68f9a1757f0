#include "features/opening_invoice/ui/screens/opening_invoice_list_screen.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/sync/engine/sync_engine.h"
#include "core/utils/while_alive.h"
#include "features/opening_invoice/providers/opening_invoice_providers.h"
#include "features/opening_invoice/ui/widgets/opening_invoice_widgets.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr int kFabMargin = 20;

const ScreenRegistration openingListScreens{
    {"/opening-inventory", [](const RouteMatch &) -> QWidget * { return new OpeningInvoiceListScreen; }},
};

// The round avatar of a card: a receipt in the status colour on a tint of it.
class StatusAvatar : public QWidget {
public:
    StatusAvatar(QColor colour, QWidget *parent) : QWidget(parent), _colour(std::move(colour)) { setFixedSize(40, 40); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kit::withOpacity(_colour, 0.12));
        p.drawEllipse(rect());
        MaterialIcon::paint(p, QRectF(rect()).adjusted(10, 10, -10, -10), MaterialIcon::receipt, _colour);
    }

private:
    QColor _colour;
};

QScrollArea *plainScroll(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->setWidget(content);
    return scroll;
}

} // namespace

// ---- OpeningInvoiceCard ----

OpeningInvoiceCard::OpeningInvoiceCard(OpeningInvoice invoice, QString date, std::function<void()> onTap,
                                       std::function<void()> onResync, QWidget *parent)
    : QWidget(parent), _invoice(std::move(invoice)), _onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("openingInvoiceCard"));
    const ResponsiveContext ctx(parent ? parent : this);
    const KitColors &k = ctx.theme()->kit;
    const TextTheme texts = ctx.textTheme();
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new StatusAvatar(openingInvoiceStatusColor(_invoice.status, k), inner));
    auto *middle = new QVBoxLayout;
    middle->setSpacing(4);
    auto *number = new VMonoText(_invoice.inventoryNumber, {.size = VMonoSize::md, .fontWeight = 700, .maxLines = 1}, inner);
    number->setObjectName(QStringLiteral("openingCardNumber"));
    middle->addWidget(number);
    auto *meta = new QHBoxLayout;
    meta->setSpacing(10);
    meta->addWidget(new VText(date, texts.bodySmall.withColor(k.muted), inner));
    _mark = new OpeningSyncMark(_invoice.synced, inner);
    meta->addWidget(_mark, 1);
    middle->addLayout(meta);
    row->addLayout(middle, 1);
    if (!_invoice.synced) {
        _resync = new VIconButton(VIconData::sync, std::move(onResync), {.tooltip = QStringLiteral("إعادة المزامنة"), .color = k.warn},
                                  inner);
        _resync->setObjectName(QStringLiteral("openingResync"));
        row->addWidget(_resync, 0, Qt::AlignVCenter);
    }
    row->addWidget(openingInvoiceStatusBadge(_invoice.status, inner), 0, Qt::AlignVCenter);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new VCard(inner, {.padding = QMargins(14, 12, 14, 12), .onTap = whileAlive(this, [this] { tap(); })},
                                this));
}

void OpeningInvoiceCard::tap()
{
    if (_onTap)
        _onTap();
}

// ---- OpeningInvoiceListScreen ----

OpeningInvoiceListScreen::OpeningInvoiceListScreen(QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(this))
{
    setObjectName(QStringLiteral("openingInvoiceList"));
    setLayoutDirection(Qt::RightToLeft);
    const ResponsiveContext ctx(this);
    const KitColors &k = ctx.theme()->kit;
    const TextTheme texts = ctx.textTheme();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _bar = new PageAppBar(QStringLiteral("فاتورة أول المدة"), this);
    layout->addWidget(_bar);

    auto *chipRow = new QWidget;
    auto *chips = new QHBoxLayout(chipRow);
    const int inset = int(ctx.contentPadding());
    chips->setContentsMargins(inset, 10, inset, 6);
    chips->setSpacing(8);
    const QList<std::pair<QString, std::optional<QString>>> filters{
        {QStringLiteral("الكل"), std::nullopt},
        {QStringLiteral("مسودّة"), OpeningInvoiceStatus::draft},
        {QStringLiteral("معتمدة"), OpeningInvoiceStatus::approved},
        {QStringLiteral("ملغاة"), OpeningInvoiceStatus::cancelled},
    };
    for (const auto &entry : filters) {
        const QString label = entry.first;
        const std::optional<QString> value = entry.second;
        auto *chip = new VChip(label, {.onTap = whileAlive(this, [this, value] {
                                   if (_scope)
                                       _scope->notifier(openingInvoiceStatusFilterProvider)->set(value);
                               })},
                               chipRow);
        chip->setProperty("filterValue", value ? QVariant(*value) : QVariant());
        _chips << chip;
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    auto *chipScroll = plainScroll(chipRow, this);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipScroll->setFixedHeight(52);
    layout->addWidget(chipScroll);

    _body = new QStackedWidget(this);
    _loading = new QWidget(_body);
    auto *loadingColumn = new QVBoxLayout(_loading);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(new BusyRing(32, _loading), 0, Qt::AlignCenter);
    loadingColumn->addStretch(1);
    _body->addWidget(_loading);
    _error = new VText(QString(), texts.bodyMedium.withColor(k.danger), _body);
    _error->setObjectName(QStringLiteral("openingListError"));
    _error->setAlignment(Qt::AlignCenter | Qt::AlignVCenter);
    _body->addWidget(_error);
    _empty = new VEmptyState(QStringLiteral("لا توجد فواتير أول مدة"), {.icon = MaterialIcon::inventory2, .tone = VEmptyTone::neutral},
                             _body);
    _empty->setObjectName(QStringLiteral("openingListEmpty"));
    _body->addWidget(_empty);
    _content = new QWidget;
    _column = new QVBoxLayout(_content);
    _column->setContentsMargins(inset, 6, inset, 96);
    _column->setSpacing(10);
    _column->addStretch(1);
    _body->addWidget(plainScroll(_content, _body));
    layout->addWidget(_body, 1);

    _add = new VButton(QStringLiteral("فاتورة جديدة"), whileAlive(this, [this] {
        if (auto router = AppRouter::of(this)) {
            auto pushed = router->pushNamed(QStringLiteral("opening-invoice-new"));
            Q_UNUSED(pushed);
        }
    }), {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .icon = MaterialIcon::add}, this);
    _add->setObjectName(QStringLiteral("openingListAdd"));
    _add->raise();

    if (_scope) {
        _scope->watch(this, openingInvoiceStatusFilterProvider, whileAlive(this, [this](const std::optional<QString> &status) {
            _showFilter(status);
        }));
        _scope->watch(this, openingInvoiceListProvider, whileAlive(this, [this](const QFuture<std::vector<OpeningInvoice>> &future) {
            _body->setCurrentWidget(_loading);
            _await(future, ++_generation);
        }));
        _showFilter(_scope->read(openingInvoiceStatusFilterProvider));
    }
}

OpeningInvoiceListScreen::~OpeningInvoiceListScreen() = default;

QCoro::Task<void> OpeningInvoiceListScreen::_await(QFuture<std::vector<OpeningInvoice>> future, quint64 generation)
{
    QPointer<OpeningInvoiceListScreen> self(this);
    std::vector<OpeningInvoice> invoices;
    std::optional<QString> failure;
    try {
        invoices = co_await future;
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    // Only the latest read counts.
    if (!self || generation != self->_generation)
        co_return;
    if (failure) {
        self->_error->setText(*failure);
        self->_body->setCurrentWidget(self->_error);
        co_return;
    }
    self->_showInvoices(invoices);
}

void OpeningInvoiceListScreen::_showInvoices(const std::vector<OpeningInvoice> &invoices)
{
    for (OpeningInvoiceCard *card : _cards) {
        _column->removeWidget(card);
        card->hide();
        card->deleteLater();
    }
    _cards.clear();
    if (invoices.empty()) {
        _body->setCurrentWidget(_empty);
        return;
    }
    int at = 0;
    for (const OpeningInvoice &invoice : invoices) {
        const QString id = invoice.id;
        auto *card = new OpeningInvoiceCard(
            invoice, invoice.inventoryDate.toString(QStringLiteral("yyyy-MM-dd")),
            whileAlive(this, [this, id] {
                if (auto router = AppRouter::of(this)) {
                    auto pushed = router->pushNamed(QStringLiteral("opening-invoice-detail"), {{QStringLiteral("id"), id}});
                    Q_UNUSED(pushed);
                }
            }),
            whileAlive(this, [this, id] { resync(id); }),
            _content);
        _column->insertWidget(at++, card);
        _cards << card;
    }
    _body->setCurrentIndex(3);
}

void OpeningInvoiceListScreen::_showFilter(const std::optional<QString> &status)
{
    for (VChip *chip : _chips) {
        const QVariant value = chip->property("filterValue");
        chip->setSelected(status ? value.isValid() && value.toString() == *status : !value.isValid());
    }
}

bool OpeningInvoiceListScreen::showsLoading() const
{
    return _body->currentWidget() == _loading;
}

bool OpeningInvoiceListScreen::showsEmpty() const
{
    return _body->currentWidget() == _empty;
}

std::optional<QString> OpeningInvoiceListScreen::errorText() const
{
    if (_body->currentWidget() != _error)
        return std::nullopt;
    return _error->text();
}

QCoro::Task<void> OpeningInvoiceListScreen::resync(QString id)
{
    if (!_scope)
        co_return;
    QPointer<OpeningInvoiceListScreen> self(this);
    QPointer<QWidget> where(window());
    std::shared_ptr<OpeningInvoiceRepository> repository = _scope->read(openingInvoiceRepositoryProvider);
    std::shared_ptr<SyncEngine> engine = _scope->read(syncEngineProvider);
    auto resending = repository->resync(std::move(id));
    const OpeningInvoiceResyncResult result = co_await resending;
    if (result.outcome == OpeningInvoiceResyncOutcome::requeued && engine)
        engine->startSessionTask(QStringLiteral("opening inventory resync push"), [engine] { return engine->pushPending(); });
    if (!self || !where)
        co_return;
    switch (result.outcome) {
    case OpeningInvoiceResyncOutcome::requeued:
        VToast::show(where, QStringLiteral("تمت إعادة جدولة المزامنة — جارٍ الرفع…"), {.kind = VToastKind::ok});
        break;
    case OpeningInvoiceResyncOutcome::alreadySynced:
        VToast::show(where, QStringLiteral("الفاتورة متزامنة مسبقاً"), {.kind = VToastKind::info});
        break;
    case OpeningInvoiceResyncOutcome::notFound:
        VToast::show(where, QStringLiteral("لم يُعثر على الفاتورة"), {.kind = VToastKind::warn});
        break;
    case OpeningInvoiceResyncOutcome::failed:
        debugLog(QStringLiteral("OpeningInvoiceList"), QStringLiteral("resync failed: ") + result.message.value_or(QString()));
        VToast::show(where, QStringLiteral("فشلت إعادة المزامنة"), {.kind = VToastKind::danger});
        break;
    }
}

void OpeningInvoiceListScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _placeAddButton();
}

void OpeningInvoiceListScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _placeAddButton();
}

void OpeningInvoiceListScreen::_placeAddButton()
{
    _add->adjustSize();
    // At the end corner, which is the left one on this right-to-left screen.
    _add->move(kFabMargin, height() - _add->height() - kFabMargin);
    _add->raise();
}

} // namespace velmora
