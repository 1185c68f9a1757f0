#pragma once

// The three tabs of a contact's detail screen: its statement (a filterable list narrowed and
// ordered by the contact's filter, with the presets, the Filter button and the active chips), its
// sales orders, and its purchases (orders, invoices and the purchase vouchers no listed invoice
// accounts for, live). The orders and purchases tabs share the contact's product filter bar.

#include "core/db/tables/orders_table.h"
#include "core/db/tables/products_table.h"
#include "features/contacts/data/contact_purchases.h"
#include "features/contacts/data/contact_statement_filter_state.h"
#include "features/contacts/data/statement_entry.h"
#include "features/contacts/providers/contact_statement_providers.h"
#include "features/contacts/ui/widgets/contact_statement_active_chips.h"
#include "shared/filters/ui/filterable_list.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_retry_states.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QFuture>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace velmora {

class AdaptiveItemGridBase;
class ProviderScope;
class SavedFiltersStrip;
class StatementEntryCard;
class VButton;
class VChip;
class VEmptyState;
class VText;

// The outlined Filter button with the count of criteria in force in a small pill.
class _StatementFilterButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit _StatementFilterButton(QWidget *parent = nullptr);
    void setCount(int count);
    int count() const { return _count; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _count = 0;
};

// A centred spinner, an error with Retry, an empty state, or the content.
using _TabStates = VRetryStates;

// The contact's statement: the lines of the statement's dates, narrowed and ordered in place by the
// contact's filter, which lives in its provider so that it outlasts the screen. Whatever chooses a
// filter (a chip, a preset, the filter page) stores it there, and the list follows.
class _StatementTab : public FilterableList<ContactStatementFilterState, StatementEntry, ContactStatementActiveChips> {
    Q_OBJECT
public:
    explicit _StatementTab(QString contactId, QWidget *parent = nullptr);

    SavedFiltersStrip *strip() const { return savedFilters(); }
    _StatementFilterButton *filterButton() const { return _filterButton; }
    _TabStates *states() const { return retryStates(); }
    AdaptiveItemGridBase *list() const { return grid(); }
    // The lines the list shows now, in order.
    std::vector<StatementEntry> shownEntries() const { return rows(); }

    QCoro::Task<void> openFilter() { return _openFilterSheet(); }
    // Makes the filter the contact's and the statement's dates its dates (both ends, else none).
    void applyFilter(ContactStatementFilterState filter);
    // What a tap on a line does.
    QCoro::Task<void> openEntry(StatementEntry entry);

protected:
    // The lines are read once per date range; a new filter narrows what was read.
    WatchSubscription _watchRows(std::shared_ptr<AppDatabase> db, const ContactStatementFilterState &filter, RowsHandler onRows,
                                 WatchErrorHandler onError) override;
    QCoro::Task<std::optional<ContactStatementFilterState>> _askFilter() override;
    QWidget *_buildItem(const StatementEntry &entry, QWidget *parent) override;
    void _filterChosen(ContactStatementFilterState filter) override { applyFilter(std::move(filter)); }
    void _retryTapped() override;
    void _retranslate() override;

private:
    QCoro::Task<void> _follow(QFuture<std::vector<StatementEntry>> future);
    // The lines narrowed to the list, or the failure of their read.
    void _deliver();

    QString _contactId;
    quint64 _reads = 0;
    std::optional<std::vector<StatementEntry>> _entries;
    std::optional<QString> _failure;
    std::shared_ptr<RowsHandler> _onRows = std::make_shared<RowsHandler>();
    _StatementFilterButton *_filterButton = nullptr;
};

// "Filter by product" / "Change product", and the chosen product's chip.
class _ProductFilterBar : public QWidget {
    Q_OBJECT
public:
    explicit _ProductFilterBar(QString contactId, QWidget *parent = nullptr);
    VButton *pickButton() const { return _pick; }
    QWidget *chip() const { return _chip; }
    QString chipText() const { return _chipText; }
    QCoro::Task<void> pick();
    void clear();

private:
    void _refresh(const QStringList &ids);
    QCoro::Task<void> _readName(QString id, quint64 generation);

    QString _contactId;
    ProviderScope *_scope;
    quint64 _generation = 0;
    VButton *_pick = nullptr;
    QWidget *_chip = nullptr;
    VText *_chipLabel = nullptr;
    QString _chipText;
};

