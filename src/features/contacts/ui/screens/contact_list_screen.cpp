/*
 * Builds the contact list page and wires it to the providers for the live list, the search text
 * and the type filter. Typing in the search field or tapping a chip just writes to a provider; the
 * grid is filled from the list provider's snapshot in _refresh, and the chips are marked from the
 * type provider in _showTypeChips. Texts are set in _retranslate, which runs once at the end of
 * the constructor and ends by refilling the grid. Adding and opening a contact go through the
 * router, while the import and export pages are laid over the list as child widgets.
 */
#include "features/contacts/ui/screens/contact_list_screen.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/utils/while_alive.h"
#include "features/contacts/providers/contact_providers.h"
#include "features/contacts/ui/screens/contact_export_screen.h"
#include "features/contacts/ui/screens/contact_import_screen.h"
#include "features/contacts/ui/widgets/contact_card.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/confirmed_removal.h"
#include "shared/widgets/list_view_mode_action.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_floating_button.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_icons.h"
#include "shared/widgets/v_page_parts.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_toast.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr MaterialIcon kContactsIcon{0xe7ef}; // group

// Being a static object, this registers /contacts without a call from elsewhere. The route match
// is ignored because the path carries no parameters.
const ScreenRegistration contactListScreens{
    {"/contacts", [](const RouteMatch &) -> QWidget * { return new ContactListScreen; }},
};

// The key is the value the type filter provider holds and also ends the chip's object name. Both
// labels stay here so that _retranslate can switch language without rebuilding the chips.
struct TypeChip {
    const char *key; // empty: all
    const char *english;
    const char *arabic;
};

// _chips is built in this order, and _retranslate and _showTypeChips pair chip i with row i. A
// chip added outside this table would break that pairing.
const TypeChip kTypeChips[] = {
    {"", "All", "الكل"},
    {"customer", "Customers", "العملاء"},
    {"supplier", "Suppliers", "الموردون"},
    {"employee", "Employees", "الموظفون"},
};

} // namespace

// The order of the steps counts: _retranslate at the end touches the chips, the add button, the
// menu and the grid, so all of them must exist by then. _scope may be null, and each use of it is
// guarded.
ContactListScreen::ContactListScreen(QWidget *parent)
    : FilterableListFrame({.screenKey = QStringLiteral("contacts"),
                           .component = QStringLiteral("ContactList"),
                           .viewModes = QList<ListViewMode>{},
                           .savedFilters = false,
                           .title = {QStringLiteral("Contacts"), QStringLiteral("جهات الاتصال")},
                           .empty = {QStringLiteral("No contacts found"), QStringLiteral("لا توجد جهات اتصال")},
                           .emptyHasAction = true,
                           .emptyIcon = kContactsIcon,
                           .emptyName = QStringLiteral("contactsEmpty"),
                           .gridName = QStringLiteral("contactList"),
                           .gridPadding = QMarginsF(16, 8, 16, VFloatingButton::clearance),
                           .listStates = true,
                           .emptyHelpLine = false},
                          parent)
    , _scope(_providerScope())
{
    setObjectName(QStringLiteral("contacts"));
    appBar()->addTrailing(_buildBarActions());
    // The grid is typed on Contact here, and _refresh and shownContacts cast grid() back to this
    // same type. Changing the item type means changing those casts too.
    auto *grid = new AdaptiveItemGrid<Contact>(
        look().screenKey, {}, [this](const Contact &contact, QWidget *parent) -> QWidget * { return _buildCard(contact, parent); },
        look().gridPadding, std::nullopt, _bodyStack());
    _placeChipsAndGrid(_buildSearchAndChips(), grid);

    // The floating button runs the same handler as the empty state's action, so both ways of
    // adding a contact lead to one place.
    _add = new VFloatingButton(MaterialIcon::add, whileAlive(this, [this] { _emptyActionTapped(); }), this);
    _add->setObjectName(QStringLiteral("contactAdd"));

    // Neither callback uses the value it is handed. _refresh and _showTypeChips read the provider
    // again, so a delivery and a language change go through the same code.
    if (_scope) {
        _scope->watch(this, contactListProvider, whileAlive(this, [this](const StreamSnapshot<std::vector<Contact>> &) { _refresh(); }));
        _scope->watch(this, contactTypeFilterProvider, whileAlive(this, [this](const std::optional<QString> &) { _showTypeChips(); }));
    }
    // The chips, the menu and the add button's tooltip have no text until this first call, which
    // also shows the list's current state.
    _followLanguage();
    _retranslate();
}

