/*
 * Shows the returns of one kind as cards under a strip of status chips, with sales and purchase
 * twins handing a shared screen their texts, routes and providers. The base constructor builds the
 * widgets first; then each twin's constructor calls start, which fills in the callbacks those
 * widgets use and begins watching. Snapshots from the list provider are turned into common rows
 * and handed to the grid. A chip tap only writes the filter provider, whose new value then marks
 * the chip. Contact names arrive later, card by card, through a provider family that each twin
 * keeps for itself.
 */
#include "features/returns/ui/screens/return_list_screen.h"

#include "core/platform/provider_scope.h"
#include "core/platform/task_future.h"
#include "core/router/app_router.h"
#include "core/router/ui/screen_registry.h"
#include "core/theme/return_colors.h"
#include "core/utils/while_alive.h"
#include "features/contacts/data/contact_repository.h"
#include "features/returns/providers/return_providers.h"
#include "features/returns/ui/widgets/return_card.h"
#include "features/returns/ui/widgets/return_icons.h"
#include "features/returns/ui/widgets/return_status_badge.h"
#include "features/returns/ui/widgets/return_status_chip.h"
#include "shared/extensions/responsive_context.h"
#include "shared/filters/ui/status_chip_strip.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/built_items.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_floating_button.h"
#include "shared/widgets/v_text.h"

#include <QCoroFuture>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {

const ScreenRegistration returnListScreens{
    {"/returns/sales", [](const RouteMatch &) -> QWidget * { return new SalesReturnListScreen; }},
    {"/returns/purchase", [](const RouteMatch &) -> QWidget * { return new PurchaseReturnListScreen; }},
};

// The chips' filters, in their order; none: every status.
const std::optional<QString> &filterValue(int index)
{
    // The order is shared with the colours in the constructor and with _chips, so an entry added
    // or moved here has to be added or moved there too. The index is not checked: 0 to 3 are the
    // valid ones.
    static const std::optional<QString> values[] = {std::nullopt, ReturnStatus::draft, ReturnStatus::approved, ReturnStatus::reversed};
    return values[index];
}

// A return names its party as it was made: a contact whose delete still waits for the server keeps
// its name on the card.
QCoro::Task<std::optional<QString>> contactNameOf(std::shared_ptr<ContactRepository> contacts, QString id)
{
    // The repository and the id are taken by value, so the coroutine's own frame keeps both alive
    // across the wait.
    auto reading = contacts->getNamedById(id);
    const std::optional<Contact> contact = co_await reading;
    if (!contact)
        co_return std::nullopt;
    co_return contact->name;
}

// The name of the contact with that local id, or none; each list has its own, looked up while a
// card shows it.
using ContactNameFamily = ProviderFamily<QFuture<std::optional<QString>>, QString>;

const ContactNameFamily salesContactNameProvider{
    "salesReturnList._contactNameProvider",
    [](Ref &ref, QString id) { return toFuture(contactNameOf(ref.read(contactRepositoryProvider), id)); },
    ProviderLifetime::AutoDispose};

const ContactNameFamily purchaseContactNameProvider{
    "purchaseReturnList._contactNameProvider",
    [](Ref &ref, QString id) { return toFuture(contactNameOf(ref.read(contactRepositoryProvider), id)); },
    ProviderLifetime::AutoDispose};

// A failed lookup, or one still running, leaves the card without a name line.
QCoro::Task<void> showContactName(QPointer<ReturnCard> card, QFuture<std::optional<QString>> future)
{
    // The card can be deleted while the lookup runs, for example when the list is rebuilt, so it
    // is held by a QPointer and tested only after the wait.
    std::optional<QString> name;
    try {
        name = co_await future;
    } catch (...) {
        co_return;
    }
    if (card)
        card->setContactName(name);
}

