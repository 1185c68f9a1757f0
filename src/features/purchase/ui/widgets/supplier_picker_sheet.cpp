/*
 * Lets the user find a supplier and closes the surrounding modal with the one picked. Text from
 * the debounced search bar goes to _runSearch, which drops the watch of the search before and
 * follows a new one on the contact repository. A list that arrives goes to _show, which hands it
 * to the grid and turns the stacked body to the list or to the "none found" text. A tapped row and
 * choose() both end in _choose. _generation ties each watch to the search that opened it, so
 * answers may come in any order.
 */
#include "features/purchase/ui/widgets/supplier_picker_sheet.h"

#include "core/theme/app_metrics.h"
#include "core/theme/ledger_accents.h"
#include "core/utils/while_alive.h"
#include "features/contacts/data/contact_repository.h"
#include "features/purchase/ui/widgets/purchase_picker_parts.h"
#include "features/purchase/ui/widgets/tap_box.h"
#include "features/vouchers/ui/widgets/contact_picker_sheet.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_modal.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_text.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The picker searches once the typing pauses this long: a search per key would queue a read of
// every supplier behind each keystroke.
constexpr int kSearchPauseMs = 150;

class SupplierRow : public PurchaseTapRow {
public:
    SupplierRow(const Contact &contact, std::function<void()> onTap, QWidget *parent) : PurchaseTapRow(std::move(onTap), parent)
    {
        setObjectName(QStringLiteral("supplierRow"));
        const auto theme = ResponsiveContext(parent).theme();
        const KitColors &kit = theme->kit;
        auto *row = rowIn(this, QMargins(16, 10, 16, 10), 12);
        row->addWidget(new LetterBadge(contactAvatarLetter(contact.name), LedgerAccents::tint(kit.primary, 0.15), kit.primary,
                                       theme->textTheme.titleSmall.withWeight(700).font(), 36, this));
        auto *texts = columnIn(nullptr, {}, 2);
        auto *name = new VText(contact.name, theme->textTheme.bodyLarge.withWeight(600).withColor(kit.text), this);
        name->setObjectName(QStringLiteral("supplierRowName"));
        texts->addWidget(name);
        // A contact without a phone, or with an empty one, gets a row of the name alone, with no
        // blank second line.
        if (contact.phone && !contact.phone->isEmpty()) {
            auto *phone = new VText(*contact.phone, theme->textTheme.bodySmall.withColor(kit.muted), this);
            phone->setObjectName(QStringLiteral("supplierRowPhone"));
            // A number reads left to right in Arabic too; under the sheet's inherited
            // right-to-left direction a leading plus sign could move to the other end.
            phone->setLayoutDirection(Qt::LeftToRight);
            phone->setAlignment(Qt::AlignTrailing);
            texts->addWidget(phone);
        }
        row->addLayout(texts, 1);
        row->setAlignment(texts, Qt::AlignVCenter);
    }
};

} // namespace

SupplierPickerSheet::SupplierPickerSheet(std::shared_ptr<ContactRepository> contacts, QWidget *parent)
    : QWidget(parent), _contacts(std::move(contacts))
{
    setObjectName(QStringLiteral("supplierPicker"));
    // Language and theme come from the parent when there is one, since the sheet itself is still
    // being built here.
    const ResponsiveContext ctx(parent ? parent : this);
    setLayoutDirection(ctx.isRtl() ? Qt::RightToLeft : Qt::LeftToRight);
    const auto theme = ctx.theme();
    const KitColors &kit = theme->kit;
    auto *column = columnIn(this, QMargins(0, 4, 0, 12), 10);
    auto *title = new VText(ctx.text(QStringLiteral("Select Supplier"), QStringLiteral("اختر مورد")),
                            theme->textTheme.titleMedium.withWeight(700).withColor(kit.text), this);
    auto *titleBox = new QWidget(this);
    auto *titleMargins = new QVBoxLayout(titleBox);
    titleMargins->setContentsMargins(16, 0, 16, 0);
    titleMargins->addWidget(title);
    column->addWidget(titleBox);
    _search = new VSearchBar(whileAlive(this, [this](const QString &text) { _runSearch(text); }),
                             {.hint = ctx.text(QStringLiteral("Search"), QStringLiteral("بحث")), .debounceMs = kSearchPauseMs}, this);
    _search->setObjectName(QStringLiteral("supplierSearch"));
    auto *searchBox = new QWidget(this);
    auto *searchMargins = new QVBoxLayout(searchBox);
    searchMargins->setContentsMargins(16, 0, 16, 0);
    searchMargins->addWidget(_search);
    column->addWidget(searchBox);

    // The order in which pages are added fixes their indexes: 0 the busy ring, 1 the list, 2 the
    // empty text. _runSearch and _show turn to them by number, so a new page belongs at the end.
    _body = new QStackedWidget(this);
    _body->addWidget(busyRingPage(28, _body));

    // One row per supplier in view only: five thousand suppliers cost what a screenful does, so the
    // list never holds up the keys typed into the search.
    _list = new AdaptiveItemGrid<Contact>(QString(), {}, whileAlive(this, [this](const Contact &contact, QWidget *parent) -> QWidget * {
        // The tap holds its own copy of the contact, so it doesn't depend on the shared vector,
        // which the next search replaces.
        return new SupplierRow(contact, whileAlive(this, [this, contact] { _choose(contact); }), parent);
    }), {}, std::nullopt, _body);
    _list->setObjectName(QStringLiteral("supplierList"));
    _list->setFixedMode(ListViewMode::compact);
    _list->viewport()->setAutoFillBackground(false);
    _body->addWidget(_list);

    auto *emptyPage = new QWidget(_body);
    auto *emptyColumn = new QVBoxLayout(emptyPage);
    emptyColumn->addStretch(1);
    _empty = new VText(ctx.text(QStringLiteral("No suppliers found"), QStringLiteral("لا يوجد موردون")),
                       theme->textTheme.bodyMedium.withColor(kit.muted), emptyPage);
    _empty->setObjectName(QStringLiteral("noSuppliers"));
    _empty->setAlignment(Qt::AlignHCenter);
    emptyColumn->addWidget(_empty);
    emptyColumn->addStretch(1);
    _body->addWidget(emptyPage);
    column->addWidget(_body, 1);

    // The first search has an empty text and lists the suppliers unfiltered. It has to come after
    // the body and its pages exist, because without a repository _runSearch calls _show at once.
    _runSearch(QString());
    // The search takes the keys as soon as the sheet is up.
    QTimer::singleShot(0, this, whileAlive(this, [this] {
        if (_search->editor())
            _search->editor()->setFocus(Qt::OtherFocusReason);
    }));
}

