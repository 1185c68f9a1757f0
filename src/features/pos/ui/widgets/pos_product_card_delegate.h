#pragma once

#include "core/db/tables/products_table.h"
#include "core/platform/image_loader.h"
#include "core/platform/provider_scope.h"
#include "core/theme/app_metrics.h"
#include "core/utils/shown_name.h"
#include "features/currency/providers/currency_providers.h"
#include "features/pos/ui/widgets/product_picture.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/capsule_paint.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_kit_support.h"

#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>
#include <vector>

namespace velmora {

// Draws one product card: the picture box, the name and the price line. Cards are painted, not
// made as widgets, so only the visible ones cost anything.
class PosProductCardDelegate : public QStyledItemDelegate {
public:
    // The name a card shows: the Arabic one in a right-to-left screen when there is one.
    static QString productLabel(const Product &p, bool rtl)
    {
        return shownName(p, rtl);
    }
    static bool isAvailable(const Product &p) { return p.hasVariants || p.quantity > 0; }
    // A card's price line: the price in the display currency (or "نفد" when the product has no
    // stock) and the symbol label after it.
    static QStringList cardPriceLine(const Product &p, const DisplayMoney &money)
    {
        return {isAvailable(p) ? money.formatBare(p.sellingPrice) : QStringLiteral("نفد"), money.symbolLabel()};
    }

    // The product of a row; null while it is being read (the card is drawn empty).
    using RowReader = std::function<const Product *(int row)>;

    PosProductCardDelegate(QWidget *view, RowReader products, std::shared_ptr<ImageLoader> loader)
        : QStyledItemDelegate(view), _view(view), _products(std::move(products)), _loader(std::move(loader))
    {
    }

    // The product's picture when it has been fetched; a card without one asks for it once.
    std::optional<QImage> picture(const Product &p) const
    {
        if (!_loader || !p.image || p.image->trimmed().isEmpty())
            return std::nullopt;
        if (auto image = _loader->cached(*p.image))
            return image;
        _loader->request(*p.image);
        return std::nullopt;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const Product *row = _products ? _products(index.row()) : nullptr;
        const ResponsiveContext ctx(_view);
        const auto theme = ctx.theme();
        const KitColors &kit = theme->kit;
        if (!row) {
            // The card's place while its page is read: the outline and the picture box alone.
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            const QRectF card = QRectF(option.rect).adjusted(5, 5, -5, -5);
            QPainterPath outline;
            outline.addRoundedRect(card, AppCorner::card, AppCorner::card);
            painter->fillPath(outline, kit.card);
            painter->setPen(QPen(kit.border, 1));
            painter->drawPath(outline);
            const qreal side = card.width() - 16;
            QPainterPath box;
            box.addRoundedRect(QRectF(card.left() + 8, card.top() + 8, side, std::max<qreal>(0, std::min(side, card.height() - 80))),
                               AppCorner::chip, AppCorner::chip);
            painter->fillPath(box, kit.hover);
            painter->restore();
            return;
        }
        const Product &p = *row;
        auto *scope = ProviderScope::of(_view);
        const DisplayMoney money = scope ? scope->read(displayMoneyProvider) : DisplayMoney{};
        const bool available = isAvailable(p);
        const bool rtl = ctx.isRtl();

        painter->save();
        // Sides are chosen here from the screen's direction; the painter must not mirror them again.
        painter->setLayoutDirection(Qt::LeftToRight);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setOpacity(available ? 1.0 : 0.55);
        const QRectF card = QRectF(option.rect).adjusted(5, 5, -5, -5);
        QPainterPath outline;
        outline.addRoundedRect(card, AppCorner::card, AppCorner::card);
        painter->fillPath(outline, kit.card);
        painter->setPen(QPen(kit.border, 1));
        painter->drawPath(outline);

        const qreal side = card.width() - 16;
        // The picture gives way to two lines of name above the price line.
        const QFont nameFont = theme->textTheme.titleSmall.font();
        const qreal nameLines = 2 * QFontMetricsF(nameFont).height();
        const QRectF picture(card.left() + 8, card.top() + 8, side,
                             std::max<qreal>(0, std::min(side, card.height() - 8 - 6 - nameLines - 2 - 26)));
        QPainterPath box;
        box.addRoundedRect(picture, AppCorner::chip, AppCorner::chip);
        painter->fillPath(box, kit.hover);
        if (const auto image = this->picture(p)) {
            paintPictureCover(*painter, picture, *image, AppCorner::chip);
        } else {
            // _PlaceholderIcon: no address, still loading, or the picture could not be loaded.
            const qreal icon = 28;
            MaterialIcon::paint(*painter, QRectF(picture.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon)),
                                MaterialIcon::inventory2, kit.muted);
        }
        if (p.hasVariants) {
            const QString badge = ctx.text(QStringLiteral("Variants"), QStringLiteral("المتغيرات"));
            QFont f = theme->textTheme.labelSmall.font();
            painter->setFont(f);
            const QFontMetricsF fm(f);
            const QRectF tag(picture.right() - fm.horizontalAdvance(badge) - 18, picture.top() + 6,
                             fm.horizontalAdvance(badge) + 12, fm.height() + 4);
            kit::fillCapsule(*painter, tag, kit.primaryTint);
            painter->setPen(kit.info);
            painter->drawText(tag, Qt::AlignCenter, badge);
        }

        const QRectF priceBox(card.left() + 10, card.bottom() - 26, card.width() - 20, 20);
        // The name takes at most two lines between the picture and the price line, never reaching
        // into the price.
        const QRectF nameBox(card.left() + 10, picture.bottom() + 6, card.width() - 20,
                             std::max<qreal>(0, priceBox.top() - 2 - (picture.bottom() + 6)));
        painter->setFont(nameFont);
        painter->setPen(kit.text);
        kit::drawTextLines(*painter, nameBox, productLabel(p, rtl), 2, Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                           rtl ? Qt::RightToLeft : Qt::LeftToRight);
        painter->setLayoutDirection(Qt::LeftToRight);
        QFont priceFont = theme->textTheme.labelLarge.font();
        priceFont.setBold(true);
        painter->setFont(priceFont);
        const QStringList priceLine = cardPriceLine(p, money);
        const QString &price = priceLine[0];
        painter->setPen(available ? kit.primary : kit.danger);
        const Qt::Alignment side1 = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
        painter->drawText(priceBox, side1 | Qt::AlignVCenter, price);
        const qreal priceWidth = QFontMetricsF(priceFont).horizontalAdvance(price);
        QFont symbolFont = theme->textTheme.labelSmall.font();
        painter->setFont(symbolFont);
        painter->setPen(kit.muted);
        const QRectF symbolBox = rtl ? priceBox.adjusted(0, 0, -priceWidth - 4, 0) : priceBox.adjusted(priceWidth + 4, 0, 0, 0);
        painter->drawText(symbolBox, side1 | Qt::AlignVCenter, priceLine[1]);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return _cell; }
    void setCell(QSize cell) { _cell = cell; }

private:
    QWidget *_view;
    RowReader _products;
    std::shared_ptr<ImageLoader> _loader;
    QSize _cell{160, 222};
};

} // namespace velmora
