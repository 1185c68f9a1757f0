#include "features/purchase/ui/screens/grn_form_screen.h"

#include "core/platform/clock.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/utils/while_alive.h"
#include "features/products/data/product_repository.h"
#include "features/products/data/product_variant_repository.h"
#include "features/purchase/data/purchase_order_repository.h"
#include "features/purchase/ui/widgets/po_form_parts.h"
#include "features/purchase/ui/widgets/tap_box.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_number_filter.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/v_toast.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora {

namespace {

const ScreenRegistration grnFormScreens{
    {"/purchase-orders/:id/grn/new",
     [](const RouteMatch &m) -> QWidget * { return new GrnFormScreen(m.pathParameter(QStringLiteral("id"))); }},
};

// Digits only, written left to right in both languages.
void digitsOnly(VTextField *field)
{
    if (auto *edit = qobject_cast<QLineEdit *>(field->editor())) {
        VNumberFilter::apply(edit, VNumberShape::whole);
        edit->setLayoutDirection(Qt::LeftToRight);
    }
}

} // namespace

GrnFormScreen::GrnFormScreen(QString purchaseOrderId, QWidget *parent)
    : QWidget(parent), _scope(ProviderScope::of(this)), _purchaseOrderId(std::move(purchaseOrderId))
{
    setObjectName(QStringLiteral("grnForm"));
    const ResponsiveContext ctx(this);
    const KitColors &k = ctx.theme()->kit;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _bar = new PageAppBar(ctx.text(QStringLiteral("Goods Received Note"), QStringLiteral("أمر استلام")), this);
    layout->addWidget(_bar);

    _body = new QStackedWidget(this);
    _progress = new QWidget(_body);
    auto *progressLayout = new QVBoxLayout(_progress);
    progressLayout->addWidget(new BusyRing(32, _progress), 0, Qt::AlignCenter);
    _body->addWidget(_progress);
    _centre = new VText(QString(), ctx.textTheme().bodyLarge.withColor(k.text), _body);
    _centre->setObjectName(QStringLiteral("grnCentre"));
    _centre->setAlignment(Qt::AlignCenter);
    _body->addWidget(_centre);
    auto *scroll = new QScrollArea(_body);
    _scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    _column = new QVBoxLayout(content);
    const int inset = int(ctx.contentPadding());
    _column->setContentsMargins(inset, inset, inset, inset);
    _column->setSpacing(12);
    scroll->setWidget(content);
    _body->addWidget(scroll);
    layout->addWidget(_body, 1);

    _footer = new QWidget(this);
    auto *footer = new QHBoxLayout(_footer);
    footer->setContentsMargins(inset, 8, inset, 12);
    _saveButton = new VButton(ctx.text(QStringLiteral("Save"), QStringLiteral("حفظ")), whileAlive(this, [this] {
        _save();
    }), {.size = VButtonSize::lg, .expanded = true, .icon = MaterialIcon::check}, _footer);
    _saveButton->setObjectName(QStringLiteral("grnSave"));
    _saveButton->setFixedHeight(48);
    footer->addWidget(_saveButton);
    _footer->hide();
    layout->addWidget(_footer);

    _body->setCurrentWidget(_progress);
    _load();
}

GrnFormScreen::~GrnFormScreen() = default;

QString GrnFormScreen::quantityLine(const PurchaseOrderItem &line, double remaining, bool arabic)
{
    return (arabic ? QStringLiteral("الكمية") : QStringLiteral("Quantity")) + QStringLiteral(": ") + grnWholeText(line.quantity)
           + QStringLiteral("   المتبقي: ") + grnWholeText(remaining);
}

