#pragma once

// The small tinted capsules the product screens put beside a product: its stock state, its
// quantity, its expiry, the mark of a product with variants and its code.

#include "core/theme/kit_colors.h"
#include "shared/widgets/material_icon.h"

#include <QDate>
#include <QDateTime>
#include <QWidget>

#include <optional>

namespace velmora {

class MaterialIconView;
class VText;
enum class ProductStockState;

// The tint a stock state is shown in.
ToneColors productStockTone(ProductStockState state, const KitColors &k);

class ProductTag : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<MaterialIcon> icon;
        bool mono = false; // the text in the figures' typeface
        bool bold = false;
    };

    ProductTag(const QString &text, ToneColors tone, Options options, QWidget *parent = nullptr);

    QString text() const;
    const ToneColors &tone() const { return _tone; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ToneColors _tone;
    VText *_label = nullptr;
};

// How near a product's expiry is: red "Expired" once the date has passed, orange with the days
// left from 0 to 30 days ahead. Nothing is shown further ahead; the product's own alert days do
// not change the window.
class ExpiryBadge : public ProductTag {
    Q_OBJECT
public:
    // Null when the expiry is more than 30 days ahead.
    static ExpiryBadge *create(const QDateTime &expiry, const QDate &today, QWidget *parent);

    qint64 days() const { return _days; }
    bool isExpired() const { return _days < 0; }

private:
    ExpiryBadge(qint64 days, const QString &text, ToneColors tone, MaterialIcon icon, QWidget *parent);
    qint64 _days;
};

} // namespace velmora
