/*
 * Shows one stored return, of either kind, and runs the step its status allows. Each twin's
 * constructor passes the base a Kind and calls start, which sets the _watch and _invalidate
 * closures before _start uses them. A finished read is turned into a ReturnDetailView by viewOf,
 * and _build makes the whole page anew from that view, on a language or theme change too. The
 * button leads through runStep to stepOn, which calls the repository write named in the Kind. A
 * write that succeeds invalidates the providers, and the read that follows brings the new status
 * and so the new button.
 */
#include "features/returns/ui/screens/return_detail_screen.h"

#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/theme/app_metrics.h"
#include "core/utils/formatters.h"
#include "core/utils/while_alive.h"
#include "features/returns/providers/return_providers.h"
#include "features/returns/ui/widgets/return_form_parts.h"
#include "features/returns/ui/widgets/return_status_badge.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_fill_box.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Built during static initialisation, before any screen exists. The id in the path goes to the
// constructor as text: "/returns/sales/42" opens the sales twin with "42".
const ScreenRegistration returnDetailScreens{
    {"/returns/sales/:id", [](const RouteMatch &m) -> QWidget * { return new SalesReturnDetailScreen(m.pathParameter(QStringLiteral("id"))); }},
    {"/returns/purchase/:id", [](const RouteMatch &m) -> QWidget * {
         return new PurchaseReturnDetailScreen(m.pathParameter(QStringLiteral("id")));
     }},
};

// One fixed width for each header label, so the values beside them start at the same column.
constexpr int kLabelColumn = 120;

// Overloaded for the two kinds. The twins pass &viewOf to start with the type spelled out as a
// template argument, and that type picks the overload.
ReturnDetailView viewOf(const SalesReturnWithItems &r)
{
    // The values are matched to ReturnDetailView's fields by position. Reason, notes and refund
    // method have the same type, so a changed field order in the struct would still compile and
    // show them under the wrong labels. The closing {} is the empty line list, filled below.
    ReturnDetailView v{r.salesReturn.returnNumber, r.salesReturn.status,  r.salesReturn.returnDate, r.salesReturn.totalAmount,
                       r.salesReturn.reason,       r.salesReturn.notes,   r.salesReturn.refundMethod, {}};
    for (const SalesReturnItem &item : r.items)
        v.lines.push_back({item.productName, item.quantity, item.unitPrice, item.total});
    return v;
}

ReturnDetailView viewOf(const PurchaseReturnWithItems &r)
{
    // A purchase return carries no refund method; the nullopt in that place is what keeps its row
    // out of the header.
    ReturnDetailView v{r.purchaseReturn.returnNumber, r.purchaseReturn.status, r.purchaseReturn.returnDate,
                       r.purchaseReturn.totalAmount,  r.purchaseReturn.reason, r.purchaseReturn.notes,
                       std::nullopt,                  {}};
    for (const PurchaseReturnItem &item : r.items)
        v.lines.push_back({item.productName, item.quantity, item.unitPrice, item.total});
    return v;
}

// Holds the repository until its write has ended. An approval refused past what its sale or
// invoice has left is told in the page's language, not in the store's words (a page gone by then
// is told nothing).
QCoro::Task<std::optional<QString>> stepOn(std::shared_ptr<ReturnRepository> repository, QCoro::Task<void> (ReturnRepository::*write)(QString),
                                           QString id, QPointer<const QWidget> page, ReturnKind kind)
{
    // Failures become the returned text instead of leaving the coroutine: a text means refused or
    // failed, nullopt means the write ended well.
    try {
        // A shared_ptr has no ->* operator, so the repository is dereferenced first. Id and
        // repository are parameters held by value in the coroutine's frame, so neither depends on
        // the screen while the write runs.
        auto writing = ((*repository).*write)(std::move(id));
        co_await writing;
    } catch (const ReturnLimitException &e) {
        // The page may have been destroyed during the wait. QPointer is null then, and the plain
        // exception text is returned, because the translated one needs a living widget to find its
        // language.
        if (page)
            co_return returnLimitText(page, e.lineName(), e.left(), notOnSourceText(page, kind));
        co_return exceptionText(std::current_exception());
    } catch (...) {
        co_return exceptionText(std::current_exception());
    }
    co_return std::nullopt;
}

