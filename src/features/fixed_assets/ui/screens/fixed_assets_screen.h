#pragma once

// The fixed-asset register: the summary, a search, a status filter and the asset cards. A card
// opens the asset's figures in a sheet from which it is edited, disposed or deleted; assets are
// added and edited in a sheet of their own. Everything is read from the fixed-asset providers and
// written through the fixed-asset repository.

#include "features/fixed_assets/data/fixed_asset_repository.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedWidget;
class QVBoxLayout;

namespace velmora {

class FixedAssetFormSheet;
class PageAppBar;
class ProviderScope;
class VButton;
class VEmptyState;
class VSearchBar;
class VText;

// Green, orange, or the error colour; "Active", "Fully Depreciated", "Disposed".
QColor assetStatusColor(const QWidget *context, AssetStatus status);
QString assetStatusLabel(const QWidget *context, AssetStatus status);

// The asset's figures with what may be done to it in its state.
class FixedAssetDetailSheet : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const FixedAssetModel &)> onEdit;
        std::function<void(const FixedAssetModel &)> onDispose;
        std::function<void(const FixedAssetModel &)> onDelete;
    };
    FixedAssetDetailSheet(FixedAssetModel asset, QDateTime now, Actions actions, QWidget *parent = nullptr);

    // Label and value of each row, in order.
    QList<std::pair<QString, QString>> rows() const { return _rows; }
    VButton *editButton() const { return _edit; }
    VButton *disposeButton() const { return _dispose; }
    VButton *deleteButton() const { return _delete; }

private:
    FixedAssetModel _asset;
    QList<std::pair<QString, QString>> _rows;
    VButton *_edit = nullptr;
    VButton *_dispose = nullptr;
    VButton *_delete = nullptr;
};

class FixedAssetCard : public QWidget {
    Q_OBJECT
public:
    FixedAssetCard(FixedAssetModel asset, std::function<void(const FixedAssetModel &)> onTap, QWidget *parent = nullptr);
    const FixedAssetModel &asset() const { return _asset; }
    QString nameText() const;
    QString statusText() const;
    void tap();

private:
    FixedAssetModel _asset;
    std::function<void(const FixedAssetModel &)> _onTap;
    VText *_name = nullptr;
    QString _status;
};

class FixedAssetsScreen : public QWidget {
    Q_OBJECT
public:
    explicit FixedAssetsScreen(QWidget *parent = nullptr);
    ~FixedAssetsScreen() override;

    QList<FixedAssetCard *> cards() const { return _cards; }
    VEmptyState *emptyState() const { return _empty; }
    VSearchBar *searchBar() const { return _search; }
    VButton *addButton() const { return _add; }
    VButton *filterButton() const { return _filter; }
    bool showsSummary() const;
    QStringList summaryTexts() const;
    QString errorText() const;

    FixedAssetFormSheet *showAddEditSheet(std::optional<FixedAssetModel> asset = std::nullopt);
    FixedAssetDetailSheet *showDetailSheet(FixedAssetModel asset);
    // What the filter menu's entries do; none: every status.
    void chooseFilter(std::optional<AssetStatus> status);
    QCoro::Task<void> confirmDispose(FixedAssetModel asset);
    QCoro::Task<void> confirmDelete(FixedAssetModel asset);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<void> _openFilterMenu();
    void _retranslate();
    void _refresh();
    void _placeAddButton();

    ProviderScope *_scope;
    PageAppBar *_bar = nullptr;
    VButton *_filter = nullptr;
    QWidget *_summary = nullptr;
    QList<std::pair<VText *, VText *>> _chips;
    VSearchBar *_search = nullptr;
    QStackedWidget *_body = nullptr;
    QWidget *_loading = nullptr;
    VText *_error = nullptr;
    VEmptyState *_empty = nullptr;
    QWidget *_list = nullptr;
    QVBoxLayout *_listLayout = nullptr;
    QList<FixedAssetCard *> _cards;
    VButton *_add = nullptr;
};

} // namespace velmora
