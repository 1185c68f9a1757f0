/*
 * Collects an adjustment of one product's stock and sends it to the stock repository, asking the
 * user first when the store finds the change too large. The form fields feed save(), which copies
 * their values before its first wait and then works on those copies. Each try goes through a
 * helper that turns exceptions into a plain result, so the question, the second try and the
 * messages follow in ordinary code. The sheet can be closed during any wait, so save() checks that
 * it still exists before it touches a member again. A stored change closes the sheet; after a
 * refusal or failure it stays open with its input.
 */
#include "features/warehouses/ui/widgets/stock_adjustment_sheet.h"

#include "core/platform/provider_scope.h"
#include "core/utils/entered_text.h"
#include "core/utils/number_text.h"
#include "core/utils/shown_name.h"
#include "core/utils/while_alive.h"
#include "features/warehouses/providers/stock_providers.h"
#include "features/warehouses/quantity_text.h"
#include "features/warehouses/ui/widgets/stock_ui_support.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/kit_combo_box.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_number_filter.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"

#include <QComboBox>

#include <cmath>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>

namespace velmora {

namespace {

// Sets the order in the reason box. The first entry must equal the initial value of _reason, since
// the box starts on row 0 without telling the handler.
constexpr StockAdjustmentReason kReasons[] = {StockAdjustmentReason::purchase, StockAdjustmentReason::returnReason,
                                              StockAdjustmentReason::damage, StockAdjustmentReason::correction,
                                              StockAdjustmentReason::opening};

// How one attempt of the save ended.
struct AdjustOutcome {
    // An attempt that ends sets exactly one of these four. `tooLarge` still set after the question
    // means that the user declined.
    bool stored = false;
    std::optional<StockStateException> refused;
    std::optional<StockAdjustmentTooLargeException> tooLarge;
    std::exception_ptr failure;
};

// Carries exceptions out as values because C++ allows no co_await inside a catch handler, and the
// answer to a too large change is a dialog that has to be awaited. The arguments are taken by
// value, and the shared pointer keeps the repository alive while the call is suspended, even if
// the sheet has gone.
QCoro::Task<AdjustOutcome> attempt(std::shared_ptr<StockRepository> repository, QString productId, double amount,
                                   bool increase, StockAdjustmentReason reason, std::optional<QString> note, bool confirmed)
{
    AdjustOutcome outcome;
    try {
        // With `confirmed` false the store may refuse the size by throwing; the second try passes
        // true after the user has agreed.
        auto adjusting = repository->adjustStock(productId, amount, increase, reason, note, confirmed);
        co_await adjusting;
        outcome.stored = true;
    } catch (const StockStateException &e) {
        outcome.refused = e;
    } catch (const StockAdjustmentTooLargeException &e) {
        outcome.tooLarge = e;
    } catch (...) {
        // Keeps the exception itself, so its text can be worked out later, when the sheet is known
        // to be alive.
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

VText *caption(const QString &text, QWidget *parent)
{
    return new VText(text, ResponsiveContext(parent).textTheme().labelMedium, parent);
}

} // namespace

QString StockAdjustmentSheet::largeAdjustmentText(const ResponsiveContext &ctx, const QString &productName, bool increase,
                                                  const StockAdjustmentTooLargeException &refusal)
{
    // The store's own text names its flag for the log; the user is asked in words.
    const QString amount = fmtQty(std::abs(refusal.attempted()));
    // This is the stock the store saw when it refused, which may differ from the figure on the
    // sheet, taken when it was opened.
    const QString held = fmtQty(refusal.current());
    if (increase)
        return ctx.text(QStringLiteral("Adding ") + amount + QStringLiteral(" to the ") + held + QStringLiteral(" in stock of ") + productName
                            + QStringLiteral(" is unusually large. Save it anyway?"),
                        QStringLiteral("إضافة ") + amount + QStringLiteral(" إلى المخزون الحالي (") + held + QStringLiteral(") من ")
                            + productName + QStringLiteral(" كبيرة بشكل غير معتاد. هل تريد الحفظ على أي حال؟"));
    return ctx.text(QStringLiteral("Taking ") + amount + QStringLiteral(" off the ") + held + QStringLiteral(" in stock of ") + productName
                        + QStringLiteral(" is unusually large. Save it anyway?"),
                    QStringLiteral("خصم ") + amount + QStringLiteral(" من المخزون الحالي (") + held + QStringLiteral(") من ") + productName
                        + QStringLiteral(" كبير بشكل غير معتاد. هل تريد الحفظ على أي حال؟"));
}

QString stockProductName(const Product &product, bool rightToLeft)
{
    return shownName(product, rightToLeft);
}

StockAdjustmentSheet *StockAdjustmentSheet::open(QWidget *context, Product product)
{
    // The product is moved into the sheet, which works from that copy: its name and stock figure
    // do not follow later changes.
    auto *sheet = new StockAdjustmentSheet(std::move(product), context);
    VBottomSheet::open(context, sheet, {.maxHeightFactor = 1.0, .dragHandle = true});
    return sheet;
}

StockAdjustmentSheet::StockAdjustmentSheet(Product product, QWidget *parent)
    : QWidget(parent)
    , _product(std::move(product))
    , _form(this, this, "stockAdjustmentSheet",
            {.margins = QMargins(20, 8, 20, 20), .spacing = 12, .roomAboveSave = 4, .scrolled = true})
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const bool arabic = !ctx.l10n()->isEnglish();
    QWidget *body = _form.body();
    QVBoxLayout *column = _form.column();

    _form.addTitle(ctx.text(QStringLiteral("Stock Adjustment"), QStringLiteral("تعديل المخزون")), "adjustTitle");
    auto *name = new VText(stockProductName(_product, ctx.isRtl()), theme->textTheme.titleMedium, body);
    name->setObjectName(QStringLiteral("adjustProductName"));
    column->addWidget(name);
    _current = new VText(ctx.text(QStringLiteral("Current Stock"), QStringLiteral("المخزون الحالي")) + QStringLiteral(": ")
                             + stockNumberText(_product.quantity),
                         theme->textTheme.bodyMedium.withColor(theme->kit.textSoft), body);
    _current->setObjectName(QStringLiteral("adjustCurrentStock"));
    column->addWidget(_current);

    column->addWidget(caption(ctx.text(QStringLiteral("Adjustment Type"), QStringLiteral("نوع التعديل")), body));
    auto *direction = rowIn(nullptr, {}, 8);
    // Starts selected to match the initial _increase. Both chips go through setIncrease, so
    // tapping the one already selected changes nothing.
    _increaseChip = new VChip(ctx.text(QStringLiteral("Increase"), QStringLiteral("زيادة")),
                              {.selected = true, .icon = MaterialIcon::add, .onTap = whileAlive(this, [this] {
                                   setIncrease(true);
                               })},
                              body);
    _decreaseChip = new VChip(ctx.text(QStringLiteral("Decrease"), QStringLiteral("نقصان")),
                              {.icon = Glyphs::remove, .onTap = whileAlive(this, [this] {
                                   setIncrease(false);
                               })},
                              body);
    direction->addWidget(_increaseChip);
    direction->addWidget(_decreaseChip);
    direction->addStretch(1);
    column->addLayout(direction);

    // A quantity, its fraction kept: digits alone made 2.5 an adjustment of 25.
    _amount = new VTextField({.label = ctx.text(QStringLiteral("Quantity"), QStringLiteral("الكمية")),
                              .keyboardType = VKeyboardType::decimal,
                              .number = NumberField::quantity()},
                             body);
    _amount->setObjectName(QStringLiteral("adjustAmount"));
    // The starting amount is also the smallest that save() accepts.
    _amount->setText(QStringLiteral("1"));
    column->addWidget(_amount);

    column->addWidget(caption(ctx.text(QStringLiteral("Reason"), QStringLiteral("السبب")), body));
    _reasonBox = new QComboBox(body);
    _reasonBox->setObjectName(QStringLiteral("adjustReason"));
    _reasonBox->setMinimumHeight(44);
    kit::dressComboBox(_reasonBox);
    // Each row carries its enum value as data, so the handler reads the reason from the row and
    // does not depend on its position.
    for (StockAdjustmentReason r : kReasons)
        _reasonBox->addItem(stockAdjustmentReasonLabel(r, arabic), int(r));
    _reasonBox->setCurrentIndex(0);
    // `activated` fires when the user picks a row, not when code sets the index. Setting the index
    // from code therefore leaves _reason as it was.
    connect(_reasonBox, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            _reason = StockAdjustmentReason(_reasonBox->itemData(index).toInt());
    });
    column->addWidget(_reasonBox);

