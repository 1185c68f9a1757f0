#pragma once

// An asset's card in the register and the sheet of its figures, with the status colours and texts
// both use.

#include "features/fixed_assets/data/fixed_asset_repository.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QWidget>

#include <functional>

namespace velmora {

class VButton;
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

// A whole amount, as the cards and the summary show it, rounded half away from zero.
QString assetAmountText(double value);
QString assetAmountText(Money value);

} // namespace velmora
