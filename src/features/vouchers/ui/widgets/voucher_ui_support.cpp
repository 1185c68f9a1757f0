/*
 * Holds what the voucher widgets share: the look of each voucher type, a rounded box, and builders
 * for form pages, captions, notices and scroll areas. The type functions all go through one lookup
 * table and fall back to a neutral look for codes it lacks. The builders return pieces that the
 * calling screen places and fills. The last two functions serve the end of a save: one words a
 * failure, the other leads from the form to the saved voucher.
 */
#include "features/vouchers/ui/widgets/voucher_ui_support.h"

#include "core/db/ledger_values.h"
#include "core/l10n/app_localizations.h"
#include "core/platform/exception_text.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/theme/app_metrics.h"
#include "core/theme/voucher_colors.h"
#include "features/vouchers/data/voucher_repository.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/sideways_scroll.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_page_parts.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>


namespace velmora {

namespace {

// How the four types entered here are shown; any other code is slate, with the receipt icon and
// its own code as its label.
struct TypeLook {
    QString code;
    QColor color;
    MaterialIcon icon;
    QString en;
    QString ar;
    // Points at a shared tone, which holds the variants for light and dark; the brightness is
    // chosen by the caller.
    const VoucherColors::LabelTone *tone;
};

const TypeLook *typeLookOf(const QString &type)
{
    // Static, since callers receive pointers into it. It is built on the first call and keeps both
    // languages, so the label can follow a later change of language.
    static const TypeLook looks[] = {
        {VoucherType::receipt, VoucherColors::green, VoucherIcons::arrowIn, QStringLiteral("Receipt"), QStringLiteral("سند قبض"), &VoucherColors::greenLabel},
        {VoucherType::payment, VoucherColors::red, VoucherIcons::arrowOut, QStringLiteral("Payment"), QStringLiteral("سند صرف"), &VoucherColors::redLabel},
        {VoucherType::journal, VoucherColors::blue, Glyphs::swapHoriz, QStringLiteral("Journal"), QStringLiteral("قيد يومية"), &VoucherColors::blueLabel},
        {VoucherType::contra, VoucherColors::violet, Glyphs::compareArrows, QStringLiteral("Contra"), QStringLiteral("قيد عكسي"), &VoucherColors::violetLabel},
    };
    for (const TypeLook &look : looks) {
        // The comparison is exact and case-sensitive, so a code in other letter case finds no
        // entry and takes the fallback look.
        if (look.code == type)
            return &look;
    }
    return nullptr;
}

} // namespace

QColor voucherTypeColor(const QString &type)
{
    const TypeLook *look = typeLookOf(type);
    return look ? look->color : VoucherColors::slate;
}

MaterialIcon voucherTypeIcon(const QString &type)
{
    const TypeLook *look = typeLookOf(type);
    return look ? look->icon : MaterialIcon::receiptLong;
}

QString voucherTypeLabel(const AppLocalizations &l10n, const QString &type)
{
    const TypeLook *look = typeLookOf(type);
    // An unknown code is its own label and is not translated.
    return look ? l10n.choose(look->en, look->ar) : type;
}

const VoucherColors::LabelTone &voucherTypeTone(const QString &type)
{
    const TypeLook *look = typeLookOf(type);
    return look ? *look->tone : VoucherColors::slateLabel;
}

// ---- OutlinedBox ----

OutlinedBox::OutlinedBox(Look look, QWidget *parent) : VTapArea({}, parent, kVoucherTap), _look(std::move(look)) {}

void OutlinedBox::setLook(Look look)
{
    _look = std::move(look);
    // Requests a repaint only; the look does not affect the size.
    update();
}

void OutlinedBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so the path moves in by half the border. With a width of 2 it
    // lies 1 inside the edge and the stroke covers 0 to 2, where an unmoved path would lose its
    // outer half.
    const qreal inset = _look.borderWidth / 2;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(box, _look.radius, _look.radius);
    // An invalid colour, which is what a default QColor is, means that this part is not drawn.
    if (_look.fill.isValid())
        p.fillPath(path, _look.fill);
    if (_look.border.isValid() && _look.borderWidth > 0) {
        p.setPen(QPen(_look.border, _look.borderWidth));
        p.drawPath(path);
    }
}

