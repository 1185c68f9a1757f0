/*
 * Builds one card of the tax list from a copy of its tax: the rate square, the name with its type,
 * and the switch with an optional "Set Default" button. The card is a snapshot. Nothing in it
 * updates when the tax changes, so a changed tax needs a new card. Every tap, whether on the card,
 * the switch or the button, goes through _run() with the matching callback and the stored tax.
 * Optional parts that do not apply are never created, and their pointers stay null.
 */
#include "features/tax/ui/widgets/tax_card.h"

#include "core/theme/app_metrics.h"
#include "core/theme/module_accents.h"
#include "core/utils/shown_name.h"
#include "features/tax/providers/tax_form.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_card_fill.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr MaterialIcon kStar{0xe838};
constexpr int kRateSide = 56;

// The rate on a square: primary on its tint while the tax is active, faded on a neutral tint when not.
class RateSquare : public QWidget {
public:
    // Text and active state are fixed at construction; only the colours can change afterwards,
    // with the theme.
    RateSquare(QString text, bool active, QWidget *parent) : QWidget(parent), _text(std::move(text)), _active(active)
    {
        setObjectName(QStringLiteral("taxRate"));
        setFixedSize(kRateSide, kRateSide);
        kit::followTheme(this);
    }
    QString text() const { return _text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Colours and font are looked up on each paint, not stored, so a repaint is enough to take
        // on a new theme.
        const KitColors k = kit::colors(this);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), AppCorner::card, AppCorner::card);
        p.fillPath(box, _active ? k.primaryTint : k.hover);
        TextStyle style = ResponsiveContext(this).textTheme().titleMedium.withWeight(700);
        p.setFont(kit::fontOf(style));
        p.setPen(_active ? k.primaryDeep : k.muted);
        p.drawText(rect(), Qt::AlignCenter, _text);
    }

private:
    QString _text;
    bool _active;
};

// The amber badge of the default tax.
QWidget *defaultBadge(const QString &label, QWidget *parent)
{
    const KitColors k = kit::colors(parent);
    auto *pill = new QWidget(parent);
    pill->setObjectName(QStringLiteral("taxDefaultBadge"));
    pill->setAttribute(Qt::WA_StyledBackground);
    // The selector names the pill, so the fill and rounding do not spread to the star and label
    // inside it.
    pill->setStyleSheet(QStringLiteral("#taxDefaultBadge { background: %1; %2 }").arg(kit::css(k.badgeWarn.fill), cssRadius(AppCorner::pill)));
    auto *row = rowIn(pill, QMargins(6, 1, 8, 1), 3);
    row->addWidget(new MaterialIconView(kStar, 12, ModuleAccents::amber, pill));
    row->addWidget(new VText(label, ResponsiveContext(parent).textTheme().labelSmall.withColor(k.badgeWarn.foreground), pill));
    return pill;
}

} // namespace

QString TaxCard::displayName(const TaxConfig &tax, bool arabic)
{
    return shownName(tax, arabic);
}

QString TaxCard::typeLabel(TaxType type, bool arabic)
{
    // Anything other than inclusive is labelled exclusive, so a type added to the enum later would
    // show as "Exclusive" until it gets its own branch.
    if (type == TaxType::inclusive)
        return arabic ? QStringLiteral("شاملة") : QStringLiteral("Inclusive");
    return arabic ? QStringLiteral("مضافة") : QStringLiteral("Exclusive");
}

