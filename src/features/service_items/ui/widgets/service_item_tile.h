#pragma once

// One service item in the list: its name, its code when it has one, its price and whether the
// server has its latest change.

#include <QString>
#include <QWidget>

#include <functional>

namespace velmora {

class MaterialIconView;
class VListTile;
class VText;

struct ServiceItemTileData {
    QString displayName;
    QString code; // empty: no code line
    double sellingPrice = 0.0;
    QString currencySymbol;
    bool synced = false;
    std::function<void()> onTap;
};

class ServiceItemTile : public QWidget {
    Q_OBJECT
public:
    explicit ServiceItemTile(ServiceItemTileData data, QWidget *parent = nullptr);

    const ServiceItemTileData &data() const { return _data; }
    VListTile *row() const { return _row; }
    QString priceText() const;
    bool showsCodeLine() const;
    bool showsSynced() const { return _data.synced; }

private:
    ServiceItemTileData _data;
    VListTile *_row = nullptr;
    VText *_price = nullptr;
    MaterialIconView *_cloud = nullptr;
};

} // namespace velmora
