/*
 * Shows one opening inventory document and lets a draft be approved or cancelled. The constructor
 * builds the faces and the action bar, then follows the detail provider, and each read that
 * arrives goes to _showInvoice, which replaces _shown and redraws the column. approve() and
 * cancel() start only while _shown is a draft and hand the repository call to _steps as a task
 * that yields a failure text or none. Neither redraws the page: the write raises the revision
 * counter, which brings a fresh read.
 */
#include "features/opening_invoice/ui/screens/opening_invoice_detail_screen.h"

#include "core/platform/exception_text.h"
#include "core/router/app_router.h"
#include "core/router/ui/screen_registry.h"
#include "core/utils/while_alive.h"
#include "features/opening_invoice/providers/opening_invoice_providers.h"
#include "features/opening_invoice/ui/widgets/opening_invoice_widgets.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/sync_state_mark.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The ":id" part of the path becomes the document id, so "/opening-inventory/42" opens document
// "42". The screen is made without a parent, so the caller of the factory has to take it over.
const ScreenRegistration openingDetailScreens{
    {"/opening-inventory/:id",
     [](const RouteMatch &m) -> QWidget * { return new OpeningInvoiceDetailScreen(m.pathParameter(QStringLiteral("id"))); }},
};

// A step's failure as its toast tells it: the store's refusal in its own words, after `prefix`.
QCoro::Task<std::optional<QString>> stepFailure(QCoro::Task<void> step, QString prefix)
{
    std::optional<QString> failure;
    try {
        // The step is a by-value parameter, so it lives in this coroutine's frame until it has
        // finished. If it throws nothing, `failure` stays none, which stands for success.
        co_await step;
    } catch (const OpeningInvoiceValidationException &e) {
        // message() is used because what() would put the exception's class name in front of the
        // text.
        failure = prefix + e.message();
    } catch (...) {
        failure = prefix + exceptionText(std::current_exception());
    }
    co_return failure;
}

// The search goes through nested children as well, so the texts of a whole card are found from its
// outermost widget. Empty texts are left out.
QStringList textsIn(const QWidget *widget)
{
    QStringList out;
    for (const VText *t : widget->findChildren<VText *>())
        if (!t->text().isEmpty())
            out << t->text();
    return out;
}

} // namespace

// The faces, the action bar and its buttons are made before followDocument, because its callbacks
// use them.
OpeningInvoiceDetailScreen::OpeningInvoiceDetailScreen(QString id, QWidget *parent)
    : DocumentFrame(QStringLiteral("تفاصيل فاتورة أول المدة"), {.spacing = 10}, parent), _id(std::move(id)), _steps(this)
{
    setObjectName(QStringLiteral("openingInvoiceDetail"));
    setLayoutDirection(Qt::RightToLeft);
    const ResponsiveContext ctx(this);
    const KitColors &k = ctx.theme()->kit;
    const TextTheme texts = ctx.textTheme();

    auto *loading = busyRingPage(32, body());
    _error = new VText(QString(), texts.bodyMedium.withColor(k.danger), body());
    _error->setAlignment(Qt::AlignCenter | Qt::AlignVCenter);
    auto *notFound = new VText(QStringLiteral("غير موجودة"), texts.bodyLarge.withColor(k.muted), body());
    notFound->setObjectName(QStringLiteral("openingDetailNotFound"));
    notFound->setAlignment(Qt::AlignCenter | Qt::AlignVCenter);
    setFaces(loading, _error, notFound);

    const int inset = int(ctx.contentPadding());
    QHBoxLayout *actions = addActionBar(QStringLiteral("openingDetailActions"), QMargins(inset, 10, inset, 14));
    _cancel = new VButton(QStringLiteral("إلغاء"), whileAlive(this, [this] { cancel(); }),
                          {.variant = VButtonVariant::outlined, .size = VButtonSize::lg, .expanded = true, .icon = MaterialIcon::cancel, .color = k.danger},
                          actionBar());
    _cancel->setObjectName(QStringLiteral("openingDetailCancel"));
    actions->addWidget(_cancel, 1);
    _approve = new VButton(QStringLiteral("اعتماد"), whileAlive(this, [this] { approve(); }),
                           {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .expanded = true, .icon = MaterialIcon::check}, actionBar());
    _approve->setObjectName(QStringLiteral("openingDetailApprove"));
    // Stretch 2 against the cancel button's 1 gives approval about twice the width.
    actions->addWidget(_approve, 2);

    // A reload after a write keeps the document in view until the new read arrives.
    followDocument(
        openingInvoiceDetailProvider(_id), [this](std::optional<OpeningInvoiceWithItems> loaded) { _showInvoice(std::move(loaded)); },
        [this](const QString &failure) {
            // After a failed read no document counts as shown: the last callback below answers
            // false, and approve() and cancel() return at once. The bar is hidden because its
            // buttons would act on a document that is no longer in view.
            _shown.reset();
            actionBar()->hide();
            _error->setText(failure);
            showError();
        },
        [this] { return _shown.has_value(); });
}