QWidget *ContactListScreen::_buildBarActions()
{
    // One trailing group: the bar puts a stretch before each trailing widget it is given.
    auto *actions = new QWidget(appBar());
    auto *actionRow = rowIn(actions, {}, 4);
    // The frame was given an empty list of view modes, so the page brings its own switch. It uses
    // the same screen key as the grid.
    _modeAction = new ListViewModeAction(look().screenKey,
                                         {ListViewMode::list, ListViewMode::grid2, ListViewMode::grid3, ListViewMode::compact}, actions);
    actionRow->addWidget(_modeAction);
    // Desktop lists have no pull-down gesture; this subscribes to the live list anew as it would.
    auto *reload = new VIconButton(VIconData::sync, whileAlive(this, [this] { refresh(); }), {}, actions);
    reload->setObjectName(QStringLiteral("contactsRefresh"));
    actionRow->addWidget(reload);
    // The menu has no entries yet; _retranslate fills it.
    const MoreMenuButton more = moreMenuButton(QStringLiteral("contactsMore"), actions);
    _moreMenu = more.menu;
    actionRow->addWidget(more.button);
    return actions;
}

// Builds the search field above a strip of type chips. The chips start with empty labels, which
// _retranslate fills in.
QWidget *ContactListScreen::_buildSearchAndChips()
{
    auto *box = new QWidget(this);
    auto *searchRow = columnIn(box, QMargins(16, 12, 16, 4), 8);
    // The provider keeps the last search for the life of the program; the field shows it again, so
    // the list is never narrowed by a text the user cannot see.
    _search = new VSearchBar(
        whileAlive(this, [this](const QString &text) {
            // With a debounce of 300 ms, a quickly typed word reaches the provider once typing
            // pauses rather than letter by letter.
            if (_scope)
                _scope->notifier(contactSearchProvider)->set(text);
        }),
        {.debounceMs = 300}, box);
    _search->setObjectName(QStringLiteral("contactSearch"));
    if (_scope)
        _search->controller()->setText(_scope->read(contactSearchProvider));
    searchRow->addWidget(_search);

    auto *chipScroll = pageScroll(box);
    // The strip scrolls sideways when the chips don't fit, so the vertical bar is off and the
    // height is pinned to the row's own height plus 2 pixels.
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *chipBox = new QWidget;
    auto *chipRow = rowIn(chipBox, {}, 8);
    for (const TypeChip &t : kTypeChips) {
        // The tap handler captures this string by value, as it runs long after the loop has ended.
        // The empty key of the first row gives the object name "contactTypeChip:all".
        const QString key = QString::fromLatin1(t.key);
        auto *chip = new VChip(QString(), {.onTap = whileAlive(this, [this, key] { _setType(key); })}, chipBox);
        chip->setObjectName(QStringLiteral("contactTypeChip:") + (key.isEmpty() ? QStringLiteral("all") : key));
        _chips << chip;
        chipRow->addWidget(chip);
    }
    chipRow->addStretch(1);
    chipScroll->setWidget(chipBox);
    chipScroll->setFixedHeight(chipBox->sizeHint().height() + 2);
    searchRow->addWidget(chipScroll);
    return box;
}

void ContactListScreen::_emptyActionTapped()
{
    if (auto router = AppRouter::of(this))
        router->pushNamed(QStringLiteral("contact-add"));
}

