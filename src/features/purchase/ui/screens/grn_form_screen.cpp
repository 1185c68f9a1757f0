/*
 * Receives goods against one purchase order. The constructor builds the frame and starts `_load`,
 * which reads the order and its lines, keeps a `LineDraft` for each line with something remaining,
 * and hands over to `_showForm` to build one card per draft. The cards store their field pointers
 * back in the drafts, and `_save` later reads the entries through those pointers, so `_lines` must
 * keep its size and order while the cards exist. `_save` validates the fields, checks the entries
 * together, creates the receipt and pops the route. The coroutines hold a `QPointer` to the screen
 * and test it after waiting, because the user may leave in the meantime.
 */
#include "features/purchase/ui/screens/grn_form_screen.h"

#include "core/platform/clock.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/utils/entered_text.h"
#include "core/utils/while_alive.h"
#include "features/products/data/product_repository.h"
#include "features/products/data/product_variant_repository.h"
#include "features/purchase/data/purchase_order_repository.h"
#include "features/purchase/ui/widgets/line_block_column.h"
#include "features/purchase/ui/widgets/po_form_parts.h"
#include "features/purchase/ui/widgets/tap_box.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/card_column.h"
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

// Constructed during static initialisation; the `:id` part of the path becomes the purchase order
// id given to the constructor.
const ScreenRegistration grnFormScreens{
    {"/purchase-orders/:id/grn/new",
     [](const RouteMatch &m) -> QWidget * { return new GrnFormScreen(m.pathParameter(QStringLiteral("id"))); }},
};


} // namespace

GrnFormScreen::GrnFormScreen(QString purchaseOrderId, QWidget *parent)
    : DocumentFrame(QString(), {.plainScroll = true}, parent), _purchaseOrderId(std::move(purchaseOrderId))
{
    setObjectName(QStringLiteral("grnForm"));
    const ResponsiveContext ctx(this);
    const KitColors &k = ctx.theme()->kit;
    appBar()->setTitle(ctx.text(QStringLiteral("Goods Received Note"), QStringLiteral("أمر استلام")));

    auto *progress = new QWidget(body());
    auto *progressLayout = new QVBoxLayout(progress);
    progressLayout->addWidget(new BusyRing(32, progress), 0, Qt::AlignCenter);
    // The failure of the read, or that nothing is left to receive.
    _centre = new VText(QString(), ctx.textTheme().bodyLarge.withColor(k.text), body());
    _centre->setObjectName(QStringLiteral("grnCentre"));
    _centre->setAlignment(Qt::AlignCenter);
    // The centre label is what `showError` brings up, so both a failed read and an order with
    // nothing left to receive are shown by setting its text first.
    setFaces(progress, _centre, nullptr);

    const int inset = int(ctx.contentPadding());
    auto *footer = addActionBar(QStringLiteral("grnFooter"), QMargins(inset, 8, inset, 12));
    _saveButton = new VButton(ctx.text(QStringLiteral("Save"), QStringLiteral("حفظ")), whileAlive(this, [this] {
        _save();
    }), {.size = VButtonSize::lg, .expanded = true, .icon = MaterialIcon::check}, actionBar());
    _saveButton->setObjectName(QStringLiteral("grnSave"));
    _saveButton->setFixedHeight(48);
    footer->addWidget(_saveButton);

    // Comes last because the load ends by writing to the centre label, the action bar and the
    // column, which must exist by then.
    _load();
}

GrnFormScreen::~GrnFormScreen() = default;

// Both numbers go through `grnWholeText`, the same formatting that prefills the received field, so
// the remaining amount reads alike in the text and in the field.
QString GrnFormScreen::quantityLine(const PurchaseOrderItem &line, double remaining, bool arabic)
{
    return (arabic ? QStringLiteral("الكمية") : QStringLiteral("Quantity")) + QStringLiteral(": ") + grnWholeText(line.quantity)
           + QStringLiteral("   المتبقي: ") + grnWholeText(remaining);
}

