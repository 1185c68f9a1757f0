#pragma once

// The contact list: customers, suppliers and employees searched and narrowed by type, laid out in
// the list's view mode, with the add button, the import and export pages, and a contact's delete.
// The search and the type live in their providers, so the list shows them again when the user
// comes back, the search field showing the kept text.

#include "core/db/tables/contacts_table.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <vector>

class QMenu;
class QToolButton;

namespace velmora {

class AdaptiveItemGridBase;
class ContactCard;
class ListViewModeAction;
class PageAppBar;
class ProviderScope;
class VChip;
class VEmptyState;
class VFloatingButton;
class VListStates;
class VSearchBar;

class ContactListScreen : public QWidget {
    Q_OBJECT
public:
    explicit ContactListScreen(QWidget *parent = nullptr);

    PageAppBar *appBar() const { return _bar; }
    ListViewModeAction *modeAction() const { return _modeAction; }
    QMenu *moreMenu() const { return _moreMenu; }
    VSearchBar *searchBar() const { return _search; }
    VFloatingButton *addButton() const { return _add; }
    VListStates *states() const { return _states; }
    VEmptyState *emptyState() const { return _empty; }
    AdaptiveItemGridBase *list() const { return _grid; }
    // "All", "Customers", "Suppliers", "Employees".
    QList<VChip *> typeChips() const { return _chips; }
    std::vector<Contact> shownContacts() const;
    ContactCard *cardFor(const QString &id) const;
    // The import or export page laid over the list, or null.
    QWidget *plainPage() const { return _page; }

    void openImport();
    void openExport();
    void refresh();
    QCoro::Task<void> _confirmDelete(Contact contact);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _setType(const QString &key);
    void _showPage(QWidget *page, PageAppBar *bar);
    void _retranslate();
    void _refresh();
    QWidget *_buildCard(const Contact &contact, QWidget *parent);

    ProviderScope *_scope;
    PageAppBar *_bar = nullptr;
    ListViewModeAction *_modeAction = nullptr;
    QToolButton *_more = nullptr;
    QMenu *_moreMenu = nullptr;
    VSearchBar *_search = nullptr;
    QList<VChip *> _chips;
    VListStates *_states = nullptr;
    AdaptiveItemGridBase *_grid = nullptr;
    VEmptyState *_empty = nullptr;
    VFloatingButton *_add = nullptr;
    QPointer<QWidget> _page;
};

} // namespace velmora
