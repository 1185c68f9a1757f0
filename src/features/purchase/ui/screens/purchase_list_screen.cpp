/*
 * Builds the purchasing hub: a registration at namespace scope ties the /purchase path to this
 * widget, and the constructor lays out an app bar above a scrolling column of tappable cards. The
 * cards come from one tile list kept in the instance; a tap goes through open(), which looks the
 * tile up again by its index and pushes its route name. The layout is built once, in the
 * constructor, so language and colours are those read at that moment.
 */
#include "features/purchase/ui/screens/purchase_list_screen.h"

#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/utils/while_alive.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_icon_tile.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora {

namespace {

const ScreenRegistration purchaseHubScreens{
    {"/purchase", [](const RouteMatch &) -> QWidget * { return new PurchaseListScreen; }},
};

} // namespace

QList<PurchaseListScreen::Tile> PurchaseListScreen::tiles(bool arabic)
{
    // fromLatin1 turns each byte into one character, so the English texts must stay plain ASCII;
    // an Arabic letter takes several bytes and needs the UTF-8 reading.
    const auto t = [arabic](const char *english, const char *arabicText) -> QString {
        return arabic ? QString::fromUtf8(arabicText) : QString::fromLatin1(english);
    };
    return {
        {t("Purchase Orders", "أوامر الشراء"), t("Purchase", "المشتريات"), QStringLiteral("purchase-orders")},
        {t("Purchase Invoices", "فواتير المشتريات"),
         t("Convert an approved PO into stock and accounting entries", "تحويل أمر شراء معتمد إلى مخزون وقيود محاسبية"),
         QStringLiteral("purchase-invoice-list")},
        {t("Supplier Payments", "دفعات الموردين"),
         t("Record payment to a supplier to reduce outstanding balance", "تسجيل دفعة لمورد لتخفيض الرصيد المستحق"),
         QStringLiteral("supplier-payment-list")},
        {t("Supplier Dues Report", "تقرير مستحقات الموردين"),
         t("View outstanding balances for all suppliers", "عرض الأرصدة المستحقة لجميع الموردين"), QStringLiteral("supplier-dues")},
    };
}

PurchaseListScreen::PurchaseListScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("purchaseHub"));
    const ResponsiveContext ctx(this);
    const KitColors &k = ctx.theme()->kit;
    const TextTheme texts = ctx.textTheme();
    _tiles = tiles(ctx.isRtl());
    auto *layout = columnIn(this);
    _bar = new PageAppBar(ctx.text(QStringLiteral("Purchase"), QStringLiteral("المشتريات")), this);
    layout->addWidget(_bar);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Created without a parent: setWidget() below hands it to the scroll area, which owns and
    // deletes it from then on.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    const int inset = int(ctx.contentPadding());
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(10);
    // Icons and tones are matched to the tiles by position and hold four entries each, while the
    // loop runs to _tiles.size(). A fifth tile needs a fifth entry in both arrays, or the loop
    // reads past their end.
    const VIconData icons[] = {VIconData::cart, VIconData::invoice, VIconData::cash, VIconData::report};
    const VIconTileTone tones[] = {VIconTileTone::accentSoft, VIconTileTone::infoSoft, VIconTileTone::warnSoft, VIconTileTone::dangerSoft};
    for (int i = 0; i < _tiles.size(); ++i) {
        auto *row = new QWidget;
        auto *line = rowIn(row, {}, 14);
        line->addWidget(new VIconTile(icons[i], {.size = 44, .tone = tones[i]}, row));
        auto *textColumn = columnIn(nullptr, {}, 2);
        textColumn->addWidget(new VText(_tiles[i].title, texts.titleSmall.withWeight(600).withColor(k.text), row));
        auto *subtitle = new VText(_tiles[i].subtitle, texts.bodySmall.withColor(k.muted), row);
        subtitle->setMaxLines(2);
        textColumn->addWidget(subtitle);
        line->addLayout(textColumn, 1);
        // The chevron points the way the screen opens: to the left in Arabic (the font's chevron_left).
        line->addWidget(new MaterialIconView(ctx.isRtl() ? MaterialIcon(0xe5cb) : MaterialIcon::chevronRight, 22, k.muted, row));
        // The index is captured by value, so each card keeps its own, and it must stay the tile's
        // position in _tiles.
        auto *card = new VCard(row, {.padding = QMargins(16, 14, 16, 14), .onTap = whileAlive(this, [this, i] { open(i); })},
                               content);
        card->setObjectName(QStringLiteral("purchaseHubTile"));
        _cards << card;
        column->addWidget(card);
    }
    // Takes up the spare height, so on a tall window the cards stay together at the top.
    column->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
}

void PurchaseListScreen::open(int index)
{
    // open() is public and can be called without a card, so the index is checked here: with four
    // tiles 0 to 3 pass, while -1 or 4 does nothing.
    if (index < 0 || index >= _tiles.size())
        return;
    if (auto router = AppRouter::of(this))
        router->pushNamed(_tiles[index].routeName);
}

} // namespace velmora
