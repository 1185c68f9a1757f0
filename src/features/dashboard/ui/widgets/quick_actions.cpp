/*
 * Builds the dashboard's shortcut tiles and binds each to a function key. The constructor lists
 * the actions on offer, leaves out those whose path the router would redirect, and makes a tile
 * and a QShortcut for each one that remains. The tiles live in a grid widget that reports its
 * width at every resize, and _place arranges them again when that width calls for another number
 * of columns. Tiles paint themselves, mirrored by hand for right-to-left layouts.
 */
#include "features/dashboard/ui/widgets/quick_actions.h"

#include "core/l10n/app_localizations.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/router/open_named.h"
#include "core/theme/app_metrics.h"
#include "core/utils/while_alive.h"
#include "features/dashboard/providers/dashboard_texts.h"
#include "features/dashboard/ui/widgets/dashboard_parts.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_card_fill.h"
#include "shared/widgets/v_kit_support.h"

#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QTextLayout>

namespace velmora {

namespace {
constexpr int kTileHeight = 104;
constexpr int kGap = 10;
constexpr qreal kTileIcon = 34;
} // namespace

// The tiles' place inside the card: it lays them out again whenever its width changes.
class QuickActionGrid : public QWidget {
public:
    QuickActionGrid(QuickActions *owner, QWidget *parent) : QWidget(parent), _owner(owner) {}

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // _place is private; QuickActions names this class a friend for this call.
        _owner->_place(width());
    }

private:
    QuickActions *_owner;
};

// ---- QuickActionTile ----

QuickActionTile::QuickActionTile(QuickAction action, QWidget *parent) : VTapCard(action.onTap, parent), _action(std::move(action))
{
    setFixedHeight(kTileHeight);
    // The width of the size hint is ignored, so the grid's column decides how wide a tile is; only
    // the height is fixed.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    kit::followTheme(this);
}

QSize QuickActionTile::sizeHint() const
{
    return {120, kTileHeight};
}

void QuickActionTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KitColors k = kit::colors(this);
    // Half a pixel in on each side, so the one-pixel border falls on whole pixels and is not cut
    // off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, AppCorner::card, AppCorner::card);
    if (_action.primary) {
        p.fillPath(shape, hovered() ? k.primaryDeep : k.primary);
    } else {
        p.fillPath(shape, hovered() ? k.hover : k.background);
        p.setPen(QPen(k.border, 1));
        p.drawPath(shape);
    }

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal pad = 12;
    // Coordinates given to a painter are not mirrored for right-to-left layouts, so the icon's
    // side is chosen here and the key label further down takes the opposite one.
    const QRectF iconBox(rtl ? box.right() - pad - kTileIcon : box.left() + pad, box.top() + pad, kTileIcon, kTileIcon);
    if (_action.primary) {
        const qreal s = 20;
        VIconPainter::paint(p, QRectF(iconBox.center().x() - s / 2, iconBox.center().y() - s / 2, s, s), _action.icon, k.onAccent);
    } else {
        const ToneColors tone = iconTileColors(k, _action.tone);
        QPainterPath tile;
        tile.addRoundedRect(iconBox, AppCorner::chip, AppCorner::chip);
        p.fillPath(tile, tone.fill);
        const qreal s = 18;
        VIconPainter::paint(p, QRectF(iconBox.center().x() - s / 2, iconBox.center().y() - s / 2, s, s), _action.icon,
                            tone.foreground);
    }

    const QColor ink = _action.primary ? k.onAccent : k.text;
    const QColor keyInk = _action.primary ? k.onAccent : k.muted;
    // What the icon leaves free: in a tile 104 high the icon ends at 46.5, so the text starts at
    // 54.5 and has 37 pixels before the lower padding.
    const QRectF textBox(box.left() + pad, iconBox.bottom() + 8, box.width() - 2 * pad, box.bottom() - iconBox.bottom() - 8 - pad);
    const QFont labelFont = kit::fontOf(kit::textStyle(AppTypeSize::small + 1, 600, 1.3, ink));
    const QFontMetricsF m(labelFont);
    p.setFont(labelFont);
    p.setPen(ink);
    // At most two lines; the second ends in an ellipsis when the label is longer.
    QTextLayout layout(_action.label, labelFont);
    QTextOption option((rtl ? Qt::AlignRight : Qt::AlignLeft));
    option.setTextDirection(layoutDirection());
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    int lineStart = 0;
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Setting the width is what breaks the text, so the line's start and length can be read
        // only after it.
        line.setLineWidth(textBox.width());
        lineStart = line.textStart();
        lines << _action.label.mid(lineStart, line.textLength());
    }
    layout.endLayout();
    // Text is left over when the second line ends before the label does: starting at 12 with 10
    // characters it ends at 22, short of a label of 30. Everything from the start of that line is
    // then elided, not just the line itself, since the line alone would fit and get no ellipsis.
    if (lines.size() == 2 && lineStart + lines.back().size() < _action.label.size())
        lines.back() = m.elidedText(_action.label.mid(lineStart), Qt::ElideRight, int(textBox.width()));
    qreal y = textBox.top();
    for (const QString &line : lines) {
        p.drawText(QRectF(textBox.left(), y, textBox.width(), m.height()), (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop,
                   line.trimmed());
        y += m.height();
    }

    const QFont keyFont = kit::fontOf(kit::textStyle(AppTypeSize::caption, 600, 1.2, keyInk, 0, true));
    p.setFont(keyFont);
    p.setPen(keyInk);
    // With the painter set left to right, the alignment below names the actual side and is not
    // mirrored a second time.
    p.setLayoutDirection(Qt::LeftToRight);
    const QRectF keyBox(box.left() + pad, box.top() + pad, box.width() - 2 * pad, QFontMetricsF(keyFont).height());
    p.drawText(keyBox, (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignTop, _action.keyLabel);
}

// ---- QuickActions ----

QuickActions::QuickActions(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("quickActions"));
    const ResponsiveContext ctx(this);
    // Two ways to open a screen: go hands the router a path, push opens a route by its name.
    const auto go = [this](QString path) {
        return whileAlive(this, [this, path] {
            if (auto router = AppRouter::of(this))
                router->go(path);
        });
    };
    const auto push = [this](QString name) {
        return whileAlive(this, [this, name] {
            openNamed(this, name);
        });
    };
    // The path is needed even for actions opened by name, because the role check asks by path;
    // name and path of one action must therefore lead to the same place. The key is what gets
    // bound, while the action's keyLabel is only painted and used in the tile's object name, so
    // the two have to be changed together.
    struct Offered {
        QuickAction action;
        QString path; // where the tile leads
        QKeySequence key;
    };
    const QList<Offered> offered{
        {{VIconData::cash, ctx.text(QStringLiteral("New Sale"), QStringLiteral("بيع جديد")), true, VIconTileTone::paper,
          QStringLiteral("F2"), go(QStringLiteral("/pos"))},
         QStringLiteral("/pos"), QKeySequence(Qt::Key_F2)},
        {{VIconData::arrowDown, ctx.text(QStringLiteral("Quick Receipt"), QStringLiteral("سند قبض سريع")), false,
          VIconTileTone::accentSoft, QStringLiteral("F3"), push(QStringLiteral("quick-receipt"))},
         QStringLiteral("/vouchers/quick-receipt"), QKeySequence(Qt::Key_F3)},
        {{VIconData::arrowUp, ctx.text(QStringLiteral("Quick Payment"), QStringLiteral("سند صرف سريع")), false,
          VIconTileTone::dangerSoft, QStringLiteral("F4"), push(QStringLiteral("quick-payment"))},
         QStringLiteral("/vouchers/quick-payment"), QKeySequence(Qt::Key_F4)},
        {{VIconData::invoice, ctx.text(QStringLiteral("New Voucher"), QStringLiteral("قيد جديد")), false, VIconTileTone::infoSoft,
          QStringLiteral("F5"), go(QStringLiteral("/vouchers"))},
         QStringLiteral("/vouchers"), QKeySequence(Qt::Key_F5)},
    };
    // Only what the user's role may open: a tile the router turns away led back to a second
    // dashboard, without a word.
    ProviderScope *scope = ProviderScope::of(parent ? parent : this);
    // Both lists grow together, so one index finds an action and its key in the loop below.
    // Without a scope the role check is skipped and all four actions stay.
    QList<QuickAction> actions;
    QList<QKeySequence> keys;
    for (const Offered &o : offered) {
        if (scope && appRedirect(*scope, o.path))
            continue;
        actions << o.action;
        keys << o.key;
    }

    _body = new QuickActionGrid(this, this);
    _grid = new QGridLayout(_body);
    _grid->setContentsMargins(0, 0, 0, 0);
    _grid->setHorizontalSpacing(kGap);
    _grid->setVerticalSpacing(kGap);
    for (int i = 0; i < actions.size(); ++i) {
        auto *tile = new QuickActionTile(actions[i], _body);
        tile->setObjectName(QStringLiteral("quickAction") + actions[i].keyLabel);
        _tiles << tile;
        // Bound to this card, so the keys act only while the dashboard is shown.
        auto *shortcut = new QShortcut(keys[i], this);
        shortcut->setContext(Qt::WindowShortcut);
        // The key goes through the tile's own tap(), so it needs no copy of the action.
        connect(shortcut, &QShortcut::activated, this, whileAlive(tile, [tile] { tile->tap(); }));
        _shortcuts << shortcut;
    }

    fillWithCard(this, _body,
                 {.title = ctx.text(QStringLiteral("Quick Actions"), QStringLiteral("إجراءات سريعة")), .padding = QMargins(16, 16, 16, 16)});
    // Arranges the tiles before the card has a width; the first real resize then picks the proper
    // number of columns.
    _place(0);
}

void QuickActions::_place(int availableWidth)
{
    const int columns = quickActionColumns(availableWidth);
    // Within the same number of columns the grid stretches the tiles by itself, so most steps of a
    // window resize end here.
    if (columns == _columns)
        return;
    _columns = columns;
    placeInColumns(_grid, QList<QWidget *>(_tiles.begin(), _tiles.end()), columns);
}

} // namespace velmora