// The cast holds because the constructor installs an AdaptiveItemGrid<Contact> as the grid.
std::vector<Contact> ContactListScreen::shownContacts() const
{
    return static_cast<AdaptiveItemGrid<Contact> *>(grid())->items();
}

// Finds the card by the object name its constructor builds from the contact's id. The result is
// null when no such card exists in the grid at the moment.
ContactCard *ContactListScreen::cardFor(const QString &id) const
{
    return grid()->findChild<ContactCard *>(QStringLiteral("contactCard:") + id);
}

// Tapping the chosen type again clears it: with "customer" set, a tap on Customers gives no filter
// and a tap on Suppliers gives "supplier". The chips aren't marked here; the watch on the provider
// does that.
void ContactListScreen::_setType(const QString &key)
{
    if (!_scope)
        return;
    auto filter = _scope->notifier(contactTypeFilterProvider);
    if (key.isEmpty() || filter->state() == std::optional<QString>(key))
        filter->set(std::nullopt);
    else
        filter->set(key);
}

void ContactListScreen::refresh()
{
    if (_scope)
        _scope->invalidate(contactListProvider);
}

// Sets every text that depends on the language, and runs again on a language change, so each step
// must bear repeating.
void ContactListScreen::_retranslate()
{
    FilterableListFrame::_retranslate();
    const ResponsiveContext ctx(this);
    _add->setToolTip(ctx.text(QStringLiteral("Add Contact"), QStringLiteral("إضافة جهة اتصال")));
    emptyState()->actionButton()->setLabel(ctx.text(QStringLiteral("Add Contact"), QStringLiteral("إضافة جهة اتصال")));
    for (int i = 0; i < _chips.size(); ++i)
        _chips[i]->setLabel(ctx.text(QString::fromUtf8(kTypeChips[i].english), QString::fromUtf8(kTypeChips[i].arabic)));
    _showTypeChips();
    const QColor ink = ctx.theme()->palette.text;
    // The menu is emptied and built anew rather than relabelled, since its icons are also drawn in
    // the theme's current text colour. clear() deletes the actions the menu owns, and their
    // connections go with them.
    _moreMenu->clear();
    QAction *import = _moreMenu->addAction(MaterialIcon::upload.toIcon(ink, 18),
                                           ctx.text(QStringLiteral("Import Contacts"), QStringLiteral("استيراد جهات الاتصال")));
    import->setData(QStringLiteral("import"));
    connect(import, &QAction::triggered, this, whileAlive(this, [this] { openImport(); }));
    QAction *exporting = _moreMenu->addAction(MaterialIcon::download.toIcon(ink, 18),
                                              ctx.text(QStringLiteral("Export Contacts"), QStringLiteral("تصدير جهات الاتصال")));
    exporting->setData(QStringLiteral("export"));
    connect(exporting, &QAction::triggered, this, whileAlive(this, [this] { openExport(); }));
    // The cards carry texts of their own.
    _refresh();
}

// No stored type means All is selected. With "supplier" stored, All and Customers are off and
// Suppliers is on; an empty optional equals no key.
void ContactListScreen::_showTypeChips()
{
    const std::optional<QString> type = _scope ? _scope->read(contactTypeFilterProvider) : std::nullopt;
    for (int i = 0; i < _chips.size(); ++i) {
        const QString key = QString::fromLatin1(kTypeChips[i].key);
        _chips[i]->setSelected(key.isEmpty() ? !type.has_value() : type == key);
    }
}

