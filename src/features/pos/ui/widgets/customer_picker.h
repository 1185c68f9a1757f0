#pragma once

// For whom the sale is recorded: the chosen customer, or a walk-in sale; expanded, it searches the
// local customers by name or phone.

#include "core/db/query_executor.h"
#include "core/db/tables/contacts_table.h"

#include <QWidget>

#include <optional>
#include <vector>

class QLineEdit;
class QVBoxLayout;

namespace velmora {

class MaterialIconView;
class ProviderScope;
class VText;
class VIconButton;

class CustomerPicker : public QWidget {
    Q_OBJECT
public:
    explicit CustomerPicker(QWidget *parent = nullptr);
    ~CustomerPicker() override;

    bool isExpanded() const { return _expanded; }
    void toggle();
    QString headerName() const;
    VIconButton *clearButton() const { return _clearButton; }
    QLineEdit *searchField() const { return _searchField; }
    // The names listed for the search, in order (the walk-in row not included).
    QStringList listedNames() const;
    QString listText() const; // the loading, error or empty text when no rows are listed
    void chooseWalkIn();
    void chooseCustomer(int index);

private:
    void _refreshHeader();
    void _watchCustomers();
    void _showList();
    ProviderScope *_scope;
    bool _expanded = false;
    QString _search;
    QWidget *_body;
    VText *_name;
    MaterialIconView *_chevron;
    VIconButton *_clearButton;
    QLineEdit *_searchField;
    QWidget *_walkIn;
    QVBoxLayout *_listLayout;
    VText *_listNote;
    std::optional<std::vector<Contact>> _customers;
    std::optional<QString> _error;
    WatchSubscription _subscription;
};

} // namespace velmora