// The picker of one product: a search and the live list of products it keeps.
class _InlineProductPickerSheet : public QWidget {
    Q_OBJECT
public:
    explicit _InlineProductPickerSheet(std::shared_ptr<ContactPurchasesRepository> repository, QWidget *parent = nullptr);
    QLineEdit *searchField() const { return _search; }
    const std::vector<Product> &shownProducts() const { return _products; }
    bool showsNoMatches() const;
    void choose(const Product &product);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void _watch(const QString &text);
    void _rebuild();

    std::shared_ptr<ContactPurchasesRepository> _repository;
    WatchSubscription _subscription;
    std::vector<Product> _products;
    QLineEdit *_search = nullptr;
    QVBoxLayout *_rows = nullptr;
    VText *_none = nullptr;
};

// Opens the picker; the chosen product, or none when it was dismissed.
QCoro::Task<std::optional<Product>> showInlineProductPicker(QWidget *context);

// A tab of the contact's documents narrowed by the product its bar names: the bar over the faces,
// and a column of rows built anew whenever the documents or the narrowing change.
class _ProductNarrowedTab : public QWidget {
    Q_OBJECT
public:
    _ProductFilterBar *filterBar() const { return _bar; }
    _TabStates *states() const { return _states; }

protected:
    struct Look {
        QString name;
        QString emptyEn, emptyAr;
        MaterialIcon emptyIcon;
    };
    _ProductNarrowedTab(QString contactId, const Look &look, QWidget *parent);

    // Follows the product the bar names; each change narrows anew.
    void _followProducts();
    // Follows the ids of the documents holding the products, from `family`, into `narrowing`.
    template <typename Ids>
    void _narrowBy(const ProviderFamily<QFuture<std::optional<Ids>>, ContactProducts> &family, const QStringList &ids,
                   std::optional<Ids> *narrowing);
    // The rows in place of the ones shown, or the empty face when there are none.
    void _showRows(const QList<QWidget *> &rows);
    QWidget *_row(const QString &name) const;

    virtual void _narrow(const QStringList &ids) = 0;
    virtual void _retry() = 0;
    virtual void _rebuild() = 0;

    QString _contactId;
    ProviderScope *_scope;

private:
    template <typename Ids>
    QCoro::Task<void> _awaitNarrowing(QFuture<std::optional<Ids>> future, quint64 generation, std::optional<Ids> *narrowing);

    quint64 _narrowGeneration = 0;
    QObject *_narrowWatch = nullptr;
    _ProductFilterBar *_bar = nullptr;
    _TabStates *_states = nullptr;
    QWidget *_content = nullptr;
    QVBoxLayout *_column = nullptr;
};

class _OrdersTab : public _ProductNarrowedTab {
    Q_OBJECT
public:
    explicit _OrdersTab(QString contactId, QWidget *parent = nullptr);
    const std::vector<Order> &shownOrders() const { return _shown; }
    // The row of an order, for the tests.
    QWidget *rowFor(const QString &orderId) const;

private:
    void _narrow(const QStringList &ids) override;
    void _retry() override;
    void _rebuild() override;

    quint64 _ordersGeneration = 0;
    std::optional<std::vector<Order>> _orders;
    std::optional<QSet<QString>> _narrowing;
    std::vector<Order> _shown;
};

class _PurchaseOrdersTab : public _ProductNarrowedTab {
    Q_OBJECT
public:
    explicit _PurchaseOrdersTab(QString contactId, QWidget *parent = nullptr);
    const std::vector<ContactPurchaseEntry> &shownEntries() const { return _shown; }
    QWidget *rowFor(const QString &id) const;
    void open(const ContactPurchaseEntry &entry);
    // Starts the three live queries anew (Retry after a failure).
    void restart();

    static QColor statusColor(const QString &status);

private:
    void _narrow(const QStringList &ids) override;
    void _retry() override { restart(); }
    void _rebuild() override;

    std::unique_ptr<ContactPurchasesFeed> _feed;
    std::optional<std::vector<ContactPurchaseEntry>> _entries;
    std::optional<ContactPurchaseIds> _narrowing;
    std::vector<ContactPurchaseEntry> _shown;
};

} // namespace velmora