QCoro::Task<void> GrnFormScreen::_load()
{
    QPointer<GrnFormScreen> self(this);
    if (!_scope)
        co_return;
    std::shared_ptr<PurchaseOrderRepository> orders = _scope->read(purchaseOrderRepositoryProvider);
    std::shared_ptr<ProductRepository> products = _scope->read(productRepositoryProvider);
    std::shared_ptr<ProductVariantRepository> variants = _scope->read(productVariantRepositoryProvider);
    const QString id = _purchaseOrderId;
    std::optional<PurchaseOrder> order;
    std::vector<LineDraft> drafts;
    std::optional<QString> failure;
    try {
        auto reading = orders->getById(id);
        order = co_await reading;
        if (!order) {
            failure = QStringLiteral("Purchase Order not found");
        } else {
            auto readingItems = orders->getItems(id);
            const std::vector<PurchaseOrderItem> items = co_await readingItems;
            for (const PurchaseOrderItem &item : items) {
                const double remaining = grnRemaining(item.quantity, item.receivedQuantity);
                if (remaining <= 0)
                    continue;
                LineDraft draft{.orderLine = item, .remaining = remaining};
                auto readingProduct = products->getById(item.productId);
                draft.product = co_await readingProduct;
                if (item.variantId) {
                    auto readingVariant = variants->getById(*item.variantId);
                    draft.variant = co_await readingVariant;
                }
                drafts.push_back(std::move(draft));
            }
        }
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    if (!self)
        co_return;
    self->_loading = false;
    if (failure) {
        self->_error = failure;
        self->_centre->setText(*failure);
        self->_centre->setTextStyle(ResponsiveContext(self).textTheme().bodyLarge.withColor(ResponsiveContext(self).theme()->kit.danger));
        self->_body->setCurrentWidget(self->_centre);
        co_return;
    }
    self->_order = std::move(order);
    self->_lines = std::move(drafts);
    self->_showForm();
}

void GrnFormScreen::_showForm()
{
    const ResponsiveContext ctx(this);
    const KitColors &k = ctx.theme()->kit;
    const TextTheme texts = ctx.textTheme();
    const bool arabic = ctx.isRtl();
    _footer->show();
    if (_lines.empty()) {
        _centre->setText(ctx.text(QStringLiteral("No items"), QStringLiteral("لا توجد بنود")));
        _body->setCurrentWidget(_centre);
        return;
    }
    QWidget *content = _column->parentWidget();
    _heading = new VText(QStringLiteral("PO: ") + _order->poNumber, texts.titleMedium.withWeight(700).withColor(k.text), content);
    _heading->setObjectName(QStringLiteral("grnHeading"));
    _column->addWidget(_heading);
    for (int i = 0; i < int(_lines.size()); ++i) {
        LineDraft &draft = _lines[size_t(i)];
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        auto *top = new QHBoxLayout;
        top->setSpacing(8);
        top->addWidget(new VText(draft.displayName(), texts.titleSmall.withWeight(700).withColor(k.text), body), 1);
        if (draft.variant) {
            auto *pill = new VText(draft.variant->name, texts.labelSmall.withWeight(600).withColor(k.primary), body);
            pill->setObjectName(QStringLiteral("grnVariant"));
            top->addWidget(pill);
        }
        column->addLayout(top);
        column->addWidget(new VText(quantityLine(draft.orderLine, draft.remaining, arabic), texts.bodySmall.withColor(k.muted), body));

        auto *quantities = new QHBoxLayout;
        quantities->setSpacing(10);
        draft.received = new VTextField({.label = ctx.text(QStringLiteral("Quantity Received"), QStringLiteral("الكمية المستلمة")),
                                         .keyboardType = VKeyboardType::number},
                                        body);
        draft.received->setText(grnWholeText(draft.remaining));
        digitsOnly(draft.received);
        quantities->addWidget(draft.received, 1);
        draft.rejected = new VTextField({.label = ctx.text(QStringLiteral("Quantity Rejected"), QStringLiteral("الكمية المرفوضة")),
                                         .keyboardType = VKeyboardType::number},
                                        body);
        draft.rejected->setText(QStringLiteral("0"));
        digitsOnly(draft.rejected);
        quantities->addWidget(draft.rejected, 1);
        column->addLayout(quantities);

        auto *batchRow = new QHBoxLayout;
        batchRow->setSpacing(10);
        draft.batch = new VTextField({.label = ctx.text(QStringLiteral("Batch Number"), QStringLiteral("رقم الدفعة"))}, body);
        batchRow->addWidget(draft.batch, 1);
        auto *expiryColumn = new QVBoxLayout;
        expiryColumn->setSpacing(4);
        expiryColumn->addWidget(new VText(ctx.text(QStringLiteral("Expiry Date"), QStringLiteral("تاريخ الانتهاء")),
                                          texts.labelMedium.withColor(k.muted), body));
        auto *expiryBox = new TapBox(whileAlive(this, [this, i] { _pickExpiry(i); }), body);
        expiryBox->row()->addWidget(new MaterialIconView(MaterialIcon::calendarToday, 18, k.muted, expiryBox));
        draft.expiryText = new VText(ctx.text(QStringLiteral("No Expiry"), QStringLiteral("بدون تاريخ انتهاء")),
                                     texts.bodyMedium.withColor(k.muted), expiryBox);
        expiryBox->row()->addWidget(draft.expiryText, 1);
        expiryColumn->addWidget(expiryBox);
        batchRow->addLayout(expiryColumn, 1);
        column->addLayout(batchRow);

        draft.card = new VCard(body, {.padding = QMargins(14, 12, 14, 12)}, content);
        _column->addWidget(draft.card);
    }
    _notes = new VTextField({.label = ctx.text(QStringLiteral("Notes"), QStringLiteral("ملاحظات")), .maxLines = 2}, content);
    _notes->setObjectName(QStringLiteral("grnNotes"));
    _column->addWidget(_notes);
    _column->addStretch(1);
    _body->setCurrentWidget(_scroll);
}

QCoro::Task<void> GrnFormScreen::_pickExpiry(int index)
{
    if (index < 0 || index >= int(_lines.size()))
        co_return;
    QPointer<GrnFormScreen> self(this);
    const QDate today = (_scope ? _scope->read(clockProvider)->now() : QDateTime::currentDateTime()).date();
    const std::optional<QDateTime> chosen = _lines[size_t(index)].expiry;
    auto picking = PurchaseDateDialog::show(this, chosen ? chosen->date() : today.addDays(30), today.addDays(-365), today.addDays(3650),
                                            ResponsiveContext(this).text(QStringLiteral("Expiry Date"), QStringLiteral("تاريخ الانتهاء")));
    const std::optional<QDate> day = co_await picking;
    if (self && day)
        self->_setExpiry(index, *day);
}

void GrnFormScreen::_setExpiry(int index, QDate day)
{
    if (index < 0 || index >= int(_lines.size()))
        return;
    LineDraft &draft = _lines[size_t(index)];
    draft.expiry = QDateTime(day, QTime(0, 0));
    const ResponsiveContext ctx(this);
    draft.expiryText->setText(day.toString(QStringLiteral("yyyy-MM-dd")));
    draft.expiryText->setTextStyle(ctx.textTheme().bodyMedium.withColor(ctx.theme()->kit.text));
}

QCoro::Task<void> GrnFormScreen::_save()
{
    if (!_order || _saving || !_scope)
        co_return;
    const ResponsiveContext ctx(this);
    const QString noItems = ctx.text(QStringLiteral("No items"), QStringLiteral("لا توجد بنود"));
    if (_lines.empty()) {
        _message(noItems);
        co_return;
    }
    std::vector<GrnLineEntry> entries;
    for (const LineDraft &draft : _lines)
        entries.push_back({draft.displayName(), draft.orderLine.productId, draft.orderLine.variantId, draft.remaining,
                           draft.received->text(), draft.rejected->text(), draft.batch->text(), draft.expiry});
    auto checked = checkGrnLines(entries);
    if (const QString *refusal = std::get_if<QString>(&checked)) {
        _message(*refusal);
        co_return;
    }
    std::vector<GrnItemInput> items = std::get<std::vector<GrnItemInput>>(std::move(checked));
    if (items.empty()) {
        _message(noItems);
        co_return;
    }
    QPointer<GrnFormScreen> self(this);
    _saving = true;
    _saveButton->setLoading(true);
    const QString notes = _notes ? _notes->text().trimmed() : QString();
    const QString errorPrefix = ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ"));
    const QString saved = ctx.text(QStringLiteral("Saved successfully"), QStringLiteral("تم الحفظ بنجاح"));
    std::optional<QString> failure;
    try {
        auto creating = _scope->read(grnServiceProvider)->createGRN(_order->id, _order->supplierId, std::move(items),
                                                                      notes.isEmpty() ? std::nullopt : std::optional<QString>(notes));
        co_await creating;
    } catch (...) {
        failure = QString(errorPrefix + QStringLiteral(": ") + exceptionText(std::current_exception()));
    }
    if (!self)
        co_return;
    self->_saving = false;
    self->_saveButton->setLoading(false);
    if (failure) {
        self->_message(*failure);
        co_return;
    }
    self->_message(saved);
    if (std::shared_ptr<AppRouter> router = AppRouter::of(self); router && router->canPop())
        router->pop();
}

void GrnFormScreen::_message(const QString &text)
{
    _messages << text;
    VToast::removeAll(this);
    VToast::show(this, text, {.durationMs = 2600});
}

bool GrnFormScreen::showsSaveButton() const
{
    return !_footer->isHidden();
}

QString GrnFormScreen::centreText() const
{
    return _body->currentWidget() == _centre ? _centre->text() : QString();
}

QString GrnFormScreen::headingText() const
{
    return _heading ? _heading->text() : QString();
}

} // namespace velmora
