/*
 * Shows one supplier payment and runs two actions on it through the repository. The constructor
 * draws the payment's own rows, puts a busy ring in the attempt area and starts _load, which reads
 * the latest queue entry and has _showAttempt replace the ring. retry and remove both refuse to
 * start while _busy is set, and both check a QPointer after an await before touching the sheet
 * again. Success goes through _closeWith, which shows a toast and finishes the modal layer; a
 * failure shows a toast and leaves the sheet open.
 */
#include "features/purchase/ui/widgets/pending_payment_sheet.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/failure_of.h"
#include "core/platform/provider_scope.h"
#include "core/theme/app_metrics.h"
#include "core/theme/ledger_accents.h"
#include "core/utils/formatters.h"
#include "core/utils/while_alive.h"
#include "features/purchase/data/supplier_payment_repository.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/layouts/layout_items.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/tinted_frame.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>

namespace velmora {

namespace {

// One width for the captions of the payment rows and the attempt rows, so that the values of both
// blocks start on the same line.
constexpr int kLabelWidth = 96;
constexpr int kToastMs = 4000;

// A "label: value" row, whose text is also kept in `texts`.
void addRow(QVBoxLayout *column, QWidget *parent, QStringList &texts, const QString &label, const QString &value, bool ltrValue = false)
{
    // The caller's list is _rows or _attemptTexts, which rowTexts and attemptTexts give back.
    // Filling it here keeps those texts in step with the labels shown.
    texts << label + QStringLiteral(": ") + value;
    const auto theme = ResponsiveContext(parent).theme();
    auto *row = rowIn(nullptr, {}, 8);
    auto *caption = new VText(label, theme->textTheme.bodyMedium.withColor(theme->kit.muted), parent);
    caption->setFixedWidth(kLabelWidth);
    row->addWidget(caption, 0, Qt::AlignTop);
    auto *shown = new VText(value, theme->textTheme.bodyMedium.withWeight(600).withColor(theme->kit.text), parent);
    // Figures run left to right and still stand next to their label on the right.
    if (ltrValue)
        shown->setLayoutDirection(Qt::LeftToRight);
    // For a left-to-right value trailing is the right edge; for the others leading is the right
    // edge too, as the sheet runs right to left.
    shown->setAlignment(ltrValue ? Qt::AlignTrailing : Qt::AlignLeading);
    // The stretch gives the value the width the caption leaves, and the alignment then decides
    // where the text stands in it.
    row->addWidget(shown, 1);
    column->addLayout(row);
}

} // namespace

PendingPaymentSheet::PendingPaymentSheet(SupplierPayment payment, std::shared_ptr<SupplierPaymentRepository> payments,
                                         QWidget *parent)
    : QWidget(parent), _payment(std::move(payment)), _payments(std::move(payments))
{
    setObjectName(QStringLiteral("pendingPaymentSheet"));
    // Arabic whatever the language.
    setLayoutDirection(Qt::RightToLeft);
    const auto theme = ResponsiveContext(parent ? parent : this).theme();
    const KitColors &kit = theme->kit;
    auto *column = columnIn(this, QMargins(20, 4, 20, 20), 10);
    column->addWidget(new VText(QStringLiteral("دفعة مورد — قيد الإرسال"), theme->textTheme.titleLarge.withWeight(700).withColor(kit.text), this));

    addRow(column, this, _rows, QStringLiteral("المبلغ"), Formatters::amount(_payment.amount), true);
    addRow(column, this, _rows, QStringLiteral("طريقة الدفع"), _payment.paymentMethod);
    // Null and empty both leave the row out. As null is read as empty here, the dereference below
    // has a value; the notes further down work the same way.
    if (!_payment.checkNumber.value_or(QString()).isEmpty())
        addRow(column, this, _rows, QStringLiteral("رقم الشيك"), *_payment.checkNumber);
    addRow(column, this, _rows, QStringLiteral("التاريخ"), Formatters::date(_payment.paymentDate), true);
    if (!_payment.notes.value_or(QString()).isEmpty())
        addRow(column, this, _rows, QStringLiteral("ملاحظات"), *_payment.notes);

    // The ring sits in the column that _showAttempt clears, so it goes away with the first result
    // and needs no pointer of its own.
    _attempt = new QWidget(this);
    _attemptColumn = columnIn(_attempt, QMargins(0, 8, 0, 8), 8);
    _attemptColumn->addWidget(new BusyRing(24, _attempt), 0, Qt::AlignHCenter);
    column->addWidget(_attempt);

    auto *buttons = rowIn(nullptr, {}, 10);
    _delete = new VButton(QStringLiteral("حذف"), whileAlive(this, [this] {
        remove();
    }), {.variant = VButtonVariant::outlined, .expanded = true, .icon = MaterialIcon::delete_, .color = kit.danger}, this);
    _delete->setObjectName(QStringLiteral("deletePendingPayment"));
    _retry = new VButton(QStringLiteral("إعادة المحاولة"), whileAlive(this, [this] {
        retry();
    }), {.expanded = true, .icon = MaterialIcon::refresh}, this);
    _retry->setObjectName(QStringLiteral("retryPendingPayment"));
    buttons->addWidget(_delete, 1);
    buttons->addWidget(_retry, 1);
    column->addLayout(buttons);
    column->addStretch(1);

    // Must stay last: a QCoro task runs at once up to its first suspension, so if the read is
    // ready immediately, _showAttempt runs inside this constructor and needs _attempt and
    // _attemptColumn.
    _load();
}

QStringList PendingPaymentSheet::attemptTexts() const
{
    return _attemptTexts;
}

QCoro::Task<void> PendingPaymentSheet::_load()
{
    QPointer<PendingPaymentSheet> self(this);
    // Repository and id are copied into the coroutine, which may outlive the sheet and its
    // members.
    std::shared_ptr<SupplierPaymentRepository> payments = _payments;
    const QString id = _payment.id;
    std::optional<SyncQueueData> entry;
    try {
        auto reading = payments->latestQueueEntry(id);
        entry = co_await reading;
    } catch (...) {
        // A failed read is logged and goes no further: the entry stays empty, and the sheet shows
        // the same text as for a payment without an attempt.
        debugLog(QStringLiteral("PendingPaymentSheet"), exceptionText(std::current_exception()));
    }
    if (!self)
        co_return;
    // The entry is stored before _showAttempt is called, since that method reads the member and
    // takes no argument.
    self->_entry = std::move(entry);
    self->_loading = false;
    self->_showAttempt();
}

// Widgets and texts are cleared together and filled again side by side, so attemptTexts matches
// what is shown. Before the first call it is empty, even though the ring is visible.
void PendingPaymentSheet::_showAttempt()
{
    dropLayoutItems(_attemptColumn);
    _attemptTexts.clear();
    const auto theme = ResponsiveContext(this).theme();
    const KitColors &kit = theme->kit;
    if (!_entry) {
        const QString none = QStringLiteral("لا توجد محاولة إرسال بعد.");
        _attemptColumn->addWidget(new VText(none, theme->textTheme.bodyMedium.withColor(kit.muted), _attempt));
        _attemptTexts << none;
        return;
    }
    const QString caption = QStringLiteral("محاولة الإرسال:");
    _attemptColumn->addWidget(new VText(caption, theme->textTheme.labelLarge.withWeight(700).withColor(kit.text), _attempt));
    _attemptTexts << caption;
    addRow(_attemptColumn, _attempt, _attemptTexts, QStringLiteral("الحالة"), _entry->status);
    addRow(_attemptColumn, _attempt, _attemptTexts, QStringLiteral("محاولات"), QString::number(_entry->retryCount));
    // A missing message is treated like an empty one, and neither draws the box.
    const QString error = _entry->errorMessage.value_or(QString());
    if (!error.isEmpty()) {
        auto *box = tintedFrame(_attempt, QStringLiteral("pendingError"), LedgerAccents::tint(kit.danger, 0.08), std::nullopt, AppCorner::chip);
        auto *inside = new QVBoxLayout(box);
        inside->setContentsMargins(10, 8, 10, 8);
        auto *text = new VText(error, theme->textTheme.bodySmall.withColor(kit.danger), box);
        text->setLayoutDirection(Qt::LeftToRight);
        inside->addWidget(text);
        _attemptColumn->addWidget(box);
        // The error is kept as it is, without the "label: value" form of the two rows before it.
        _attemptTexts << error;
    }
}

// The flag stops calls made from code, the disabled buttons stop taps; setting both here keeps
// them from drifting apart.
void PendingPaymentSheet::_setBusy(bool busy)
{
    _busy = busy;
    _retry->setEnabled(!busy);
    _delete->setEnabled(!busy);
}

void PendingPaymentSheet::_toast(const QString &message, bool ok)
{
    VToast::removeAll(this);
    VToast::show(this, message, {.durationMs = kToastMs, .kind = ok ? VToastKind::ok : VToastKind::danger});
}

// The toast comes first, because it uses this sheet as its context and finishing the layer may
// take the sheet away. The value is a bool to match the type showPendingPaymentSheet opens the
// sheet with.
void PendingPaymentSheet::_closeWith(const QString &message, bool ok)
{
    _toast(message, ok);
    if (VModalLayer *layer = VModalLayer::of(this))
        layer->finish(true);
}

QCoro::Task<void> PendingPaymentSheet::retry()
{
    if (_busy)
        co_return;
    // Set before the first await, so that a second call meets the check above while the first is
    // still running.
    _setBusy(true);
    QPointer<PendingPaymentSheet> self(this);
    std::shared_ptr<SupplierPaymentRepository> payments = _payments;
    const QString id = _payment.id;
    // failureOf turns the outcome into an optional text, none meaning success, so no try block is
    // needed here.
    auto resetting = failureOf(payments->retryQueued(id));
    const std::optional<QString> failure = co_await resetting;
    if (!self)
        co_return;
    // The buttons come back before the outcome is looked at, so after a failure the user can try
    // again or delete.
    self->_setBusy(false);
    if (failure) {
        self->_toast(QStringLiteral("خطأ: ") + *failure, false);
        co_return;
    }
    self->_closeWith(QStringLiteral("تمت إعادة الجدولة للإرسال"), true);
}

QCoro::Task<void> PendingPaymentSheet::remove()
{
    if (_busy)
        co_return;
    QPointer<PendingPaymentSheet> self(this);
    // Picks the wording of the question and nothing else: a null or empty server id gives the
    // delete text, any other id the reversal text. Whether the payment is reversed or deleted is
    // reported by removePending.
    const bool held = !_payment.serverId.value_or(QString()).isEmpty();
    const QString heading = held ? QStringLiteral("عكس سند الصرف") : QStringLiteral("حذف الدفعة");
    const QString body = held ? QStringLiteral("سيُنشَأ قيد معاكس (دائن ذمم موردين / مدين صندوق) ويُحدَّث رصيد الفاتورة المرتبطة تلقائياً. "
                                               "لا يمكن التراجع إلا بإنشاء قيد يدوي.")
                              : QStringLiteral("سيُحذف السجل محليّاً ولن يُعاد إرساله للسيرفر. هل أنت متأكد؟");
    auto asking = VConfirmDialog::show(this, body, heading,
                                       {.cancelLabel = QStringLiteral("إلغاء"), .confirmLabel = QStringLiteral("حذف"), .destructive = true,
                                        .dsIcon = VIconData::trash});
    const bool confirmed = co_await asking;
    // Cancelling ends here, before the busy state is set, and changes nothing.
    if (!self || !confirmed)
        co_return;
    self->_setBusy(true);
    std::shared_ptr<SupplierPaymentRepository> payments = self->_payments;
    const QString id = self->_payment.id;
    // Stays empty when the call throws, which is how the code below tells failure from success.
    std::optional<PendingPaymentRemoval> removal;
    QString failure;
    try {
        auto removing = payments->removePending(id);
        removal = co_await removing;
    } catch (const SupplierPaymentException &e) {
        // The repository's own exception carries a text that is shown as it is; anything else gets
        // the error prefix. Both handlers write to locals, because the sheet may be gone by now.
        failure = e.message();
    } catch (...) {
        failure = QStringLiteral("خطأ: ") + exceptionText(std::current_exception());
    }
    if (!self)
        co_return;
    self->_setBusy(false);
    if (!removal) {
        self->_toast(failure, false);
        co_return;
    }
    // The message follows what was really done, not the guess made for the question, in case the
    // two differ.
    self->_closeWith(*removal == PendingPaymentRemoval::reversed ? QStringLiteral("تم الحذف") : QStringLiteral("تم حذف الدفعة محلّيّاً"),
                     true);
}

QCoro::Task<void> showPendingPaymentSheet(QWidget *context, SupplierPayment payment)
{
    ProviderScope *scope = ProviderScope::of(context);
    auto *sheet = new PendingPaymentSheet(std::move(payment), scope->read(supplierPaymentRepositoryProvider), context);
    auto shown = VBottomSheet::show<bool>(context, sheet, {.maxHeightFactor = 1.0, .dragHandle = true});
    // The bool the sheet finishes with is dropped: callers learn that it closed, not how.
    co_await shown;
}

} // namespace velmora