// Starts the search for a text and makes it the current one; _show finishes it when its list
// arrives.
void SupplierPickerSheet::_runSearch(const QString &text)
{
    // The same text again (the pause after a clear reports it twice) keeps the list it has.
    if (_searched && *_searched == text)
        return;
    _searched = text;
    // Opening the sheet takes generation 1, typing "a" takes 2 and "ab" takes 3; a list that
    // arrives carrying 2 after that is dropped.
    const int generation = ++_generation;
    _loading = true;
    // The list of the previous search stays until this one's arrives; only the first waits blank.
    if (!_shownOnce)
        _body->setCurrentIndex(0);
    // The earlier watch ends before the next one opens, so one search at a time is followed.
    _watch.close();
    // With no repository no list would ever arrive, so the sheet goes straight to the empty page
    // and doesn't stay on the ring.
    if (!_contacts) {
        _show({});
        return;
    }
    // A late list of an earlier search never replaces the current one.
    _watch = followLogged<Contact>(
        this, QStringLiteral("SupplierPickerSheet"),
        [&](auto onRows, auto onError) {
            // An empty text is passed as no search text, not as a search for "".
            return _contacts->watchAll(text.isEmpty() ? std::nullopt : std::optional<QString>(text), ContactType::supplier,
                                       std::move(onRows), std::move(onError));
        },
        [this, generation](std::vector<Contact> rows) {
            if (_generation == generation)
                _show(std::move(rows));
        });
}

QList<QWidget *> SupplierPickerSheet::rows() const
{
    // The grid builds widgets just for the rows near the view, so the result follows the scroll
    // position and isn't the whole list.
    QList<QWidget *> out;
    for (int index : _list->builtIndexes())
        if (QWidget *w = _list->itemWidget(index))
            out << w;
    return out;
}

void SupplierPickerSheet::_show(std::vector<Contact> suppliers)
{
    _loading = false;
    _shownOnce = true;
    // Each list is a new vector that nobody changes afterwards. The grid shares it, so replacing
    // the pointer here can't alter rows it is still reading.
    _suppliers = std::make_shared<const std::vector<Contact>>(std::move(suppliers));
    _list->setSharedItems(_suppliers);
    // A new search starts at the top of its list.
    _list->setScrollOffset(0);
    _body->setCurrentIndex(_suppliers->empty() ? 2 : 1);
}

void SupplierPickerSheet::choose(int index)
{
    // An index outside the list is ignored. _suppliers itself is never null: it starts as an empty
    // vector and _show puts another in its place.
    if (index < 0 || index >= int(_suppliers->size()))
        return;
    _choose((*_suppliers)[size_t(index)]);
}

void SupplierPickerSheet::_choose(const Contact &contact)
{
    // The modal layer around the sheet carries the result to whoever opened it; a sheet shown
    // outside of one ignores the tap.
    if (VModalLayer *layer = VModalLayer::of(this))
        layer->finish(contact);
}

// ---- the date picker ----

PaymentDatePicker::PaymentDatePicker(QDate selected, QDate first, QDate last, QWidget *parent)
    : DayPickerDialog(selected, first, last,
                      {.name = QStringLiteral("paymentDatePicker"),
                       .calendarName = QStringLiteral("paymentCalendar"),
                       .okName = QStringLiteral("paymentDateConfirm"),
                       .spacing = 12},
                      parent, parent)
{
    // The base constructor has run by now, so its calendar exists and can be given its least size.
    calendar()->setMinimumSize(300, 250);
}

// ---- the form ----

} // namespace velmora