void watchContactName(ProviderScope *scope, const ContactNameFamily &family, ReturnCard *card, const QString &contactId)
{
    if (!scope)
        return;
    scope->watch(card, family(contactId), whileAlive(card, [card](const QFuture<std::optional<QString>> &future) {
        // The task starts running at the call and goes on by itself after the handle is dropped,
        // so nothing waits for it here. It deals with its own exceptions, since no caller is left
        // to receive them.
        auto showing = showContactName(card, future);
        Q_UNUSED(showing);
    }));
}

template <typename Row> ReturnListRow listRowOf(const Row &r)
{
    // Filled by position, in the field order of ReturnListRow. The first three are all strings, so
    // swapping two of them would still compile and show the wrong text.
    return {r.id, r.returnNumber, r.status, r.returnDate, r.totalAmount, r.contactId};
}

template <typename Row> std::optional<std::vector<ReturnListRow>> listRowsOf(const std::optional<std::vector<Row>> &rows)
{
    // No rows yet and an empty list stay different answers: the first leads to the loading or
    // error face, the second to the empty one.
    if (!rows)
        return std::nullopt;
    std::vector<ReturnListRow> out;
    out.reserve(rows->size());
    for (const Row &r : *rows)
        out.push_back(listRowOf(r));
    return out;
}

} // namespace

// Builds the widgets but watches nothing. _setFilter, _invalidateList and _lookUpContact are still
// empty here, and calling one before start has filled it would throw std::bad_function_call.
ReturnListScreen::ReturnListScreen(Kind kind, QWidget *parent)
    : FilterableListFrame({.screenKey = kind.screenKey,
                           .component = kind.objectName,
                           .viewModes = QList<ListViewMode>{},
                           .savedFilters = false,
                           .title = kind.title,
                           .empty = kind.empty,
                           .emptyIcon = ReturnIcons::assignmentReturn,
                           .plainError = true,
                           .emptyName = QStringLiteral("returnListEmpty"),
                           .gridName = QStringLiteral("returnList"),
                           // Room under the last card, so the add button never covers it.
                           .gridPadding = QMarginsF(16, 4, 16, VFloatingButton::clearance)},
                          parent),
      _createRoute(kind.createRoute), _detailRoute(kind.detailRoute)
{
    setObjectName(kind.objectName);
    // Without a focus policy the screen itself could not take the keyboard focus, which
    // keyPressEvent needs for the refresh key.
    setFocusPolicy(Qt::StrongFocus);

    auto *strip = new StatusChipStrip(QStringLiteral("returnStatusFilter"), 50, QMargins(16, 8, 16, 8), this);
    const std::optional<QColor> colours[] = {std::nullopt, ReturnColors::draft, ReturnColors::approved, ReturnColors::reversed};
    for (int i = 0; i < 4; ++i) {
        // The callback reads _setFilter when the chip is tapped, not now, because start assigns it
        // after this constructor. The label is empty until _retranslate gives it one.
        auto *chip = new ReturnStatusChip(QString(), colours[i], whileAlive(this, [this, i] { _setFilter(filterValue(i)); }), strip->row());
        // The first chip has no filter value and is named "returnStatusChip:all"; the others end
        // in their status value.
        chip->setObjectName(QStringLiteral("returnStatusChip:") + filterValue(i).value_or(QStringLiteral("all")));
        _chips << chip;
        strip->addChip(chip);
    }

    auto *errorBlock = new QWidget(_bodyStack());
    errorBlock->setObjectName(QStringLiteral("returnListError"));
    auto *error = columnIn(errorBlock, QMargins(24, 24, 24, 24), 10);
    error->addStretch(1);
    auto *errorIcon = new MaterialIconView(MaterialIcon::errorOutline, 48, QColor(), errorBlock);
    error->addWidget(errorIcon, 0, Qt::AlignHCenter);
    _errorTitle = new VText(QString(), {}, errorBlock);
    _errorTitle->setAlignment(Qt::AlignHCenter);
    error->addWidget(_errorTitle);
    auto *errorText = new VText(QString(), {}, errorBlock);
    errorText->setAlignment(Qt::AlignHCenter);
    error->addWidget(errorText);
    _retry = new VButton(QString(), whileAlive(this, [this] { refresh(); }), {.variant = VButtonVariant::outlined, .size = VButtonSize::md},
                         errorBlock);
    _retry->setObjectName(QStringLiteral("returnListRetry"));
    error->addWidget(_retry, 0, Qt::AlignHCenter);
    error->addStretch(1);
    // The icon and both texts are created without colours or styles of their own and get them here
    // from the theme.
    ResponsiveContext::watchTheme(errorBlock, [this, errorIcon, errorText](const ThemeData &theme) {
        errorIcon->setColor(theme.colorScheme.error);
        _errorTitle->setTextStyle(theme.textTheme.titleMedium.withWeight(700).withColor(theme.kit.text));
        errorText->setTextStyle(theme.textTheme.bodySmall.withColor(theme.kit.muted));
    });
    _setErrorFace(errorBlock, errorText);

    auto *grid = new AdaptiveItemGrid<ReturnListRow>(
        look().screenKey, {},
        whileAlive(this, [this](const ReturnListRow &row, QWidget *parent) -> QWidget * {
            // The id is copied into the tap callback, because the row is only a reference and
            // _rows is replaced with every delivery.
            const QString id = row.id;
            auto *card = new ReturnCard({row.returnNumber, row.status, row.returnDate, row.totalAmount, std::nullopt},
                                        ReturnIcons::assignmentReturn, whileAlive(this, [this, id] { _open(id); }),
                                        parent);
            // A return without a contact looks nothing up; the card never waits for the name.
            if (row.contactId && !row.contactId->isEmpty())
                _lookUpContact(card, *row.contactId);
            return card;
        }),
        look().gridPadding, std::nullopt, _bodyStack());
    _placeChipsAndGrid(strip, grid);

    _add = new VFloatingButton(MaterialIcon::add, whileAlive(this, [this] { _openCreate(); }), this);
    _add->setObjectName(QStringLiteral("returnListAdd"));
}

