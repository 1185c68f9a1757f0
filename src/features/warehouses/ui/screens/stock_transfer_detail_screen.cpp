/*
 * Shows one transfer with its items and notes, and offers the steps its status still allows. Four
 * providers feed it: a change in the transfer, the warehouses or the language rebuilds the whole
 * page through _showTransfer, while a change in the items refills only the item list through
 * _showItems. The transfer and its items can arrive in either order, so _showTransfer ends by
 * calling _showItems, which does nothing until there is a container to fill. A step goes through a
 * shared runner that asks, writes and reports; the new status reaches the page through the watched
 * transfer, not from the step itself.
 */
#include "features/warehouses/ui/screens/stock_transfer_detail_screen.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/provider_scope.h"
#include "core/router/ui/screen_registry.h"
#include "core/utils/while_alive.h"
#include "features/warehouses/data/warehouse_repository.h"
#include "features/warehouses/providers/stock_transfer_providers.h"
#include "features/warehouses/providers/warehouse_providers.h"
#include "features/warehouses/quantity_text.h"
#include "features/warehouses/ui/widgets/stock_ui_support.h"
#include "features/warehouses/ui/widgets/stock_write.h"
#include "features/warehouses/ui/widgets/transfer_header_card.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/layouts/layout_items.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_sub_heading.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <exception>

