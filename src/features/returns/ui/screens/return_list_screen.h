#pragma once

// The sales returns and the purchase returns recorded on the device, twins that differ in the
// providers they watch, their texts and the routes they open: newest return date first, narrowed
// by a status filter the scope remembers, each return a card that opens its detail, and a new
// return started from the add button. The lists follow the tables, so a return created, approved
// or reversed anywhere moves at once; F5 reads them again.

#include "core/db/tables/purchase_returns_table.h"
#include "core/db/tables/sales_returns_table.h"
#include "shared/filters/ui/filterable_list_frame.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace velmora {

class ReturnCard;
class ReturnStatusChip;
class VButton;
class VFloatingButton;

// What a card of either kind shows and opens.
struct ReturnListRow {
    QString id;
    QString returnNumber;
    QString status;
    QDateTime returnDate;
    double totalAmount = 0.0;
    std::optional<QString> contactId; // the customer, or the supplier
};

class ReturnListScreen : public FilterableListFrame {
    Q_OBJECT
public:
    ~ReturnListScreen() override;

    // View All, Draft, Approved, Reversed.
    QList<ReturnStatusChip *> statusChips() const { return _chips; }
    VFloatingButton *addButton() const { return _add; }
    VButton *retryButton() const { return _retry; }
    const std::vector<ReturnListRow> &rows() const { return _rows; }
    // The cards built now (those in view), in list order.
    QList<ReturnCard *> cards() const;

    // Asks the list again (the live query is subscribed anew).
    void refresh();

protected:
    struct Snapshot {
        std::optional<std::vector<ReturnListRow>> rows; // none until the first delivery
        std::optional<QString> error;
    };

    // What tells one list from the other: `title` and `empty` are its own texts, and the routes
    // open its form and its detail.
    struct Kind {
        QString objectName;
        QString screenKey;
        ListText title;
        ListText empty;
        QString createRoute;
        QString detailRoute;
    };

    explicit ReturnListScreen(Kind kind, QWidget *parent);
    // Ends each twin's constructor: the list and the filter are watched for as long as the screen
    // lives, the chips set the filter, and each card looks up its contact's name in `contacts`.
    template <typename Row, typename List, typename Filter, typename Contacts>
    void start(const List &list, const Filter &filter, const Contacts &contacts);

    void showSnapshot(Snapshot snapshot);
    void showFilter(const std::optional<QString> &status);
    ProviderScope *scope() const { return _providerScope(); }

    void _retranslate() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void _openCreate();
    void _open(const QString &id);

    QString _createRoute;
    QString _detailRoute;
    std::function<void(std::optional<QString>)> _setFilter;
    std::function<void()> _invalidateList;
    std::function<void(ReturnCard *, QString)> _lookUpContact;

    QList<ReturnStatusChip *> _chips;
    VText *_errorTitle = nullptr;
    VButton *_retry = nullptr;
    VFloatingButton *_add = nullptr;
    std::vector<ReturnListRow> _rows;
};

class SalesReturnListScreen : public ReturnListScreen {
    Q_OBJECT
public:
    explicit SalesReturnListScreen(QWidget *parent = nullptr);
};

class PurchaseReturnListScreen : public ReturnListScreen {
    Q_OBJECT
public:
    explicit PurchaseReturnListScreen(QWidget *parent = nullptr);
};

} // namespace velmora