OpeningInvoiceDetailScreen::~OpeningInvoiceDetailScreen() = default;

void OpeningInvoiceDetailScreen::_showInvoice(std::optional<OpeningInvoiceWithItems> loaded)
{
    _shown = std::move(loaded);
    // These point to the cards of the previous drawing. They are emptied before the early return
    // below, so headerTexts() and lineTexts() give empty lists when there is no document instead
    // of reaching for old cards.
    _header = nullptr;
    _lineCards.clear();
    // False without a document too, so the bar is hidden both for an unknown id and for an
    // approved or cancelled document.
    const bool draft = _shown && _shown->invoice.status == OpeningInvoiceStatus::draft;
    actionBar()->setVisible(draft);
    if (!redrawColumn(_shown.has_value()))
        return;
    const ResponsiveContext ctx(this);
    const KitColors &k = ctx.theme()->kit;
    const TextTheme texts = ctx.textTheme();
    // A reference into _shown, valid through this function because nothing below replaces _shown
    // and there is no co_await.
    const OpeningInvoice &invoice = _shown->invoice;

    auto *head = new QWidget;
    auto *headColumn = columnIn(head, {}, 8);
    auto *top = new QHBoxLayout;
    auto *number = new VMonoText(invoice.inventoryNumber, {.size = VMonoSize::lg, .fontWeight = 800}, head);
    number->setObjectName(QStringLiteral("openingDetailNumber"));
    number->setAlignment(ctx.isRtl() ? Qt::AlignRight : Qt::AlignLeft);
    top->addWidget(number, 1);
    top->addWidget(openingInvoiceStatusBadge(invoice.status, head), 0, Qt::AlignVCenter);
    headColumn->addLayout(top);
    // A stored NULL date reads as the epoch, so it appears as a day around the start of 1970, not
    // as a blank.
    headColumn->addWidget(new VText(QStringLiteral("التاريخ: ") + invoice.inventoryDate.toString(QStringLiteral("yyyy-MM-dd")),
                                    texts.bodyMedium.withColor(k.text), head));
    if (invoice.description && !invoice.description->isEmpty()) {
        auto *description = new VText(*invoice.description, texts.bodyMedium.withColor(k.textSoft), head);
        description->setMaxLines(4);
        headColumn->addWidget(description);
    }
    // The stored total, not a sum made here from the lines.
    headColumn->addWidget(new VText(QStringLiteral("إجمالي القيمة: ") + openingNumberText(invoice.totalValue),
                                    texts.bodyMedium.withWeight(700).withColor(k.text), head));
    headColumn->addWidget(new SyncStateMark(invoice.synced, {.name = QStringLiteral("openingSyncMark"), .stretch = true, .arabicOnly = true}, head));
    auto *headCard = new VCard(head, {.padding = QMargins(16, 14, 16, 14)}, content());
    headCard->setObjectName(QStringLiteral("openingDetailHeader"));
    _header = headCard;
    column()->addWidget(headCard);

    column()->addSpacing(6);
    column()->addWidget(new VText(QStringLiteral("البنود"), texts.titleMedium.withWeight(700).withColor(k.text), content()));
    for (const OpeningInvoiceItem &item : _shown->items) {
        auto *line = new QWidget;
        auto *row = rowIn(line, {}, 10);
        // Made without a widget because it is nested in `row` below; its texts therefore get
        // `line` as their parent explicitly.
        auto *texts2 = columnIn(nullptr, {}, 2);
        auto *name = new VText(item.productName, texts.titleSmall.withColor(k.text), line);
        name->setMaxLines(1);
        name->setElide(true);
        texts2->addWidget(name);
        texts2->addWidget(new VText(QStringLiteral("الكمية: ") + openingNumberText(item.quantity) + QStringLiteral("  ·  تكلفة الوحدة: ")
                                        + openingNumberText(item.unitCost),
                                    texts.bodySmall.withColor(k.muted), line));
        row->addLayout(texts2, 1);
        // The line's cost as read, for instance 30 for 12 units at 2.5; nothing is multiplied
        // here.
        row->addWidget(new VText(openingNumberText(item.totalCost), texts.bodyMedium.withWeight(700).withColor(k.text), line), 0,
                       Qt::AlignVCenter);
        auto *card = new VCard(line, {.padding = QMargins(14, 8, 14, 8)}, content());
        card->setObjectName(QStringLiteral("openingDetailLine"));
        _lineCards << card;
        column()->addWidget(card);
    }
    // Takes the leftover height, so that a short document keeps its cards at the top.
    column()->addStretch(1);
    showContent();
}