// Collects everything in locals and touches the members only after the last wait. A failure on one
// line therefore discards all the drafts instead of leaving a form with some lines absent.
QCoro::Task<void> GrnFormScreen::_load()
{
    QPointer<GrnFormScreen> self(this);
    if (!scope())
        co_return;
    // The repositories are held as local shared pointers, and the id and language are copied, so
    // the reads below need nothing from the screen if it is destroyed while they run.
    std::shared_ptr<PurchaseOrderRepository> orders = scope()->read(purchaseOrderRepositoryProvider);
    std::shared_ptr<ProductRepository> products = scope()->read(productRepositoryProvider);
    std::shared_ptr<ProductVariantRepository> variants = scope()->read(productVariantRepositoryProvider);
    const QString id = _purchaseOrderId;
    const bool arabic = ResponsiveContext(this).isRtl();
    std::optional<PurchaseOrder> order;
    std::vector<LineDraft> drafts;
    std::optional<QString> failure;
    try {
        auto reading = orders->getById(id);
        order = co_await reading;
        if (!order) {
            // A missing order is turned into a failure text so that it takes the same path as an
            // exception.
            failure = QStringLiteral("Purchase Order not found");
        } else {
            auto readingItems = orders->getItems(id);
            const std::vector<PurchaseOrderItem> items = co_await readingItems;
            for (const PurchaseOrderItem &item : items) {
                const double remaining = grnRemaining(item.quantity, item.receivedQuantity);
                // Lines with nothing left get no draft, so an index into `_lines` is not the
                // line's position in the order. If the first of three lines is fully received,
                // index 0 is the order's second line.
                if (remaining <= 0)
                    continue;
                LineDraft draft{.orderLine = item, .remaining = remaining, .arabic = arabic};
                auto readingProduct = products->getById(item.productId);
                // The product may come back empty; `displayName` then falls back to the product
                // id, so the line can still be received.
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
    // From here on the members are used, so a screen closed during the reads must stop the
    // coroutine first.
    if (!self)
        co_return;
    self->_loading = false;
    if (failure) {
        self->_error = failure;
        self->_centre->setText(*failure);
        self->_centre->setTextStyle(ResponsiveContext(self).textTheme().bodyLarge.withColor(ResponsiveContext(self).theme()->kit.danger));
        self->showError();
        // Leaves before `_order` is set, which is also what makes `_save` refuse to run after a
        // failed load.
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
    // Shown before the empty check, so the Save button is there even with no lines; pressing it
    // then gives the "No items" message from `_save`.
    actionBar()->show();
    if (_lines.empty()) {
        _centre->setText(ctx.text(QStringLiteral("No items"), QStringLiteral("لا توجد بنود")));
        showError();
        return;
    }
    QWidget *content = this->content();
    _heading = new VText(ctx.text(QStringLiteral("PO: "), QStringLiteral("أمر الشراء: ")) + _order->poNumber, texts.titleMedium.withWeight(700).withColor(k.text), content);
    _heading->setObjectName(QStringLiteral("grnHeading"));
    column()->addWidget(_heading);
    _lineCards = new LineBlockColumn(nullptr, column()->spacing(), content);
    // The block number is the index into `_lines`, which `_lineCard` uses to find its draft and to
    // remember which line an expiry date belongs to.
    _lineCards->showBlocks(int(_lines.size()), [this](int i, QWidget *parent) { return _lineCard(i, parent); });
    column()->addWidget(_lineCards);
    _notes = new VTextField({.label = ctx.text(QStringLiteral("Notes"), QStringLiteral("ملاحظات")), .maxLines = 2}, content);
    _notes->setObjectName(QStringLiteral("grnNotes"));
    column()->addWidget(_notes);
    column()->addStretch(1);
    showContent();
}

// Builds the card for one draft and writes the widget pointers into that draft. The draft is taken
// by reference: with a copy, `_save` and `_setExpiry` would find null fields.
QWidget *GrnFormScreen::_lineCard(int i, QWidget *parent)
{
    const ResponsiveContext ctx(this);
    const KitColors &k = ctx.theme()->kit;
    const TextTheme texts = ctx.textTheme();
    const bool arabic = ctx.isRtl();
    LineDraft &draft = _lines[size_t(i)];
    const CardColumn shell = cardColumn(parent, 8, {.padding = QMargins(14, 12, 14, 12)});
    draft.card = shell.card;
    QWidget *body = shell.body;
    QVBoxLayout *column = shell.column;
    auto *top = rowIn(nullptr, {}, 8);
    top->addWidget(new VText(draft.displayName(), texts.titleSmall.withWeight(700).withColor(k.text), body), 1);
    if (draft.variant) {
        auto *pill = new VText(draft.variant->name, texts.labelSmall.withWeight(600).withColor(k.primary), body);
        pill->setObjectName(QStringLiteral("grnVariant"));
        top->addWidget(pill);
    }
    column->addLayout(top);
    column->addWidget(new VText(quantityLine(draft.orderLine, draft.remaining, arabic), texts.bodySmall.withColor(k.muted), body));

    auto *quantities = rowIn(nullptr, {}, 10);
    // A receipt counts whole units: a fraction says so rather than losing its point (2.5 as 25).
    draft.received = new VTextField({.label = ctx.text(QStringLiteral("Quantity Received"), QStringLiteral("الكمية المستلمة")),
                                     .keyboardType = VKeyboardType::number,
                                     .number = NumberField::wholeQuantity()},
                                    body);
    // Starts from a complete delivery with nothing rejected: with 2 remaining the fields open as 2
    // and 0, and the user changes them only when the delivery differs.
    draft.received->setText(grnWholeText(draft.remaining));
    quantities->addWidget(draft.received, 1);
    draft.rejected = new VTextField({.label = ctx.text(QStringLiteral("Quantity Rejected"), QStringLiteral("الكمية المرفوضة")),
                                     .keyboardType = VKeyboardType::number,
                                     .number = NumberField::wholeQuantity()},
                                    body);
    draft.rejected->setText(QStringLiteral("0"));
    quantities->addWidget(draft.rejected, 1);
    column->addLayout(quantities);

    auto *batchRow = rowIn(nullptr, {}, 10);
    draft.batch = new VTextField({.label = ctx.text(QStringLiteral("Batch Number"), QStringLiteral("رقم الدفعة"))}, body);
    batchRow->addWidget(draft.batch, 1);
    auto *expiryColumn = columnIn(nullptr, {}, 4);
    expiryColumn->addWidget(new VText(ctx.text(QStringLiteral("Expiry Date"), QStringLiteral("تاريخ الانتهاء")),
                                      texts.labelMedium.withColor(k.muted), body));
    // Captures the index rather than the draft's address; `_pickExpiry` checks it against the
    // current size before using it.
    auto *expiryBox = new TapBox(whileAlive(this, [this, i] { _pickExpiry(i); }), body);
    expiryBox->row()->addWidget(new MaterialIconView(MaterialIcon::calendarToday, 18, k.muted, expiryBox));
    draft.expiryText = new VText(ctx.text(QStringLiteral("No Expiry"), QStringLiteral("بدون تاريخ انتهاء")),
                                 texts.bodyMedium.withColor(k.muted), expiryBox);
    expiryBox->row()->addWidget(draft.expiryText, 1);
    expiryColumn->addWidget(expiryBox);
    batchRow->addLayout(expiryColumn, 1);
    column->addLayout(batchRow);

    return draft.card;
}

// Asks for the expiry date of one line. A dialog closed without a date leaves the earlier choice,
// or the absence of one, as it was.
QCoro::Task<void> GrnFormScreen::_pickExpiry(int index)
{
    if (index < 0 || index >= int(_lines.size()))
        co_return;
    QPointer<GrnFormScreen> self(this);
    // The clock provider is preferred over the system time so that the date follows whatever clock
    // the scope supplies; the system time is used when there is no scope.
    const QDate today = (scope() ? scope()->read(clockProvider)->now() : QDateTime::currentDateTime()).date();
    const std::optional<QDateTime> chosen = _lines[size_t(index)].expiry;
    // Opens on the date already chosen, otherwise 30 days ahead: on 1 March that is 31 March. The
    // bounds run from 365 days back, so goods already expired can be recorded, to 3650 days ahead.
    auto picking = PurchaseDateDialog::show(this, chosen ? chosen->date() : today.addDays(30), today.addDays(-365), today.addDays(3650),
                                            ResponsiveContext(this).text(QStringLiteral("Expiry Date"), QStringLiteral("تاريخ الانتهاء")));
    const std::optional<QDate> day = co_await picking;
    if (self && day)
        self->_setExpiry(index, *day);
}

// Stores the day at midnight local time and changes the label with it, from the muted placeholder
// colour to the normal text colour, so the card shows what `_save` will send.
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
    // Refuses when the order has not been loaded, when a save is already running, so a second
    // press cannot create a second receipt, and when there is no scope to get the service from.
    if (!_order || _saving || !scope())
        co_return;
    const ResponsiveContext ctx(this);
    const QString noItems = ctx.text(QStringLiteral("No items"), QStringLiteral("لا توجد بنود"));
    if (_lines.empty()) {
        _message(noItems);
        co_return;
    }
    // A quantity that is not a whole number of units says why at its field; nothing is received.
    if (!VTextField::validateAll(this)) {
        _message(ctx.text(QStringLiteral("Correct the marked fields"), QStringLiteral("صحّح الحقول المعلَّمة")));
        co_return;
    }
    // Passes the raw field texts with each line's remaining quantity, leaving the parsing and the
    // decision to `checkGrnLines`. The display name goes along with them.
    std::vector<GrnLineEntry> entries;
    for (const LineDraft &draft : _lines)
        entries.push_back({draft.displayName(), draft.orderLine.productId, draft.orderLine.variantId, draft.remaining,
                           draft.received->text(), draft.rejected->text(), draft.batch->text(), draft.expiry});
    // Yields either a refusal text or the items to receive. A refusal ends the save before any
    // state has changed, so the entries stay on screen.
    auto checked = checkGrnLines(entries);
    if (const QString *refusal = std::get_if<QString>(&checked)) {
        _message(*refusal);
        co_return;
    }
    std::vector<GrnItemInput> items = std::get<std::vector<GrnItemInput>>(std::move(checked));
    // The check can pass and still produce no items; an empty receipt is not created.
    if (items.empty()) {
        _message(noItems);
        co_return;
    }
    QPointer<GrnFormScreen> self(this);
    // Set after every early return above, so a refused save cannot leave the button loading.
    _saving = true;
    _saveButton->setLoading(true);
    const std::optional<QString> notes = _notes ? enteredText(_notes->text()) : std::nullopt;
    // The translated texts are fetched before the wait, while the screen is certain to exist.
    const QString errorPrefix = ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ"));
    const QString saved = ctx.text(QStringLiteral("Saved successfully"), QStringLiteral("تم الحفظ بنجاح"));
    std::optional<QString> failure;
    try {
        auto creating = scope()->read(grnServiceProvider)->createGRN(_order->id, _order->supplierId, std::move(items), notes);
        co_await creating;
    } catch (...) {
        failure = QString(errorPrefix + QStringLiteral(": ") + exceptionText(std::current_exception()));
    }
    if (!self)
        co_return;
    // Reset on success and on failure alike, so after an error the user can press Save again with
    // the entries intact.
    self->_saving = false;
    self->_saveButton->setLoading(false);
    if (failure) {
        self->_message(*failure);
        co_return;
    }
    self->_message(saved);
    // The router is held in a local pointer and nothing uses the screen after `pop`, since leaving
    // the route may destroy it. With nothing to go back to, the form stays open.
    if (std::shared_ptr<AppRouter> router = AppRouter::of(self); router && router->canPop())
        router->pop();
}

// Records the text in `_messages` and clears earlier toasts first, so repeated presses do not pile
// them up.
void GrnFormScreen::_message(const QString &text)
{
    _messages << text;
    VToast::removeAll(this);
    VToast::show(this, text, {.durationMs = 2600});
}

bool GrnFormScreen::showsSaveButton() const
{
    // `isHidden` reports whether the bar itself was hidden, not whether it is on screen, so the
    // answer holds even while the window is not shown.
    return !actionBar()->isHidden();
}

QString GrnFormScreen::centreText() const
{
    return showing(_centre) ? _centre->text() : QString();
}

QString GrnFormScreen::headingText() const
{
    // Empty until the form is built, and it stays empty when no line is left, because `_showForm`
    // returns before creating the heading.
    return _heading ? _heading->text() : QString();
}

} // namespace velmora