ReturnListScreen::~ReturnListScreen() = default;


void ReturnListScreen::_retranslate()
{
    const ResponsiveContext ctx(this);
    setLayoutDirection(ctx.isRtl() ? Qt::RightToLeft : Qt::LeftToRight);
    // The chips, the error title, the retry button and the add button are used below without a
    // null test, so this may run only once the constructor has made them.
    FilterableListFrame::_retranslate();
    // A status chip reads as the badge on the cards it leaves.
    for (int i = 0; i < _chips.size(); ++i) {
        const std::optional<QString> &status = filterValue(i);
        _chips[i]->setLabel(status ? returnStatusLook(*status, this).label
                                   : ctx.text(QStringLiteral("View All"), QStringLiteral("عرض الكل")));
    }
    _errorTitle->setText(ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ")));
    _retry->setLabel(ctx.text(QStringLiteral("Retry"), QStringLiteral("إعادة المحاولة")));
    _add->setToolTip(ctx.text(QStringLiteral("Add"), QStringLiteral("إضافة")));
}

void ReturnListScreen::showSnapshot(Snapshot snapshot)
{
    // Rows win over an error: a snapshot carrying both shows its rows, and the error is shown only
    // when there are none. With neither, the list is still loading. In both cases without rows,
    // _rows keeps the last delivery.
    if (!snapshot.rows) {
        if (snapshot.error)
            _showFailure(*snapshot.error);
        else
            _showLoading();
        return;
    }
    _rows = std::move(*snapshot.rows);
    // The cast is unchecked and holds because the constructor places a grid of exactly this row
    // type.
    static_cast<AdaptiveItemGrid<ReturnListRow> *>(grid())->setItems(_rows);
    _showAnswer(_rows.empty());
}

void ReturnListScreen::showFilter(const std::optional<QString> &status)
{
    // An empty filter is no filter, as the list reads it.
    const std::optional<QString> shown = status && status->isEmpty() ? std::nullopt : status;
    // Exactly the chip whose value equals the filter is selected. An empty string becomes none and
    // selects chip 0, while a status outside the four values selects no chip at all.
    for (int i = 0; i < _chips.size(); ++i)
        _chips[i]->setSelected(filterValue(i) == shown);
}

void ReturnListScreen::refresh()
{
    _invalidateList();
}

void ReturnListScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Refresh)) {
        refresh();
        return;
    }
    // Other keys go to QWidget's own handler, which leaves them unaccepted so that they can travel
    // on to the parent.
    QWidget::keyPressEvent(event);
}