// An absent text and an empty one count alike, so a return stored with an empty reason gets no
// bare label in the header.
bool hasText(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

} // namespace

// Makes the frame and its three faces but reads nothing; the labels stay empty until _start sets
// up the watchers. The derived constructor has to call start afterwards, or no read is ever
// followed.
ReturnDetailScreen::ReturnDetailScreen(Kind kind, QString id, QWidget *parent)
    : DocumentFrame(QString(), {.spacing = 0, .top = 0, .bottom = 0}, parent), _kind(std::move(kind)), _id(std::move(id))
{
    // Reads the member, not the parameter: kind was moved from in the initialiser list.
    setObjectName(_kind.objectName);
    auto *loading = busyRingPage(28, body());
    _error = new VText(QString(), {}, body());
    _error->setObjectName(QStringLiteral("returnDetailError"));
    _error->setAlignment(Qt::AlignCenter);
    _none = new VText(QString(), {}, body());
    _none->setObjectName(QStringLiteral("returnDetailNone"));
    _none->setAlignment(Qt::AlignCenter);
    setFaces(loading, _error, _none);
    // The page is built whole with its own room; it keeps to a readable width, centred.
    column()->setContentsMargins(0, 0, 0, 0);
    content()->setMaximumWidth(760);
    scroll()->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

ReturnDetailScreen::~ReturnDetailScreen() = default;

// Called last by start, because its final line needs _watch to be set already.
void ReturnDetailScreen::_start()
{
    // The page's words are fixed when its widgets are made, so a change of language means building
    // it again. Title and no-data text live outside the page and are simply set anew; with no view
    // there is no page to redo.
    ResponsiveContext::watchL10n(this, whileAlive(this, [this](const AppLocalizations &) {
        const ResponsiveContext ctx(this);
        setLayoutDirection(ctx.isRtl() ? Qt::RightToLeft : Qt::LeftToRight);
        appBar()->setTitle(ctx.text(_kind.titleEn, _kind.titleAr));
        _none->setText(ctx.text(QStringLiteral("No data available"), QStringLiteral("لا توجد بيانات")));
        if (_view)
            _build();
    }));
    ResponsiveContext::watchTheme(this, whileAlive(this, [this](const ThemeData &theme) {
        // These two labels are made once and outlive each page, so they are restyled in place,
        // while the page takes its colours from a rebuild.
        _error->setTextStyle(theme.textTheme.bodyMedium.withColor(theme.colorScheme.error));
        _none->setTextStyle(theme.textTheme.bodyMedium.withColor(theme.kit.muted));
        if (_view)
            _build();
    }));
    _watch();
}

// Dropping the view also stops the language and theme watchers from rebuilding a page behind the
// error, and makes runStep return at once. The text is shown as handed over and does not change
// with the language.
void ReturnDetailScreen::_showFailure(const QString &failure)
{
    _view.reset();
    _error->setText(failure);
    showError();
}

// An empty view means the read ended without finding a return, which is not a failure and has its
// own face.
void ReturnDetailScreen::_showView()
{
    if (!_view) {
        showNotFound();
        return;
    }
    _build();
    showContent();
}

// Replaces the page instead of updating it, so a status change cannot leave behind a button or row
// of the former status.
void ReturnDetailScreen::_build()
{
    // deleteLater keeps the old page alive until control is back in the event loop; hiding it
    // first keeps it from showing beside the new one.
    if (_page) {
        _page->hide();
        _page->deleteLater();
    }
    // These point into the page just given up, so they must be cleared before anything reads them.
    // Clearing _action matters twice: a status without a step never assigns it, and the check near
    // the end relies on finding null.
    _number = nullptr;
    _badge = nullptr;
    _total = nullptr;
    _action = nullptr;
    _infoRows.clear();
    _lineTexts.clear();
    if (!_view)
        return;

    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const TextTheme &t = theme->textTheme;
    const KitColors &kit = theme->kit;
    const QColor onSurface = theme->colorScheme.onSurface;
    const ReturnDetailView &v = *_view;

    _page = new QWidget(content());
    QWidget *column = _page;
    auto *col = new QVBoxLayout(column);
    const int inset = int(ctx.contentPadding());
    col->setContentsMargins(inset, 12, inset, 24);
    col->setSpacing(10);
    // The local variable column hides the frame's method of that name, hence the explicit this.
    this->column()->addWidget(_page);

    // The header: number and status, then the rows that have something to say.
    auto *header = new QWidget(column);
    auto *h = columnIn(header, {}, 10);
    auto *numberRow = rowIn(nullptr, {}, 10);
    _number = new VMonoText(v.returnNumber, {.size = VMonoSize::lg, .fontWeight = 700, .maxLines = 1, .overflow = VTextOverflow::ellipsis},
                            header);
    _number->setObjectName(QStringLiteral("returnDetailNumber"));
    _number->setAlignment(ctx.isRtl() ? Qt::AlignRight : Qt::AlignLeft);
    numberRow->addWidget(_number, 1);
    _badge = new ReturnStatusBadge(v.status, header);
    numberRow->addWidget(_badge, 0, Qt::AlignVCenter);
    h->addLayout(numberRow);
    QColor labelColour = onSurface;
    labelColour.setAlphaF(0.6);
    // Adds the visible row and its "label: value" text together, so infoRows always matches what
    // the header shows, in the same order.
    auto addRow = [&](const QString &label, const QString &value) {
        auto *row = rowIn(nullptr, {}, 8);
        auto *l = new VText(label, t.bodySmall.withColor(labelColour), header);
        l->setFixedWidth(kLabelColumn);
        row->addWidget(l, 0, Qt::AlignTop);
        auto *value_ = new VText(value, t.bodyMedium.withColor(kit.text), header);
        row->addWidget(value_, 1, Qt::AlignTop);
        h->addLayout(row);
        _infoRows << label + QStringLiteral(": ") + value;
    };
    // The date has a row on every return; the rows after it appear only when they hold text.
    addRow(ctx.text(QStringLiteral("Return Date"), QStringLiteral("تاريخ المرتجع")), Formatters::date(v.returnDate));
    // In English the stored word ("bank"), as the detail has always read it.
    if (hasText(v.refundMethod))
        addRow(ctx.text(QStringLiteral("Refund Method"), QStringLiteral("طريقة الاسترداد")),
               ctx.text(*v.refundMethod, refundMethodWords(*v.refundMethod).arabic));
    if (hasText(v.reason))
        addRow(ctx.text(QStringLiteral("Reason"), QStringLiteral("السبب")), *v.reason);
    if (hasText(v.notes))
        addRow(ctx.text(QStringLiteral("Notes"), QStringLiteral("ملاحظات")), *v.notes);
    col->addWidget(new VCard(header, {.padding = QMargins(16, 14, 16, 14)}, column));

    auto *itemsTitle = new VText(ctx.text(QStringLiteral("Return Items"), QStringLiteral("عناصر المرتجع")),
                                 t.titleMedium.withWeight(700).withColor(kit.text), column);
    col->addSpacing(4);
    col->addWidget(itemsTitle);
    // The line's total is the stored figure and is not worked out here. A line of 2 at 10 with a
    // stored total of 23 shows 23, not 20.
    for (const ReturnDetailView::Line &line : v.lines) {
        const QString figures = ReturnLineList::plainDecimal(line.quantity) + QStringLiteral(" x ") + Formatters::amount(line.unitPrice);
        const QString total = Formatters::amount(line.total);
        const ReturnLineFace face = returnLineFace(line.productName, 2, figures, total, t.titleSmall.withWeight(700).withColor(kit.text), this);
        auto *card = new VCard(face.body, {.padding = QMargins(14, 10, 14, 10)}, column);
        card->setObjectName(QStringLiteral("returnDetailLine"));
        col->addWidget(card);
        _lineTexts << line.productName + QStringLiteral(" — ") + figures + QStringLiteral(" — ") + total;
    }

    QColor tint = theme->colorScheme.primaryContainer;
    tint.setAlphaF(0.3);
    auto *totalBox = new VFillBox(tint, AppCorner::card, column);
    auto *totalRow = new QHBoxLayout(totalBox);
    totalRow->setContentsMargins(16, 14, 16, 14);
    totalRow->addWidget(new VText(ctx.text(QStringLiteral("Return Total"), QStringLiteral("إجمالي المرتجع")),
                                  t.titleMedium.withWeight(600).withColor(kit.text), totalBox),
                        1, Qt::AlignVCenter);
    // Kept left to right in the Arabic layout too, so the parts of the amount are not reordered.
    _total = new VText(Formatters::amount(v.totalAmount), t.titleLarge.withWeight(700).withColor(theme->colorScheme.primary), totalBox);
    _total->setObjectName(QStringLiteral("returnDetailTotal"));
    _total->setLayoutDirection(Qt::LeftToRight);
    totalRow->addWidget(_total, 0, Qt::AlignVCenter);
    col->addWidget(totalBox);

    // The status alone decides the button: a draft can be approved, an approved return reversed,
    // and with any other status _action stays null and no button row is added.
    if (v.status == ReturnStatus::draft) {
        // A QCoro task starts running when it is called and goes on after its Task object is
        // dropped, so the local variable need not outlive the click.
        _action = new VButton(ctx.text(QStringLiteral("Approve Return"), QStringLiteral("اعتماد المرتجع")), whileAlive(this, [this] {
            auto running = runStep(Step::approve);
            Q_UNUSED(running);
        }), {.variant = VButtonVariant::primary, .size = VButtonSize::md}, column);
    } else if (v.status == ReturnStatus::approved) {
        _action = new VButton(ctx.text(QStringLiteral("Reverse Return"), QStringLiteral("عكس المرتجع")), whileAlive(this, [this] {
            auto running = runStep(Step::reverse);
            Q_UNUSED(running);
        }), {.variant = VButtonVariant::outlined, .size = VButtonSize::md, .color = theme->colorScheme.error}, column);
    }
    if (_action) {
        _action->setObjectName(QStringLiteral("returnDetailAction"));
        col->addSpacing(6);
        auto *actionRow = new QHBoxLayout;
        actionRow->addWidget(_action);
        actionRow->addStretch(1);
        col->addLayout(actionRow);
        // A language or theme change can rebuild the page in the middle of a step; the fresh
        // button has to take over the busy state, or it would look ready to press.
        _applyBusy();
    }
    col->addStretch(1);
}

// Serves as the callback given to _steps and is also called by _build. A page without a button has
// nothing to update.
void ReturnDetailScreen::_applyBusy()
{
    if (!_action)
        return;
    _action->setLoading(_steps.busy());
    _action->setEnabled(!_steps.busy());
}

// Does nothing until a return is in view, or when there is no provider scope to take the
// repository from.
QCoro::Task<void> ReturnDetailScreen::runStep(Step step)
{
    if (!_view || !scope())
        co_return;
    const ResponsiveContext ctx(this);
    const bool approving = step == Step::approve;
    const QString heading = approving ? ctx.text(QStringLiteral("Approve Return"), QStringLiteral("اعتماد المرتجع"))
                                      : ctx.text(QStringLiteral("Reverse Return"), QStringLiteral("عكس المرتجع"));
    const QString question =
        approving ? ctx.text(QStringLiteral("Approve this return? Its quantities are moved in stock."),
                             QStringLiteral("هل تريد اعتماد هذا المرتجع؟ ستُحرَّك كمياته في المخزون."))
                  : ctx.text(QStringLiteral("Reverse this return? The stock its approval moved is taken back."),
                             QStringLiteral("هل تريد عكس هذا المرتجع؟ ستُعاد حركة المخزون التي أحدثها اعتماده."));
    // All wording is settled before the first wait, so the question and the success message are in
    // the language in use when the button was pressed.
    const QString success = approving ? ctx.text(QStringLiteral("Return approved successfully"), QStringLiteral("تم اعتماد المرتجع بنجاح"))
                                      : ctx.text(QStringLiteral("Return reversed successfully"), QStringLiteral("تم عكس المرتجع بنجاح"));
    // Only a reversal is marked destructive and gets the warning icon. The write is picked from
    // the Kind here, which lets both twins share this method.
    auto running = _steps.run({.title = heading, .question = question, .done = success},
                              {.destructive = !approving, .icon = approving ? MaterialIcon::checkCircle : MaterialIcon::warning},
                              [this, write = approving ? _kind.approve : _kind.reverse] {
                                  // The repository is read when the step is actually run, not when
                                  // the question is put. Passing this makes the QPointer that
                                  // stepOn checks after its wait.
                                  return stepOn(scope()->read(returnRepositoryProvider), write, _id, this, _kind.returnKind);
                              });
    // The step has done its work whether or not the screen is still shown; the list behind it
    // follows the table by itself, so a screen that has gone needs nothing read again.
    if (co_await running && scope())
        _invalidate(scope());
}

bool ReturnDetailScreen::showsLoading() const
{
    return showing(loadingFace());
}

bool ReturnDetailScreen::showsNoData() const
{
    return showing(_none);
}

QString ReturnDetailScreen::noDataText() const
{
    return _none->text();
}

// The label keeps its last text after a later read succeeds, so the face is checked before the
// text is given out.
QString ReturnDetailScreen::errorText() const
{
    return showing(_error) ? _error->text() : QString();
}

// Empty until a page has been built. A later failure clears _view but not the page, so the last
// number built is still returned then.
QString ReturnDetailScreen::numberText() const
{
    return _number ? _number->text() : QString();
}

QString ReturnDetailScreen::totalText() const
{
    return _total ? _total->text() : QString();
}

// ---- the twins ----

SalesReturnDetailScreen::SalesReturnDetailScreen(QString id, QWidget *parent)
    : ReturnDetailScreen({QStringLiteral("salesReturnDetail"), ReturnKind::Sales, QStringLiteral("Sales Returns"), QStringLiteral("مرتجعات المبيعات"),
                          &ReturnRepository::approveSalesReturn, &ReturnRepository::reverseSalesReturn},
                         std::move(id), parent)
{
    // start keeps references to both providers, not copies, so they have to outlive the screen. It
    // also needs _id, which the base constructor has set by now.
    start<SalesReturnWithItems>(salesReturnDetailProvider, salesReturnListProvider, &viewOf);
}

// Differs from the sales twin only in what it hands over: names, titles, the two repository writes
// and the providers.
PurchaseReturnDetailScreen::PurchaseReturnDetailScreen(QString id, QWidget *parent)
    : ReturnDetailScreen({QStringLiteral("purchaseReturnDetail"), ReturnKind::Purchase, QStringLiteral("Purchase Returns"), QStringLiteral("مرتجعات المشتريات"),
                          &ReturnRepository::approvePurchaseReturn, &ReturnRepository::reversePurchaseReturn},
                         std::move(id), parent)
{
    start<PurchaseReturnWithItems>(purchaseReturnDetailProvider, purchaseReturnListProvider, &viewOf);
}

} // namespace velmora
