/*
 * Lets the user pick the sale's customer from a folding, searchable list, with a walk-in row for a
 * sale without one. The choice itself lives in two shared providers, one for the id and one for
 * the name; the widget writes them and redraws from its watches on them, so a choice made
 * elsewhere shows here too. Expanding or searching starts a watched query, whose results or error
 * are kept in members that _showList turns into rows or a note. Without a provider scope the
 * widget is still built, but it lists and selects nothing.
 */
#include "features/pos/ui/widgets/customer_picker.h"
#include "core/utils/while_alive.h"
#include "core/theme/app_metrics.h"

#include "core/db/app_database.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "features/contacts/data/shown_contacts.h"
#include "features/pos/providers/checkout_provider.h"
#include "features/pos/ui/widgets/tappable.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/layouts/layout_items.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_icons.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora {

namespace {

// A tappable line with an icon, a title and an optional second line, used for customers and for
// the walk-in choice alike. Its selected look is fixed when it is built, so a change of selection
// needs new rows, which _showList makes.
class TapRow : public Tappable<QWidget> {
public:
    TapRow(const QString &title, const QString &subtitle, bool selected, std::function<void()> onTap, QWidget *parent)
        : Tappable<QWidget>(std::move(onTap), parent)
    {
        setObjectName(QStringLiteral("customerTile"));
        setAttribute(Qt::WA_StyledBackground);
        const KitColors &kit = ResponsiveContext(this).theme()->kit;
        const TextTheme texts = ResponsiveContext(this).textTheme();
        // The chosen row's tint is the only sheet left: a plain widget has no background of its own.
        setStyleSheet(selected ? QString(QStringLiteral("#customerTile { background: %1; ") + cssRadius(AppCorner::chip) + QStringLiteral(" }")).arg(kit.primaryTint.name())
                               : QStringLiteral("#customerTile { background: transparent; }"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 6, 8, 6);
        row->addWidget(new MaterialIconView(MaterialIcon::person, 18, selected ? kit.primary : kit.muted, this));
        // Made without a parent widget, because the layout is nested in the row below rather than
        // set on a widget of its own.
        auto *column = columnIn(nullptr);
        column->addWidget(elidedLine(new VText(title, texts.bodyMedium.withWeight(selected ? 600 : 400).withColor(selected ? kit.primary : kit.text), this)));
        if (!subtitle.isEmpty())
            column->addWidget(elidedLine(new VText(subtitle, texts.bodySmall.withColor(kit.muted), this)));
        row->addLayout(column, 1);
        if (selected)
            row->addWidget(new MaterialIconView(MaterialIcon::check, 18, kit.primary, this));
    }
};

} // namespace

// Builds the header and the folded body, then watches the selection. No customers are queried yet;
// that waits for the first toggle.
CustomerPicker::CustomerPicker(QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(parent ? parent : this))
{
    setObjectName(QStringLiteral("customerPicker"));
    const ResponsiveContext ctx(this);
    const KitColors &kit = ctx.theme()->kit;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // A tap on the header folds or unfolds the list through toggle.
    auto *header = new Tappable<QWidget>(whileAlive(this, [this] { toggle(); }), this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 4, 0, 4);
    headerRow->addWidget(new MaterialIconView(MaterialIcon::person, 20, kit.muted, header));
    headerRow->addWidget(elidedLine(new VText(ctx.text(QStringLiteral("Select Customer"), QStringLiteral("اختر عميل")),
                                              ctx.textTheme().bodyMedium.withWeight(600).withColor(kit.text), header)));
    headerRow->addStretch(1);
    _name = elidedLine(new VText(QString(), ctx.textTheme().bodyMedium.withColor(kit.muted), header));
    _name->setObjectName(QStringLiteral("customerName"));
    headerRow->addWidget(_name);
    _chevron = new MaterialIconView(MaterialIcon::expandMore, 18, kit.muted, header);
    headerRow->addWidget(_chevron);
    _clearButton = new VIconButton(VIconData::close, whileAlive(this, [this] {
        if (!_scope)
            return;
        _scope->notifier(selectedCustomerIdProvider)->set(std::nullopt);
        _scope->notifier(selectedCustomerNameProvider)->set(std::nullopt);
    }), {.color = kit.danger, .size = 26, .iconSize = 14}, header);
    _clearButton->setObjectName(QStringLiteral("customerClear"));
    headerRow->addWidget(_clearButton);
    column->addWidget(header);

    _body = new QWidget(this);
    auto *bodyColumn = new QVBoxLayout(_body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    _searchField = new QLineEdit(_body);
    _searchField->setObjectName(QStringLiteral("customerSearch"));
    _searchField->setPlaceholderText(ctx.text(QStringLiteral("Search"), QStringLiteral("بحث")));
    _searchField->addAction(MaterialIcon::search.toIcon(kit.muted, 16), QLineEdit::LeadingPosition);
    bodyColumn->addWidget(_searchField);
    // Each edit of the text starts a new query with it. The search is kept in _search because the
    // field and the query don't always agree, see toggle.
    connect(_searchField, &QLineEdit::textChanged, this, [this](const QString &text) {
        _search = text;
        _watchCustomers();
    });
    // The walk-in row has a holder outside the scroll area, so it stays in view above a long list
    // and is there while customers load or fail to.
    _walkIn = new QWidget(_body);
    auto *walkInHolder = new QVBoxLayout(_walkIn);
    walkInHolder->setContentsMargins(0, 0, 0, 0);
    bodyColumn->addWidget(_walkIn);
    auto *scroll = new QScrollArea(_body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(200);
    auto *list = new QWidget;
    _listLayout = columnIn(list, {}, 2);
    scroll->setWidget(list);
    bodyColumn->addWidget(scroll);
    _listNote = new VText(QString(), ctx.textTheme().bodyMedium.withColor(kit.muted), _body);
    bodyColumn->addWidget(_listNote);
    _body->hide();
    column->addWidget(_body);

    if (_scope) {
        // The rows are marked by id, so a new id redraws both the header and the list, whereas a
        // new name concerns the header alone.
        _scope->watch(this, selectedCustomerIdProvider, whileAlive(this, [this](const std::optional<QString> &) {
            _refreshHeader();
            _showList();
        }));
        _scope->watch(this, selectedCustomerNameProvider, whileAlive(this, [this](const std::optional<QString> &) { _refreshHeader(); }));
    }
    _refreshHeader();
}

CustomerPicker::~CustomerPicker() = default;

// Folds or unfolds the body. Unfolding starts the query afresh; folding only hides the body and
// leaves the rows and the search as they are.
void CustomerPicker::toggle()
{
    _expanded = !_expanded;
    if (_expanded) {
        // The field starts empty each time, while the list keeps the earlier search.
        const QSignalBlocker quiet(_searchField);
        // With signals left on, clearing would run the textChanged handler, which empties _search
        // and starts a query of its own.
        _searchField->clear();
        _watchCustomers();
    }
    _body->setVisible(_expanded);
    _refreshHeader();
}

QString CustomerPicker::headerName() const
{
    return _name->text();
}

// Redraws the header from the providers and the folded state. The text goes by the name alone,
// while the buttons go by the id.
void CustomerPicker::_refreshHeader()
{
    if (!_scope)
        return;
    const ResponsiveContext ctx(this);
    const KitColors &kit = ctx.theme()->kit;
    const auto id = _scope->read(selectedCustomerIdProvider);
    const auto name = _scope->read(selectedCustomerNameProvider);
    const TextStyle body = ctx.textTheme().bodyMedium;
    if (name) {
        _name->setText(*name);
        _name->setTextStyle(body.withWeight(600).withColor(kit.primary));
    } else {
        _name->setText(ctx.text(QStringLiteral("Walk-in Customer"), QStringLiteral("عميل عابر")));
        _name->setTextStyle(body.withColor(kit.muted));
    }
    // Clear button and chevron take turns: the first shows with a customer selected, the second
    // without, and never both.
    _clearButton->setVisible(id.has_value());
    _chevron->setVisible(!id.has_value());
    _chevron->setIcon(_expanded ? MaterialIcon::expandLess : MaterialIcon::expandMore);
}

// Starts a watched query for the present search and shows what is known so far. Rows and errors
// arrive later through the two callbacks, each of which redraws the list.
void CustomerPicker::_watchCustomers()
{
    if (!_scope)
        return;
    // Forgetting the old rows makes the list show its waiting note, so results of the previous
    // search don't stand under the new one.
    _customers.reset();
    _error.reset();
    try {
        auto db = _scope->read(appDatabaseProvider);
        QString sql = QStringLiteral("SELECT * FROM contacts WHERE is_customer = 1 AND ") + shownContactSql();
        SqlArgs args;
        if (!_search.isEmpty()) {
            sql += QStringLiteral(" AND (name LIKE ? OR phone LIKE ?)");
            // A search for "an" becomes "%an%" and finds Hana by name. The pattern is passed twice
            // as an argument, once for each placeholder, and isn't joined into the SQL text.
            const QString pattern = QLatin1Char('%') + _search + QLatin1Char('%');
            args = {pattern, pattern};
        }
        sql += QStringLiteral(" ORDER BY name ASC");
        _subscription = db->customSelect(sql, args, {db->contacts()})
                            .watch(
                                whileAlive(this, [this](std::vector<QueryRow> rows) {
                                    std::vector<Contact> contacts;
                                    for (const auto &r : rows)
                                        contacts.push_back(ContactsTable::mapRow(r));
                                    _customers = std::move(contacts);
                                    // A good result ends an earlier error, which would otherwise
                                    // go on hiding the rows.
                                    _error.reset();
                                    _showList();
                                }),
                                whileAlive(this, [this](std::exception_ptr error) {
                                    _error = exceptionText(error);
                                    _showList();
                                }));
    } catch (...) {
        // Failures in setting up the query are kept just like those reported while it is watched,
        // so both end in the same note.
        _error = exceptionText(std::current_exception());
    }
    _showList();
}

// Rebuilds the walk-in row and the list from the members. An error comes first, then the wait for
// a result, then an empty result, and only after these the rows; the first three replace the list
// with a note.
void CustomerPicker::_showList()
{
    if (!_scope)
        return;
    const ResponsiveContext ctx(this);
    const KitColors &kit = ctx.theme()->kit;
    const auto selectedId = _scope->read(selectedCustomerIdProvider);
    dropLayoutItems(_walkIn->layout(), 0, true);
    _walkIn->layout()->addWidget(new TapRow(ctx.text(QStringLiteral("Walk-in Customer"), QStringLiteral("عميل عابر")), QString(),
                                            !selectedId, whileAlive(this, [this] { chooseWalkIn(); }),
                                            _walkIn));
    dropLayoutItems(_listLayout, 0, true);
    if (_error) {
        _listNote->setText(ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ")));
        _listNote->setTextStyle(ctx.textTheme().bodyMedium.withColor(kit.danger));
        _listNote->show();
        return;
    }
    // No value means that no result has come yet, which is different from a result with no
    // customers in it.
    if (!_customers) {
        _listNote->setText(QStringLiteral("…"));
        _listNote->setTextStyle(ctx.textTheme().bodyMedium.withColor(kit.muted));
        _listNote->show();
        return;
    }
    if (_customers->empty()) {
        _listNote->setText(ctx.text(QStringLiteral("No customers found"), QStringLiteral("لا يوجد عملاء")));
        _listNote->setTextStyle(ctx.textTheme().bodyMedium.withColor(kit.muted));
        _listNote->show();
        return;
    }
    _listNote->hide();
    for (int i = 0; i < int(_customers->size()); ++i) {
        const Contact &c = (*_customers)[size_t(i)];
        // The row remembers its index, not the contact. This holds because the places that change
        // _customers also call _showList, so rows and vector are replaced together. With no id
        // selected the comparison matches no customer.
        _listLayout->addWidget(new TapRow(c.name, c.phone.value_or(QString()), selectedId == c.id, whileAlive(this, [this, i] { chooseCustomer(i); }), _listLayout->parentWidget()));
    }
    // Pushes a short list to the top. The stretch is a layout item like the rows and is dropped
    // with them at the next rebuild.
    _listLayout->addStretch(1);
}

QStringList CustomerPicker::listedNames() const
{
    QStringList out;
    // The names are left out while an error stands, matching the list on screen, which then shows
    // only the note.
    if (_customers && !_error)
        for (const auto &c : *_customers)
            out << c.name;
    return out;
}

QString CustomerPicker::listText() const
{
    // Empty while the rows are shown, since the note is hidden then but keeps its last text.
    return _listNote->isHidden() ? QString() : _listNote->text();
}

void CustomerPicker::chooseWalkIn()
{
    if (!_scope)
        return;
    _scope->notifier(selectedCustomerIdProvider)->set(std::nullopt);
    _scope->notifier(selectedCustomerNameProvider)->set(std::nullopt);
    // toggle flips the state, so calling it on a folded picker would open it.
    if (_expanded)
        toggle();
}

void CustomerPicker::chooseCustomer(int index)
{
    // The index refers to the present result. One outside it, or a call before any result, changes
    // nothing.
    if (!_scope || !_customers || index < 0 || index >= int(_customers->size()))
        return;
    // A copy, so the name is still intact for the second provider whatever the watchers do to
    // _customers after the first is set.
    const Contact c = (*_customers)[size_t(index)];
    _scope->notifier(selectedCustomerIdProvider)->set(c.id);
    _scope->notifier(selectedCustomerNameProvider)->set(c.name);
    if (_expanded)
        toggle();
}

} // namespace velmora
