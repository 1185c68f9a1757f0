#pragma once

// The sales returns and the purchase returns recorded on the device, twins that differ in the
// providers they watch, their texts and the routes they open: newest return date first, narrowed
// by a status filter the scope remembers, each return a card that opens its detail, and a new
// return started from the add button. The lists follow the tables, so a return created, approved
// or reversed anywhere moves at once; F5 reads them again.

#include "core/db/tables/purchase_returns_table.h"
#include "core/db/tables/sales_returns_table.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QStackedWidget;

namespace velmora {

class AdaptiveItemGridBase;
class PageAppBar;
class ProviderScope;
class ReturnCard;
class ReturnStatusChip;
class VButton;
class VEmptyState;
class VFloatingButton;
class VLoadingShimmer;
class VText;

// What a card of either kind shows and opens.
struct ReturnListRow {
    QString id;
    QString returnNumber;
    QString status;
    QDateTime returnDate;
    double totalAmount = 0.0;
    std::optional<QString> contactId; // the customer, or the supplier
};

class ReturnListScreen : public QWidget {
    Q_OBJECT
public:
    ~ReturnListScreen() override;

    PageAppBar *appBar() const { return _bar; }
    // View All, Draft, Approved, Reversed.
    QList<ReturnStatusChip *> statusChips() const { return _chips; }
    VFloatingButton *addButton() const { return _add; }
    VEmptyState *emptyState() const { return _empty; }
    VButton *retryButton() const { return _retry; }
    bool showsEmptyState() const;
    bool showsLoading() const;
    // The failure's text while the error block shows, else empty.
    QString errorText() const;
    const std::vector<ReturnListRow> &rows() const { return _rows; }
    // The cards built now (those in view), in list order.
    QList<ReturnCard *> cards() const;
    AdaptiveItemGridBase *grid() const { return _grid; }

    // Asks the list again (the live query is subscribed anew).
    void refresh();

protected:
    struct Texts {
        QString title;
        QString empty;
    };
    struct Snapshot {
        std::optional<std::vector<ReturnListRow>> rows; // none until the first delivery
        std::optional<QString> error;
    };

    ReturnListScreen(QString objectName, QString screenKey, QWidget *parent);
    // Called by each twin's constructor, once it can answer the calls below.
    void start();

    virtual Texts texts() const = 0;
    virtual QString createRouteName() const = 0;
    virtual QString detailRouteName() const = 0;
    // Watches the list and the filter for as long as the screen lives, handing them to
    // showSnapshot and showFilter.
    virtual void watchProviders() = 0;
    virtual void setFilter(std::optional<QString> status) = 0;
    virtual void invalidateList() = 0;
    // Fills in the card's contact name once the lookup has it; the lookup goes with the card.
    virtual void lookUpContact(ReturnCard *card, QString contactId) = 0;

    void showSnapshot(Snapshot snapshot);
    void showFilter(const std::optional<QString> &status);
    ProviderScope *scope() const { return _scope; }

    void keyPressEvent(QKeyEvent *event) override;

private:
    void _retranslate();
    void _openCreate();
    void _open(const QString &id);

    ProviderScope *_scope;
    QString _screenKey;
    PageAppBar *_bar = nullptr;
    QList<ReturnStatusChip *> _chips;
    QStackedWidget *_body = nullptr;
    VLoadingShimmer *_shimmer = nullptr;
    QWidget *_errorBlock = nullptr;
    VText *_errorTitle = nullptr;
    VText *_errorText = nullptr;
    VButton *_retry = nullptr;
    VEmptyState *_empty = nullptr;
    AdaptiveItemGridBase *_grid = nullptr;
    VFloatingButton *_add = nullptr;
    std::vector<ReturnListRow> _rows;
};

class SalesReturnListScreen : public ReturnListScreen {
    Q_OBJECT
public:
    explicit SalesReturnListScreen(QWidget *parent = nullptr);

protected:
    Texts texts() const override;
    QString createRouteName() const override { return QStringLiteral("sales-return-create"); }
    QString detailRouteName() const override { return QStringLiteral("sales-return-detail"); }
    void watchProviders() override;
    void setFilter(std::optional<QString> status) override;
    void invalidateList() override;
    void lookUpContact(ReturnCard *card, QString contactId) override;
};

class PurchaseReturnListScreen : public ReturnListScreen {
    Q_OBJECT
public:
    explicit PurchaseReturnListScreen(QWidget *parent = nullptr);

protected:
    Texts texts() const override;
    QString createRouteName() const override { return QStringLiteral("purchase-return-create"); }
    QString detailRouteName() const override { return QStringLiteral("purchase-return-detail"); }
    void watchProviders() override;
    void setFilter(std::optional<QString> status) override;
    void invalidateList() override;
    void lookUpContact(ReturnCard *card, QString contactId) override;
};

} // namespace velmora