void ReturnListScreen::_openCreate()
{
    // Outside a router the tap does nothing.
    if (auto router = AppRouter::of(this))
        router->pushNamed(_createRoute);
}

void ReturnListScreen::_open(const QString &id)
{
    if (auto router = AppRouter::of(this))
        router->pushNamed(_detailRoute, {{QStringLiteral("id"), id}});
}

QList<ReturnCard *> ReturnListScreen::cards() const
{
    return builtItemsOf<ReturnCard>(grid());
}

// Row cannot be deduced from the arguments, so each twin names it. The providers are captured by
// reference in callbacks that live as long as the screen, so they must outlive it; a temporary
// passed here would dangle.
template <typename Row, typename List, typename Filter, typename Contacts>
void ReturnListScreen::start(const List &list, const Filter &filter, const Contacts &contacts)
{
    // The chips are not touched here. The notifier's new value comes back through the filter watch
    // below and showFilter selects the chip, so a filter set elsewhere marks the strip in the same
    // way.
    _setFilter = [this, &filter](std::optional<QString> status) {
        if (scope())
            scope()->notifier(filter)->set(std::move(status));
    };
    _invalidateList = [this, &list] {
        if (scope())
            scope()->invalidate(list);
    };
    _lookUpContact = [this, &contacts](ReturnCard *card, QString contactId) { watchContactName(scope(), contacts, card, contactId); };
    _followLanguage();
    // Without a scope the screen still has its texts but receives no data. The callbacks above ask
    // for the scope again on each call and do nothing while there is none.
    if (!scope())
        return;
    scope()->watch(this, list, whileAlive(this, [this](const StreamSnapshot<std::vector<Row>> &s) {
        showSnapshot({listRowsOf(s.data), s.error});
    }));
    scope()->watch(this, filter, whileAlive(this, [this](const std::optional<QString> &status) {
        showFilter(status);
    }));
}

// ---- the twins ----

SalesReturnListScreen::SalesReturnListScreen(QWidget *parent)
    : ReturnListScreen({QStringLiteral("salesReturnList"), QStringLiteral("sales_returns"),
                        {QStringLiteral("Sales Returns"), QStringLiteral("مرتجعات المبيعات")},
                        {QStringLiteral("No sales returns found"), QStringLiteral("لا توجد مرتجعات مبيعات")},
                        QStringLiteral("sales-return-create"), QStringLiteral("sales-return-detail")},
                       parent)
{
    // Must come last: the base constructor has finished by now, so the widgets that the watches
    // write to exist.
    start<SalesReturn>(salesReturnListProvider, salesReturnStatusFilterProvider, salesContactNameProvider);
}

PurchaseReturnListScreen::PurchaseReturnListScreen(QWidget *parent)
    : ReturnListScreen({QStringLiteral("purchaseReturnList"), QStringLiteral("purchase_returns"),
                        {QStringLiteral("Purchase Returns"), QStringLiteral("مرتجعات المشتريات")},
                        {QStringLiteral("No purchase returns found"), QStringLiteral("لا توجد مرتجعات مشتريات")},
                        QStringLiteral("purchase-return-create"), QStringLiteral("purchase-return-detail")},
                       parent)
{
    start<PurchaseReturn>(purchaseReturnListProvider, purchaseReturnStatusFilterProvider, purchaseContactNameProvider);
}

} // namespace velmora