TaxCard::TaxCard(TaxConfig tax, TaxCardActions actions, QWidget *parent)
    : QWidget(parent), _tax(std::move(tax)), _actions(std::move(actions))
{
    setObjectName(QStringLiteral("taxCard"));
    const ResponsiveContext ctx(this);
    const bool arabic = !ctx.l10n()->isEnglish();
    const auto theme = ctx.theme();
    const KitColors k = kit::colors(this);

    // Made without a parent; fillWithCard() receives it at the end of the constructor, once its
    // rows are complete.
    auto *body = new QWidget;
    auto *row = rowIn(body, {}, 12);
    _rate = new RateSquare(TaxForm::cardRateText(_tax.rate) + QLatin1Char('%'), _tax.isActive, body);
    row->addWidget(_rate, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    // This stretch and its twin below the type line centre the two lines vertically against the
    // rate square.
    texts->addStretch(1);
    auto *nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    TextStyle nameStyle = theme->textTheme.titleSmall;
    if (!_tax.isActive)
        nameStyle = nameStyle.withColor(k.muted);
    const QString name = displayName(_tax, arabic);
    _name = elidedLine(new VText(name, nameStyle, body));
    _name->setObjectName(QStringLiteral("taxName"));
    if (!_tax.isActive) {
        // The strike is a format range over the whole name, not a change of the text, so
        // nameText() still returns the plain name. The length is in QString units, the same ones
        // the text layout counts in.
        QTextLayout::FormatRange struck;
        struck.start = 0;
        struck.length = int(name.size());
        struck.format.setFontStrikeOut(true);
        _name->setFormats({struck});
    }
    nameLine->addWidget(_name, 1);
    // Depends on the default flag alone: a default tax that is switched off keeps its badge,
    // though the screen's banner leaves it out.
    if (_tax.isDefault) {
        _defaultBadge = defaultBadge(arabic ? QStringLiteral("افتراضي") : QStringLiteral("Default"), body);
        nameLine->addWidget(_defaultBadge);
    }
    texts->addLayout(nameLine);
    auto *typeLine = new QHBoxLayout;
    _type = new VStatusBadge(typeLabel(_tax.type, arabic), {.variant = VBadgeVariant::def}, body);
    _type->setObjectName(QStringLiteral("taxType"));
    typeLine->addWidget(_type);
    typeLine->addStretch(1);
    texts->addLayout(typeLine);
    texts->addStretch(1);
    row->addLayout(texts, 1);

    auto *end = new QVBoxLayout;
    end->setSpacing(2);
    end->addStretch(1);
    _switch = new QCheckBox(body);
    _switch->setObjectName(QStringLiteral("taxActive"));
    _switch->setChecked(_tax.isActive);
    // clicked comes from a user's action and not from setChecked(), so setting the initial state
    // cannot start a write. The new check state is not passed on; the callback gets the tax as the
    // card was built with.
    connect(_switch, &QCheckBox::clicked, this, [this] { _run(_actions.onToggleActive); });
    end->addWidget(_switch, 0, Qt::AlignHCenter);
    // Three cases: an active tax that is not the default gets the button, the default itself does
    // not need it, and an inactive one has to be switched on first.
    if (_tax.isActive && !_tax.isDefault) {
        _setDefault = new VButton(arabic ? QStringLiteral("تعيين") : QStringLiteral("Set Default"),
                                  [this] { _run(_actions.onSetDefault); },
                                  {.variant = VButtonVariant::ghost, .size = VButtonSize::sm}, body);
        _setDefault->setObjectName(QStringLiteral("taxSetDefault"));
        end->addWidget(_setDefault, 0, Qt::AlignHCenter);
    }
    end->addStretch(1);
    row->addLayout(end);

    _card = fillWithCard(this, body, {.padding = QMargins(12, 12, 12, 12), .onTap = [this] { _run(_actions.onOpen); }});
}

QString TaxCard::rateText() const
{
    // The cast holds because the constructor only ever stores a RateSquare in _rate; the header
    // declares it as a plain QWidget since that class is local to this file.
    return static_cast<RateSquare *>(_rate)->text();
}

bool TaxCard::showsStruckName() const
{
    return !_tax.isActive;
}

// The action arrives as a reference to a member of _actions, so it would die with the card just as
// _tax would.
void TaxCard::_run(const std::function<void(const TaxConfig &)> &action)
{
    // The action may rebuild the list and take this card with it: copy what it needs first.
    const TaxConfig tax = _tax;
    const auto run = action;
    // Calling an empty std::function throws, so a callback that was not set makes the tap do
    // nothing.
    if (run)
        run(tax);
}

} // namespace velmora