namespace velmora {

namespace {

// The id segment of the path becomes the transfer the page follows for its whole life.
const ScreenRegistration transferDetailScreens{
    {"/warehouses/transfers/:id",
     [](const RouteMatch &m) -> QWidget * { return new StockTransferDetailScreen(m.pathParameter(QStringLiteral("id"))); }},
};

using TransferSnapshot = StreamSnapshot<std::optional<StockTransfer>>;
using ItemsSnapshot = StreamSnapshot<std::vector<StockTransferItem>>;

// A step's name: its button's label and its question's title.
QString stepTitle(const ResponsiveContext &ctx, StockTransferDetailScreen::Step step)
{
    // The cancel case leaves the switch for the return below it, so the function returns a text on
    // each path.
    switch (step) {
    case StockTransferDetailScreen::Step::confirm:
        return ctx.text(QStringLiteral("Confirm transfer"), QStringLiteral("تأكيد التحويل"));
    case StockTransferDetailScreen::Step::receive:
        return ctx.text(QStringLiteral("Receive transfer"), QStringLiteral("استلام التحويل"));
    case StockTransferDetailScreen::Step::cancel:
        break;
    }
    return ctx.text(QStringLiteral("Cancel transfer"), QStringLiteral("إلغاء التحويل"));
}

VText *centred(QWidget *parent)
{
    auto *text = new VText(QString(), ResponsiveContext(parent).textTheme().bodyMedium, parent);
    text->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    return text;
}

} // namespace

// The runner gets a callback that brings the buttons in line with its busy state. The constructor
// creates no buttons, which is why _applyBusy tests both pointers.
StockTransferDetailScreen::StockTransferDetailScreen(QString transferId, QWidget *parent)
    : DocumentFrame(QString(), {.spacing = 10, .top = 12, .bottom = 16}, parent), _id(std::move(transferId)),
      _steps(this, [this] { _applyBusy(); })
{
    setObjectName(QStringLiteral("stockTransferDetail"));
    // A new transfer replaces the pages it was made on: back then leads to the list.
    appBar()->setFallbackLocation(QStringLiteral("/warehouses/transfers"));
    auto *shimmer = new VLoadingShimmer({.type = VShimmerType::list, .count = 6}, body());
    _error = stockLoadErrorText(body());
    _none = centred(body());
    _none->setObjectName(QStringLiteral("transferNoData"));
    setFaces(shimmer, _error, _none);
    // The margins start empty, because _showTransfer sets them from the page's width each time it
    // builds the page.
    _actionRow = addActionBar(QStringLiteral("transferActions"), QMargins());

    if (auto *scope = this->scope()) {
        // One handler serves three providers of different value types, hence the generic lambda.
        // The value is ignored, and _showTransfer reads the snapshots itself.
        const auto showAll = whileAlive(this, [this](const auto &) { _showTransfer(); });
        scope->watch(this, transferProvider(_id), std::function<void(const TransferSnapshot &)>(showAll));
        scope->watch(this, allWarehousesStreamProvider, std::function<void(const WarehousesSnapshot &)>(showAll));
        scope->watch(this, transferItemsProvider(_id),
                     std::function<void(const ItemsSnapshot &)>(whileAlive(this, [this](const auto &) { _showItems(); })));
        scope->watch(this, appLocalizationsProvider, std::function<void(const std::shared_ptr<const AppLocalizations> &)>(showAll));
    }
}

StockTransferDetailScreen::~StockTransferDetailScreen() = default;

// Rebuilds the page from the present snapshots and can run at any time, also while a step is under
// way. It leaves the widgets to be made anew, so no pointer to a widget in the column may be kept
// across a call.
void StockTransferDetailScreen::_showTransfer()
{
    const ResponsiveContext ctx(this);
    // The texts are set before the data is looked at, so a change of language also reaches a page
    // that has no transfer to show.
    appBar()->setTitle(ctx.text(QStringLiteral("Transfer number"), QStringLiteral("رقم التحويل")));
    _none->setText(ctx.text(QStringLiteral("No data available"), QStringLiteral("لا توجد بيانات")));
    if (!scope())
        return;
    const TransferSnapshot snapshot = scope()->read(transferProvider(_id));
    // The data is optional twice over. An empty outer value means the stream has delivered nothing
    // yet or failed; an outer value holding an empty inner one means it answered that there is no
    // such transfer, and that case gets the not-found face.
    if (!showsSnapshotData(snapshot, _error) || !*snapshot.data) {
        if (snapshot.data)
            showNotFound();
        // With no transfer held, runStep returns at once, so a step cannot start from a page that
        // no longer shows one.
        _transfer.reset();
        actionBar()->hide();
        return;
    }
    _transfer = *snapshot.data;

    // The whole page is built anew: the status decides what it holds.
    clearColumn();
    dropLayoutItems(_actionRow);
    _header = nullptr;
    _notes = nullptr;
    _items = nullptr;
    _primary = _cancel = nullptr;

    const auto theme = ctx.theme();
    const StockTransfer &t = *_transfer;
    // The warehouses may not have been read yet. The header takes what there is, and the watch on
    // this provider rebuilds the page once they arrive.
    const WarehousesSnapshot warehouses = scope()->read(allWarehousesStreamProvider);
    QWidget *column = content();
    QVBoxLayout *col = this->column();
    // The room at the sides follows the width the page has now.
    const int inset = int(ctx.contentPadding());
    col->setContentsMargins(inset, 12, inset, 16);
    _actionRow->setContentsMargins(inset, 10, inset, 14);

    _header = new TransferHeaderCard(t, warehouses.data, column);
    col->addWidget(new VCard(_header, {.padding = QMargins(16, 14, 16, 14)}, column));

    col->addWidget(new VSubHeading(ctx.text(QStringLiteral("Transfer items"), QStringLiteral("أصناف التحويل")), column));
    // Only the empty container is made here. It has its own layout so that _showItems can replace
    // the rows without touching the rest of the page.
    _items = new QWidget(column);
    columnIn(_items, {}, 8);
    col->addWidget(_items);

    if (t.notes && !t.notes->isEmpty()) {
        col->addWidget(new VSubHeading(ctx.text(QStringLiteral("Notes"), QStringLiteral("ملاحظات")), column));
        _notes = new VText(*t.notes, theme->textTheme.bodyMedium, column);
        col->addWidget(_notes);
    }
    col->addStretch(1);

    // The actions bar, for a transfer that still has a step to take.
    const bool draft = t.status == StockTransferStatus::draft;
    const bool inTransit = t.status == StockTransferStatus::inTransit;
    if (draft || inTransit) {
        QWidget *bar = actionBar();
        // The handler keeps the status by value, as it was when the button was made. A change of
        // status rebuilds the page, and with it a button carrying the matching step.
        _primary = new VButton(stepTitle(ctx, draft ? Step::confirm : Step::receive),
                               whileAlive(this, [this, draft] { runStep(draft ? Step::confirm : Step::receive); }),
                               {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .expanded = true,
                                .icon = draft ? Glyphs::truck : MaterialIcon::checkCircle},
                               bar);
        _primary->setObjectName(QStringLiteral("transferPrimaryStep"));
        _cancel = new VButton(stepTitle(ctx, Step::cancel),
                              whileAlive(this, [this] { runStep(Step::cancel); }),
                              {.variant = VButtonVariant::outlined, .size = VButtonSize::lg, .expanded = true,
                               .icon = MaterialIcon::cancel, .color = theme->colorScheme.error},
                              bar);
        _cancel->setObjectName(QStringLiteral("transferCancelStep"));
        _actionRow->addWidget(_primary, 1);
        _actionRow->addWidget(_cancel, 1);
        // A rebuild can happen while a step is still running, for instance when its write changes
        // the watched transfer. The new buttons must then take over the busy state, or they would
        // be open to a second press.
        _applyBusy();
    }
    actionBar()->setVisible(draft || inTransit);
    showContent();
    // The container is new and empty, and the items may have been delivered long before, so
    // waiting for their next change could leave it blank.
    _showItems();
}

// Replaces the rows with the present items, an error text or a busy ring. It returns early when
// the items arrive before the transfer, as there is no container yet.
void StockTransferDetailScreen::_showItems()
{
    if (!scope() || !_items)
        return;
    // The cast relies on _showTransfer having given the container a vertical layout through
    // columnIn.
    auto *list = static_cast<QVBoxLayout *>(_items->layout());
    dropLayoutItems(list, 0, true);
    // Emptied before the data is checked, so itemTexts lists nothing while the items are being
    // read or have failed.
    _itemTexts.clear();
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const ItemsSnapshot items = scope()->read(transferItemsProvider(_id));
    // Data is asked for first, so an error is shown only when there are no items to show. An empty
    // list is data too and leaves the container without rows.
    if (!items.data) {
        if (items.error) {
            auto *error = new VText(*items.error, theme->textTheme.bodySmall.withColor(theme->colorScheme.error), _items);
            list->addWidget(error);
        } else {
            list->addWidget(new BusyRing(18, _items), 0, Qt::AlignHCenter);
        }
        return;
    }
    for (const StockTransferItem &item : *items.data) {
        auto *row = new QWidget(_items);
        auto *line = rowIn(row, QMargins(12, 8, 12, 8), 10);
        line->addWidget(new MaterialIconView(MaterialIcon::inventory2, 18, theme->kit.muted, row));
        auto *name = new VText(item.productName, theme->textTheme.bodyMedium, row);
        // A long product name takes at most two lines and is then cut short, so the quantity
        // beside it keeps its room.
        name->setMaxLines(2);
        name->setElide(true);
        line->addWidget(name, 1);
        const QString quantity = QStringLiteral("× ") + fmtQty(item.quantity);
        line->addWidget(new VMonoText(quantity, {.size = VMonoSize::md, .fontWeight = 700}, row));
        list->addWidget(new VCard(row, {.padding = QMargins(0, 0, 0, 0)}, _items));
        // Keeps the row as plain text for itemTexts: the product Sugar with a quantity formatted
        // as 3 gives "Sugar × 3".
        _itemTexts << item.productName + QLatin1Char(' ') + quantity;
    }
}

// Both buttons are disabled while any step runs, but the loading look goes on the primary one,
// also when the running step is the cancellation.
void StockTransferDetailScreen::_applyBusy()
{
    if (_primary) {
        _primary->setEnabled(!_steps.busy());
        _primary->setLoading(_steps.busy());
    }
    if (_cancel)
        _cancel->setEnabled(!_steps.busy());
}

// Prepares the question and the success text for a step and passes them to the runner together
// with the write. The caller chooses the step; here it is only required that a transfer is held
// and a scope exists.
QCoro::Task<void> StockTransferDetailScreen::runStep(Step step)
{
    if (!_transfer || !scope())
        co_return;
    const ResponsiveContext ctx(this);
    const QString title = stepTitle(ctx, step);
    QString message, success;
    switch (step) {
    case Step::confirm:
        message = ctx.text(QStringLiteral("Quantities will be deducted from the source warehouse."),
                           QStringLiteral("سيتم خصم الكميات من المستودع المصدر."));
        success = ctx.text(QStringLiteral("Transfer confirmed"), QStringLiteral("تم تأكيد التحويل"));
        break;
    case Step::receive:
        message = ctx.text(QStringLiteral("Quantities will be credited to the target warehouse."),
                           QStringLiteral("سيتم إضافة الكميات إلى المستودع الهدف."));
        success = ctx.text(QStringLiteral("Transfer received"), QStringLiteral("تم استلام التحويل"));
        break;
    case Step::cancel:
        message = ctx.text(QStringLiteral("This transfer will be cancelled. Quantities already deducted return to the source."),
                           QStringLiteral("سيتم إلغاء هذا التحويل، وتعاد الكميات المخصومة إلى المصدر."));
        success = ctx.text(QStringLiteral("Transfer cancelled"), QStringLiteral("تم إلغاء التحويل"));
        break;
    }
    // Cancelling is the one step marked as destructive, which also gives its question a different
    // icon.
    const bool destructive = step == Step::cancel;
    auto running = _steps.run({.title = title, .question = message, .done = success},
                              {.confirmLabel = title, .destructive = destructive,
                               .icon = destructive ? MaterialIcon::cancel : MaterialIcon::warehouse},
                              [this, step] {
                                  std::shared_ptr<StockTransferRepository> repository = scope()->read(stockTransferRepositoryProvider);
                                  return stockWriteFailure(step == Step::confirm   ? repository->confirmTransfer(_id)
                                                           : step == Step::receive ? repository->receiveTransfer(_id)
                                                                                   : repository->cancelTransfer(_id),
                                                           this);
                              });
    co_await running;
}

bool StockTransferDetailScreen::showsNoData() const
{
    return showing(_none);
}

QString StockTransferDetailScreen::noDataText() const
{
    return _none->text();
}

bool StockTransferDetailScreen::showsLoading() const
{
    return showing(loadingFace());
}

QString StockTransferDetailScreen::errorText() const
{
    // The label is read only while its face is showing, so the answer is empty whenever the page
    // shows something else.
    return showing(_error) ? _error->text() : QString();
}

QString StockTransferDetailScreen::numberText() const
{
    // The header exists only once _showTransfer has built a page; until then this and the getters
    // below that read the header answer empty or false.
    return _header ? _header->numberText() : QString();
}

QString StockTransferDetailScreen::statusText() const
{
    return _header ? _header->statusText() : QString();
}

QString StockTransferDetailScreen::fromText() const
{
    return _header ? _header->fromText() : QString();
}

QString StockTransferDetailScreen::toText() const
{
    return _header ? _header->toText() : QString();
}

bool StockTransferDetailScreen::showsPlaceholderLine() const
{
    return _header && _header->showsPlaceholderLine();
}

QStringList StockTransferDetailScreen::itemTexts() const
{
    return _itemTexts;
}

QString StockTransferDetailScreen::notesText() const
{
    // Empty both before a page has been built and for a transfer without notes, since the notes
    // widget is made only for a text that is not empty.
    return _notes ? _notes->text() : QString();
}

} // namespace velmora