// An error is tested first, so it is shown even when the snapshot also holds data. No data means
// still loading, while an empty vector is a real answer and leads to the empty state.
void ContactListScreen::_refresh()
{
    const auto snapshot = _scope ? _scope->read(contactListProvider) : StreamSnapshot<std::vector<Contact>>{};
    if (snapshot.error) {
        const ResponsiveContext ctx(this);
        _showFailure(ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ")) + QStringLiteral(": ") + *snapshot.error);
        return;
    }
    if (!snapshot.data) {
        _showLoading();
        return;
    }
    static_cast<AdaptiveItemGrid<Contact> *>(grid())->setItems(*snapshot.data);
    _showAnswer(snapshot.data->empty());
}

// The tap handler keeps a copy of the id, since the contact reference may not outlive this call.
QWidget *ContactListScreen::_buildCard(const Contact &contact, QWidget *parent)
{
    QPointer<ContactListScreen> self(this);
    const QString id = contact.id;
    return new ContactCard(
        contact,
        whileAlive(this, [this, id] {
            if (auto router = AppRouter::of(this))
                router->pushNamed(QStringLiteral("contact-detail"), {{QStringLiteral("id"), id}});
        }),
        [self, contact]() -> QCoro::Task<void> {
            // self is read before the wait and not after it. A coroutine lambda's captures live in
            // the lambda object, which the card holds, and the card may be gone before the
            // deletion ends.
            if (self) {
                auto deleting = self->_confirmDelete(contact);
                co_await deleting;
            }
        },
        parent);
}

// The contact is taken by value because the coroutine goes on after the caller's reference may
// have ended. The texts are looked up before the first wait, in the language of that moment.
QCoro::Task<void> ContactListScreen::_confirmDelete(Contact contact)
{
    const ResponsiveContext ctx(this);
    // The card leaves when the live list delivers without it.
    auto removing = confirmRemoval(
        this,
        {.question = ctx.text(QStringLiteral("Are you sure you want to delete this contact?"), QStringLiteral("هل أنت متأكد من حذف جهة الاتصال هذه؟")),
         .confirm = ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف")),
         .done = ctx.text(QStringLiteral("Contact deleted"), QStringLiteral("تم حذف جهة الاتصال")),
         .errorPrefix = ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ")) + QStringLiteral(": ")},
        {.destructive = true, .dsIcon = VIconData::trash},
        [id = contact.id](ProviderScope &scope) { return scope.read(contactRepositoryProvider)->deleteContact(id); });
    co_await removing;
}

void ContactListScreen::openImport()
{
    auto *page = new ContactImportScreen(this);
    _showPage(page, page->appBar());
}

void ContactListScreen::openExport()
{
    auto *page = new ContactExportScreen(this);
    _showPage(page, page->appBar());
}

// Shows one page at a time: opening another schedules the previous one for deletion. _page is a
// QPointer, so it turns null by itself once its page is destroyed.
void ContactListScreen::_showPage(QWidget *page, PageAppBar *bar)
{
    if (_page)
        _page->deleteLater();
    _page = page;
    // Without a filled background the list would show through the page. The page is in no layout
    // either, so resizeEvent has to keep it at the list's size.
    page->setAutoFillBackground(true);
    page->setGeometry(rect());
    // The page has no route: its back button closes it over the list instead of popping the list.
    bar->setFallbackLocation(QStringLiteral("/contacts"));
    // Drops the bar's own click handling first; otherwise a click would run both that and the
    // closing below.
    QObject::disconnect(bar->backButton(), &QToolButton::clicked, bar, nullptr);
    QPointer<QWidget> shown(page);
    // The handler holds its own page rather than _page, so a late click on a replaced page can't
    // close the newer one. deleteLater is needed because the button sending the click belongs to
    // the page being closed.
    connect(bar->backButton(), &QToolButton::clicked, this, [shown] {
        if (shown)
            shown->deleteLater();
    });
    // A child added to a visible parent stays hidden until shown, and raise() puts it above its
    // siblings, the add button included.
    page->show();
    page->raise();
}

void ContactListScreen::resizeEvent(QResizeEvent *event)
{
    FilterableListFrame::resizeEvent(event);
    if (_page)
        _page->setGeometry(rect());
}

} // namespace velmora