    _note = new VTextField({.label = ctx.text(QStringLiteral("Note (optional)"), QStringLiteral("ملاحظة (اختياري)")), .maxLines = 2},
                           body);
    _note->setObjectName(QStringLiteral("adjustNote"));
    column->addWidget(_note);

    // The returned task is dropped. A QCoro task starts at once and keeps running without its
    // handle, which is why save() has to guard against the sheet going away.
    _save = _form.addSave("adjustSave", whileAlive(this, [this] { save(); }));
}

// Keeps the flag and both chips in step, so one chip is selected at a time. A save already under
// way is unaffected, since it has its own copy of the flag.
void StockAdjustmentSheet::setIncrease(bool increase)
{
    _increase = increase;
    _increaseChip->setSelected(increase);
    _decreaseChip->setSelected(!increase);
}

QString StockAdjustmentSheet::currentStockText() const
{
    return _current->text();
}

// Runs one save from check to message: validate, copy the input, try, ask if the change is too
// large, try again, then report.
QCoro::Task<void> StockAdjustmentSheet::save()
{
    const std::optional<double> typed = NumberText::read(_amount->text(), NumberField::quantity()).number();
    const double amount = typed.value_or(0.0);
    // The saving check comes first, so a second tap during a save ends here before the field is
    // validated. Written as !(amount >= 1), the test also turns away NaN. An amount of 2.5 passes,
    // while 0.5 is refused.
    if (_form.saving() || !_amount->validate() || !typed || !(amount >= 1))
        co_return;
    auto *scope = ProviderScope::of(this);
    if (!scope)
        co_return;
    QPointer<StockAdjustmentSheet> self(this);
    // The window is remembered apart from the sheet, so the messages below have a place to appear
    // that does not depend on the sheet itself.
    QPointer<QWidget> where(window());
    const ResponsiveContext ctx(this);
    // From here to the reason, the input is copied before the first wait. What the user confirms
    // is then what the second try sends, even if a field has changed meanwhile.
    const std::optional<QString> notes = enteredText(_note->text());
    std::shared_ptr<StockRepository> repository = scope->read(stockRepositoryProvider);
    const QString productId = _product.id;
    const bool increase = _increase;
    const StockAdjustmentReason reason = _reason;
    // Stays on through the question and the second try, so no other save can start until the
    // outcome is known.
    _form.setSaving(true);

    auto first = attempt(repository, productId, amount, increase, reason, notes, false);
    AdjustOutcome outcome = co_await first;
    // Without the sheet there is nobody to ask, so a change refused as too large is then left
    // unstored.
    if (self && outcome.tooLarge) {
        // A slip of the keyboard is likelier than a real change this size: stored only when meant.
        auto asking = VConfirmDialog::show(self, largeAdjustmentText(ctx, stockProductName(_product, ctx.isRtl()), increase, *outcome.tooLarge),
                                           ctx.text(QStringLiteral("Unusually large adjustment"), QStringLiteral("تعديل كبير بشكل غير معتاد")),
                                           {.icon = MaterialIcon::warning});
        const bool confirmed = co_await asking;
        // A yes counts only while the sheet still exists; otherwise no second try is made.
        if (confirmed && self) {
            auto again = attempt(repository, productId, amount, increase, reason, notes, true);
            // Replaces the whole outcome, clearing `tooLarge`, so the second try is reported like
            // a first one. If the user declines, the old outcome stays, no branch below matches,
            // and the sheet remains open without a message.
            outcome = co_await again;
        }
    }
    // From here on members are used again, which is allowed only if the sheet survived the waits.
    if (!self)
        co_return;
    _form.setSaving(false);
    if (outcome.stored) {
        scope = ProviderScope::of(this);
        // The summary was computed from the stock before this change, so it is marked to be read
        // again.
        if (scope)
            scope->invalidate(stockSummaryProvider);
        stockToast(where, ctx.text(QStringLiteral("Stock adjusted successfully"), QStringLiteral("تم تعديل المخزون بنجاح")),
                   VToastKind::ok);
        // Closing comes last because the message above takes its language through ctx, which is
        // built on this sheet.
        if (VModalLayer *layer = VModalLayer::of(this))
            layer->finish(true);
    } else if (outcome.refused) {
        // The store words its two refusals in English for the log; the sheet says each its own way.
        const bool missing = outcome.refused->message() == QLatin1String("Product not found");
        stockToast(where,
                   missing ? ctx.text(QStringLiteral("Product not found"), QStringLiteral("المنتج غير موجود"))
                           : ctx.text(QStringLiteral("Cannot decrease stock below zero"),
                                      QStringLiteral("لا يمكن تقليل المخزون إلى أقل من صفر")),
                   VToastKind::danger);
    } else if (outcome.failure) {
        stockToast(where, stockErrorText(this, outcome.failure), VToastKind::danger);
    }
}

} // namespace velmora
