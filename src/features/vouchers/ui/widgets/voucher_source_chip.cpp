/*
 * Shows one account as a selectable chip whose account arrives later through a future. Until then
 * a small busy bar fills the chip and a tap does nothing. _load then either reveals the account or
 * hides the chip, and from there paintEvent draws icon, name and check mark by hand. Selection is
 * decided outside: a tap only reports the account, and setSelectedId marks the chip when the ids
 * match.
 */
#include "features/vouchers/ui/widgets/voucher_source_chip.h"

#include "core/theme/app_metrics.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/outlined_box_paint.h"
#include "shared/widgets/v_kit_support.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>

namespace velmora {

VoucherSourceChip::VoucherSourceChip(QString role, QFuture<std::optional<Account>> account, MaterialIcon icon, QColor accent,
                                     std::function<void(const Account &)> onTap, QWidget *parent)
    : VTapArea(
          [this] {
              // This handler is passed to the base before _account and _onTap are constructed,
              // which works because it reads them at the tap and not here.
              if (_account && _onTap)
                  _onTap(*_account);
          },
          parent)
    , _role(std::move(role))
    , _icon(icon)
    , _accent(accent)
    , _onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("sourceChip:") + _role);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *bar = new QProgressBar(this);
    // An equal minimum and maximum of 0 makes Qt show a busy bar without a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(80, 4);
    _progress = bar;
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_progress, 0, Qt::AlignVCenter);
    // Started last: the coroutine runs at once up to its first suspension and later hides
    // _progress, so the bar must already exist.
    _load(std::move(account));
}

QCoro::Task<void> VoucherSourceChip::_load(QFuture<std::optional<Account>> account)
{
    // The form may close during the lookup, so everything after the co_await goes through this
    // guarded pointer.
    QPointer<VoucherSourceChip> self(this);
    std::optional<Account> found;
    try {
        found = co_await account;
    } catch (...) {
        found.reset(); // an error shows no chip, as no account does
    }
    if (!self)
        co_return;
    self->_loading = false;
    self->_account = found;
    self->_progress->hide();
    // The form may have chosen this account before the chip's own lookup came back.
    self->_selected = found && self->_selectedId && found->id == *self->_selectedId;
    self->setVisible(found.has_value());
    self->updateGeometry();
    self->update();
}

void VoucherSourceChip::setSelectedId(const std::optional<QString> &id)
{
    // Kept even while no account is loaded, since _load compares it again once the account is
    // known.
    _selectedId = id;
    const bool selected = _account && id && _account->id == *id;
    if (selected != _selected) {
        _selected = selected;
        update();
    }
}

QString VoucherSourceChip::label() const
{
    if (!_account)
        return QString();
    // The Arabic name needs both a right-to-left layout and an account that has one; otherwise the
    // main name is used.
    return layoutDirection() == Qt::RightToLeft && _account->nameAr ? *_account->nameAr : _account->name;
}

QSize VoucherSourceChip::sizeHint() const
{
    if (_loading)
        return {80, 36};
    const QFontMetricsF fm(kit::fontOf(ResponsiveContext(this).theme()->textTheme.labelLarge.withWeight(600)));
    // The fixed parts add up to 88, so a name 70.6 wide gives 70 + 88 = 158. Room for the check
    // mark is counted even when unselected, so selecting needs a repaint but no new layout.
    return {int(fm.horizontalAdvance(label())) + 18 + 18 + 6 + 16 + 6 + 24, 36};
}

void VoucherSourceChip::paintEvent(QPaintEvent *)
{
    if (_loading || !_account)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ResponsiveContext ctx(this);
    const KitColors k = ctx.theme()->kit;
    const QRectF box = kit::hairlineBox(rect());
    const QColor tint = _selected ? _accent : k.muted;
    kit::fillOutlinedBox(p, box, AppCorner::chip, _selected ? kit::withOpacity(_accent, 0.12) : k.card, _selected ? _accent : k.border,
                         _selected ? 1.5 : 1);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    qreal x = 12;
    // Hands out boxes from the leading edge and moves x past each, so the call order is the
    // reading order. In a box 158 wide the icon starts at 12, or at 158 - 12 - 18 = 128 from right
    // to left.
    const auto place = [&](qreal w) {
        const QRectF r(rtl ? box.width() - x - w : x, 0, w, box.height());
        x += w + 6;
        return r;
    };
    const QRectF iconBox = place(18);
    MaterialIcon::paint(p, QRectF(iconBox.x(), iconBox.center().y() - 9, 18, 18), _icon, tint);
    const TextStyle style = ctx.theme()->textTheme.labelLarge.withWeight(600);
    p.setFont(kit::fontOf(style));
    p.setPen(_selected ? _accent : k.textSoft);
    const qreal textWidth = QFontMetricsF(p.font()).horizontalAdvance(label()) + 2;
    p.drawText(place(textWidth), Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), label());
    if (_selected) {
        const QRectF check = place(16);
        MaterialIcon::paint(p, QRectF(check.x(), check.center().y() - 8, 16, 16), MaterialIcon::check, _accent);
    }
}

} // namespace velmora
