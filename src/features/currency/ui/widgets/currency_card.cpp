/*
 * Shows one currency as a tappable card: a symbol tile, the code and name, and below them either
 * the base badge or the rate line. The constructor builds everything from the currency and a
 * context passed in, so the card reflects the state at that moment and is replaced rather than
 * updated. The card tap and the buttons all go through trigger, which takes an action number: 0
 * edits, 1 updates the rate, 2 deletes. Which parts exist depends on the currency and the user, so
 * code that reads an optional part checks for it first.
 */
#include "features/currency/ui/widgets/currency_card.h"

#include "core/theme/app_metrics.h"
#include "core/utils/formatters.h"
#include "features/currency/providers/currency_screen_providers.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_card_fill.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr int kTileSize = 44;

// The currency's symbol in bold on a square tile: amber for the base currency, the primary tint for
// the others.
class SymbolTile : public QWidget {
public:
    SymbolTile(QString symbol, bool base, QWidget *parent) : QWidget(parent), _symbol(std::move(symbol)), _base(base)
    {
        setObjectName(QStringLiteral("currencySymbolTile"));
        setFixedSize(kTileSize, kTileSize);
    }

protected:
    // Colours and font are looked up on each paint instead of being stored, so a repaint uses the
    // current ones.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KitColors k = kit::colors(this);
        const ToneColors tone = _base ? k.tileWarnSoft : k.tileAccentSoft;
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), AppCorner::card, AppCorner::card);
        p.fillPath(tile, tone.fill);
        const TextStyle style = kit::textStyle(AppTypeSize::emphasis, 700, 1.0, tone.foreground);
        QFont font = kit::fontOf(style);
        p.setFont(font);
        p.setPen(tone.foreground);
        // Leaves 3 pixels free on each side, 38 of the tile's 44, and cuts a longer symbol with an
        // ellipsis. The painter measures with the font it currently has, so the font must be set
        // before this line.
        const QString shown = p.fontMetrics().elidedText(_symbol, Qt::ElideRight, width() - 6);
        p.drawText(rect(), Qt::AlignCenter, shown);
    }

private:
    QString _symbol;
    bool _base;
};

} // namespace

// With code "USD" and base code "SAR" the line starts "1 USD = ", followed by the grouped rate and
// " SAR". Without a base code it ends after the rate.
QString CurrencyCard::rateLine(const CurrencyItem &currency, const QString &baseCode)
{
    QString line = QStringLiteral("1 ") + currency.code + QStringLiteral(" = ")
                 + Formatters::number(currency.exchangeRate, {.grouped = true});
    if (!baseCode.isEmpty())
        line += QLatin1Char(' ') + baseCode;
    return line;
}