void centreIconIn(QWidget *box, int side, MaterialIcon icon, int iconSize, const QColor &color)
{
    // The box must not have a layout yet, because a widget accepts just one and this call installs
    // it.
    box->setFixedSize(side, side);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new MaterialIconView(icon, iconSize, color, box), 0, Qt::AlignCenter);
}

VoucherFormPage voucherFormPage(QWidget *page, const QString &title, const QString &saveName, std::function<void()> onSave,
                                int bottomRoom)
{
    const ResponsiveContext ctx(page);
    VoucherFormPage parts;
    // Fills the base part of the result from the general page builder; the save button is then
    // added on top of it.
    static_cast<BarredScrollPage &>(parts) = barredScrollPage(page, title);
    parts.save = new VButton(ctx.text(QStringLiteral("Save"), QStringLiteral("حفظ")), std::move(onSave),
                             {.variant = VButtonVariant::primary, .icon = MaterialIcon::save}, parts.bar);
    parts.save->setObjectName(saveName);
    parts.bar->addTrailing(parts.save);
    const int inset = int(ctx.contentPadding());
    // The extra room goes below the content only: an inset of 16 with a bottomRoom of 80 leaves 96
    // at the bottom.
    parts.column->setContentsMargins(inset, inset, inset, inset + bottomRoom);
    parts.column->setSpacing(14);
    return parts;
}

QHBoxLayout *voucherFieldCaption(MaterialIcon icon, int iconSize, const QString &label, const TextStyle &style, QWidget *parent)
{
    // The row has no owner yet, so the caller must add it to a layout. Its icon and label already
    // belong to `parent`.
    auto *row = rowIn(nullptr, {}, 6);
    row->addWidget(new MaterialIconView(icon, iconSize, style.color, parent));
    row->addWidget(new VText(label, style, parent), 1);
    return row;
}

OutlinedBox *voucherNotice(const QString &name, const QString &text, QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    const ToneColors &tone = VoucherColors::notice.of(ctx.theme()->brightness);
    auto *notice = new OutlinedBox({.fill = tone.fill, .border = kit::withOpacity(VoucherColors::amber, 0.4), .radius = AppCorner::field},
                                   parent);
    notice->setObjectName(name);
    auto *noticeRow = rowIn(notice, QMargins(12, 8, 12, 8), 8);
    noticeRow->addWidget(new MaterialIconView(MaterialIcon::info, 18, tone.foreground, notice));
    noticeRow->addWidget(new VText(text, ctx.theme()->textTheme.bodySmall.withWeight(500).withColor(tone.foreground), notice), 1);
    return notice;
}

QScrollArea *voucherScrollArea(QWidget *content, QWidget *parent)
{
    QScrollArea *scroll = pageScroll(parent);
    // The scroll area takes ownership of `content` and deletes it along with itself.
    scroll->setWidget(content);
    return scroll;
}

QScrollArea *voucherChipScroll(QWidget *chips, QWidget *parent)
{
    return sidewaysScroll(chips, 44, parent);
}

QString voucherFailureText(std::exception_ptr failure, const QString &failedWord)
{
    try {
        // Rethrowing is the way to learn the type behind an exception_ptr. `failure` must hold an
        // exception, as rethrowing a null one is undefined.
        std::rethrow_exception(failure);
    } catch (const VoucherValidationException &refusal) {
        // A refusal by the validation already reads as a full message and goes out unchanged.
        // Other failures get the caller's word in front, as in "Save failed: timeout".
        return refusal.message();
    } catch (...) {
        return failedWord + QStringLiteral(": ") + exceptionText(failure);
    }
}

bool openSavedVoucher(const QObject *form, const QString &voucherId)
{
    const std::shared_ptr<AppRouter> router = AppRouter::of(form);
    if (!router)
        return false;
    // The id is copied before the pop, which may end the form that `voucherId` and `form` belong
    // to. Neither is used after it.
    const QMap<QString, QString> parameters{{QStringLiteral("id"), voucherId}};
    // With nothing to go back to, the form cannot be popped, so the detail page is reached by a
    // plain change of route and its result is returned.
    if (!router->canPop())
        return router->goNamed(QStringLiteral("voucher-detail"), parameters);
    // The form leaves the stack before the detail page enters it, so going back from the voucher
    // does not return to the form.
    router->pop();
    auto pushed = router->pushNamed(QStringLiteral("voucher-detail"), parameters);
    Q_UNUSED(pushed);
    return true;
}

} // namespace velmora
