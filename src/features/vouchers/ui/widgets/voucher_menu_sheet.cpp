/*
 * Builds the content of the new-voucher sheet: a heading, then one tappable row per entry in the
 * caller's order. A row joins a tinted icon tile to a title and a subtitle. Tapping it looks up
 * the modal layer around the sheet and finishes that layer with the entry's route, so the choice
 * travels back as the layer's result and nothing here navigates.
 */
#include "features/vouchers/ui/widgets/voucher_menu_sheet.h"

#include "core/theme/app_metrics.h"
#include "core/utils/while_alive.h"
#include "features/vouchers/ui/widgets/voucher_ui_support.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velmora {

namespace {

// A row of the new-voucher menu.
class MenuRow : public VTapArea {
public:
    MenuRow(const VoucherMenuEntry &entry, MaterialIcon icon, std::function<void()> onTap, QWidget *parent)
        : VTapArea(std::move(onTap), parent, kVoucherTap)
    {
        setObjectName(QStringLiteral("voucherMenu:") + entry.route);
        const ResponsiveContext ctx(parent);
        const KitColors k = ctx.theme()->kit;
        const TextTheme &texts = ctx.theme()->textTheme;
        auto *row = rowIn(this, QMargins(4, 8, 4, 8), 14);
        auto *tile = new OutlinedBox({.fill = kit::withOpacity(entry.color, 0.12), .radius = AppCorner::card}, this);
        // The tile is a tap area itself, so it must let the mouse through or it would take presses
        // meant for the row. The labels below do the same.
        tile->setAttribute(Qt::WA_TransparentForMouseEvents);
        centreIconIn(tile, 44, icon, 22, entry.color);
        row->addWidget(tile);
        // This layout has no widget yet, so the labels are given the row as their parent directly.
        auto *texts2 = columnIn(nullptr, {}, 2);
        auto *title = new VText(entry.title, texts.bodyLarge.withWeight(600).withColor(k.text), this);
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts2->addWidget(title);
        auto *subtitle = new VText(entry.subtitle, texts.bodySmall.withColor(k.muted), this);
        subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts2->addWidget(subtitle);
        row->addLayout(texts2, 1);
    }
};

} // namespace

QWidget *buildVoucherMenuSheet(const QList<VoucherMenuEntry> &entries, QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    auto *sheet = new QWidget(parent);
    sheet->setObjectName(QStringLiteral("voucherMenu"));
    auto *column = columnIn(sheet, QMargins(20, 4, 20, 16), 4);
    column->addWidget(new VText(ctx.text(QStringLiteral("New Voucher"), QStringLiteral("قيد جديد")),
                                ctx.theme()->textTheme.titleMedium.withWeight(700).withColor(ctx.theme()->kit.text), sheet));
    // Icons pair with entries by position: reordering the entries changes their icons, and the
    // list may hold at most five.
    const MaterialIcon icons[] = {VoucherIcons::arrowIn, VoucherIcons::arrowOut, VoucherIcons::arrowIn, VoucherIcons::arrowOut,
                                  MaterialIcon::editNote};
    for (int i = 0; i < entries.size(); ++i) {
        // The line goes in before the fifth entry; a list of four or fewer gets none.
        if (i == 4) {
            auto *divider = new QFrame(sheet);
            divider->setFrameShape(QFrame::HLine);
            column->addWidget(divider);
        }
        // Copied, because the tap comes after this function has returned and `entries` belongs to
        // the caller.
        const QString route = entries[i].route;
        column->addWidget(new MenuRow(entries[i], icons[i], whileAlive(sheet, [sheet, route] {
            if (auto *layer = VModalLayer::of(sheet))
                layer->finish(route);
        }), sheet));
    }
    return sheet;
}

} // namespace velmora