CurrencyCard::CurrencyCard(CurrencyItem currency, CurrencyCardContext context, CurrencyCardActions actions,
                           QWidget *parent)
    : QWidget(parent), _currency(std::move(currency)), _actions(std::move(actions))
{
    setObjectName(QStringLiteral("currencyCard"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors k = kit::colors(this);
    const bool rtl = context.rightToLeft;
    // Picks the language by the layout direction given in the context. The Arabic literals are
    // UTF-8 bytes, hence fromUtf8.
    auto tr = [rtl](const char *en, const char *ar) { return QString::fromUtf8(rtl ? ar : en); };

    // Created without a parent and filled first; fillWithCard receives it at the end of the
    // constructor.
    auto *body = new QWidget;
    auto *row = rowIn(body, {}, 12);
    row->addWidget(new SymbolTile(_currency.symbol, _currency.isBase, body), 0, Qt::AlignVCenter);

    // These layouts start without a host widget and are attached later with addLayout, which hands
    // them to the outer layout. The labels and badge are given body as parent right away, so they
    // do not depend on that step.
    auto *texts = columnIn(nullptr, {}, 4);
    auto *titleLine = rowIn(nullptr, {}, 8);
    auto *code = new VText(_currency.code, theme->textTheme.titleSmall.withWeight(700).withColor(k.text), body);
    code->setObjectName(QStringLiteral("currencyCode"));
    titleLine->addWidget(code);
    _name = elidedLine(new VText(currencyDisplayName(_currency, rtl), theme->textTheme.bodyMedium.withColor(k.muted), body));
    _name->setObjectName(QStringLiteral("currencyName"));
    // The stretch gives the name all the width the code leaves, and the name is the part that gets
    // shortened when space is tight.
    titleLine->addWidget(_name, 1);
    texts->addLayout(titleLine);
    // The base currency gets a badge in place of a rate line, and further down no buttons: its
    // card offers editing only.
    if (_currency.isBase) {
        auto *badgeLine = new QHBoxLayout;
        _baseBadge = new VStatusBadge(tr("Base Currency", "العملة الأساسية"), {.variant = VBadgeVariant::warn}, body);
        _baseBadge->setObjectName(QStringLiteral("currencyBaseBadge"));
        badgeLine->addWidget(_baseBadge);
        // Takes up the rest of the line so that the badge keeps its natural width.
        badgeLine->addStretch(1);
        texts->addLayout(badgeLine);
    } else {
        _rate = elidedLine(new VText(rateLine(_currency, context.baseCode), theme->textTheme.bodySmall.withColor(k.muted), body));
        _rate->setObjectName(QStringLiteral("currencyRate"));
        // A figure line: the same order in both languages.
        _rate->setLayoutDirection(Qt::LeftToRight);
        // The direction is fixed to left-to-right, so the alignment no longer mirrors by itself;
        // it is set by hand to keep the line under the name in a right-to-left layout.
        _rate->setAlignment(rtl ? Qt::AlignRight : Qt::AlignLeft);
        texts->addWidget(_rate);
    }
    row->addLayout(texts, 1);

    if (!_currency.isBase) {
        // Only the owner gets the rate button. Offline it stays visible but muted and disabled,
        // with a tooltip giving the reason.
        if (context.owner) {
            const QString tooltip = context.online ? tr("Update Rate", "تحديث السعر")
                                                   : QStringLiteral("تحديث الأسعار متاح أونلاين فقط");
            _updateRate = new VIconButton(VIconData::exchange, [this] { trigger(1); },
                                          {.tooltip = tooltip, .color = context.online ? k.primary : k.muted}, body);
            _updateRate->setObjectName(QStringLiteral("currencyUpdateRate"));
            _updateRate->setEnabled(context.online);
            row->addWidget(_updateRate, 0, Qt::AlignVCenter);
        }
        _delete = new VIconButton(VIconData::trash, [this] { trigger(2); },
                                  {.tooltip = tr("Delete", "حذف"), .color = k.danger}, body);
        _delete->setObjectName(QStringLiteral("currencyDelete"));
        row->addWidget(_delete, 0, Qt::AlignVCenter);
    }

    // A tap on the card edits, for the base currency as well.
    fillWithCard(this, body, {.padding = QMargins(14, 12, 10, 12), .onTap = [this] { trigger(0); }});
}

QString CurrencyCard::nameText() const
{
    return _name->text();
}

QString CurrencyCard::rateText() const
{
    // The base currency's card has no rate line, so its text is empty.
    return _rate ? _rate->text() : QString();
}

void CurrencyCard::trigger(int action)
{
    // The handler may rebuild the list and take this card with it: copy what it needs first.
    const CurrencyItem currency = _currency;
    // The handlers are copied along with the currency, because destroying the card during a call
    // would otherwise destroy the very function being run.
    const CurrencyCardActions actions = _actions;
    switch (action) {
    case 0:
        if (actions.onEdit)
            actions.onEdit(currency);
        break;
    case 1:
        // The enabled state is checked here too, so a direct call of trigger(1) does nothing while
        // the button is disabled offline.
        if (actions.onUpdateRate && (!_updateRate || _updateRate->isEnabled()))
            actions.onUpdateRate(currency);
        break;
    case 2:
        if (actions.onDelete)
            actions.onDelete(currency);
        break;
    default:
        break;
    }
}

} // namespace velmora
