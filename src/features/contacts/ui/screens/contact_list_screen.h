#pragma once

// The contact list: customers, suppliers and employees searched and narrowed by type, laid out in
// the list's view mode, with the add button, the import and export pages, and a contact's delete.
// The search and the type live in their providers, so the list shows them again when the user
// comes back, the search field showing the kept text.

#include "core/db/tables/contacts_table.h"
#include "shared/filters/ui/filterable_list_frame.h"

#include <QCoroTask>
#include <QPointer>

#include <vector>

class QMenu;

namespace velmora {

class ContactCard;
class VChip;
class VFloatingButton;
class VSearchBar;

class ContactListScreen : public FilterableListFrame {
    Q_OBJECT
public:
    explicit ContactListScreen(QWidget *parent = nullptr);

    ListViewModeAction *modeAction() const { return _modeAction; }
    QMenu *moreMenu() const { return _moreMenu; }
    VSearchBar *searchBar() const { return _search; }
    VFloatingButton *addButton() const { return _add; }
    VListStates *states() const { return listStates(); }
    AdaptiveItemGridBase *list() const { return grid(); }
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
    void _retranslate() override;
    // The search and the type chips narrow the list; there are no presets to keep.
    bool _filterIsEmpty() const override { return true; }
    QString _filterJson() const override { return QStringLiteral("{}"); }
    void _applyFilterJson(const QString &) override {}
    void _filterActionTapped() override {}
    void _emptyActionTapped() override;

private:
    QWidget *_buildBarActions();
    QWidget *_buildSearchAndChips();
    void _setType(const QString &key);
    void _showTypeChips();
    void _showPage(QWidget *page, PageAppBar *bar);
    void _refresh();
    QWidget *_buildCard(const Contact &contact, QWidget *parent);

    ProviderScope *_scope;
    ListViewModeAction *_modeAction = nullptr;
    QMenu *_moreMenu = nullptr;
    VSearchBar *_search = nullptr;
    QList<VChip *> _chips;
    VFloatingButton *_add = nullptr;
    QPointer<QWidget> _page;
};

} // namespace velmora