bool OpeningInvoiceDetailScreen::showsLoading() const
{
    return showing(loadingFace());
}

bool OpeningInvoiceDetailScreen::showsNotFound() const
{
    return showing(notFoundFace());
}

// _error keeps its last text after a later read succeeds, so the text counts only while its face
// is showing.
std::optional<QString> OpeningInvoiceDetailScreen::errorText() const
{
    if (!showing(_error))
        return std::nullopt;
    return _error->text();
}

QStringList OpeningInvoiceDetailScreen::headerTexts() const
{
    return _header ? textsIn(_header) : QStringList();
}

// One list for each line card, in the order of _shown->items.
QList<QStringList> OpeningInvoiceDetailScreen::lineTexts() const
{
    QList<QStringList> out;
    for (const QWidget *card : _lineCards)
        out << textsIn(card);
    return out;
}

QCoro::Task<void> OpeningInvoiceDetailScreen::approve()
{
    // A step still running blocks a second one, so a double tap starts one approval. The status
    // tested is that of the last read; the repository applies its own draft rule to the stored
    // document.
    if (!_steps.idle() || !scope() || !_shown || _shown->invoice.status != OpeningInvoiceStatus::draft)
        co_return;
    // The repository and the id are captured by value below, so the approval itself needs nothing
    // of the screen, which may be closed meanwhile.
    std::shared_ptr<OpeningInvoiceRepository> repository = scope()->read(openingInvoiceRepositoryProvider);
    const QString id = _id;
    auto approving = _steps.run({.title = QStringLiteral("اعتماد الفاتورة"),
                                 .question = QStringLiteral("سيتم تطبيق الكميات على المخزون وترحيل القيد المحاسبي (مدين المخزون / دائن "
                                                            "رأس المال). لا يمكن التراجع. متابعة؟"),
                                 .done = QStringLiteral("تم اعتماد الفاتورة"),
                                 .doneMs = 4000},
                                {.cancelLabel = QStringLiteral("إلغاء"), .confirmLabel = QStringLiteral("اعتماد"), .icon = MaterialIcon::checkCircle},
                                [repository, id] { return stepFailure(repository->approve(id), QStringLiteral("فشل الاعتماد: ")); });
    // The result is not used: the page stays open, and the next read shows the new status and
    // hides the bar.
    co_await approving;
}

QCoro::Task<void> OpeningInvoiceDetailScreen::cancel()
{
    if (!_steps.idle() || !scope() || !_shown || _shown->invoice.status != OpeningInvoiceStatus::draft)
        co_return;
    std::shared_ptr<OpeningInvoiceRepository> repository = scope()->read(openingInvoiceRepositoryProvider);
    // Fetched before the wait, because the screen may be gone afterwards; nothing after the
    // co_await touches a member.
    std::shared_ptr<AppRouter> router = AppRouter::of(this);
    const QString id = _id;
    auto cancelling = _steps.run({.done = QStringLiteral("تم إلغاء الفاتورة"), .doneKind = VToastKind::neutral, .doneMs = 4000, .asks = false}, {},
                                 [repository, id] { return stepFailure(repository->cancel(id), QStringLiteral("فشل الإلغاء: ")); });
    // co_await binds tighter than &&, so the step is awaited first and the router tested after it.
    // A false result leaves the page open on its document.
    if (co_await cancelling && router)
        router->pop();
}

} // namespace velmora
