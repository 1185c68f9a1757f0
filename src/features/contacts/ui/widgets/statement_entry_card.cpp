/*
 * Builds one statement line as a widget tree in the constructor and reads it back through the
 * getters, which ask the child widgets and so report what is shown. One decision,
 * readsAsInvoice(), sets the icon and the accent colour, and picks debit or credit when the line
 * carries no amount. The voucher type, looked up in a small table, sets the title and the badge's
 * tone independently of that. A left click released on the card ends in tap(), which acts only on
 * a line with a voucher id.
 */
#include "features/contacts/ui/widgets/statement_entry_card.h"

#include "core/router/open_named.h"
#include "core/theme/account_colors.h"
#include "core/theme/app_metrics.h"
#include "core/utils/formatters.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/label_pill.h"
#include "shared/widgets/v_fill_box.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_text.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

namespace {

// The tone is a pointer to one of AccountColors' tones and not a colour, because the colours are
// picked later, by of(), for the theme's brightness.
struct TypeName {
    const char *code;
    const char *english;
    const char *arabic;
    const AccountColors::TypeLabelTone *tone;
};

// Codes must stand here in upper case: typeOf() compares them with the upper-cased voucher type,
// so a lower-case one would never match.
const TypeName kTypes[] = {
    {"PURCHASE_PV", "Purchase Invoice", "فاتورة شراء", &AccountColors::purchaseLabel},
    {"POS_RV", "Sale", "فاتورة بيع", &AccountColors::saleLabel},
    {"PV", "Payment", "دفعة", &AccountColors::paymentLabel},
    {"RV", "Receipt", "استلام", &AccountColors::receiptLabel},
    {"JV", "Journal", "قيد يومية", &AccountColors::journalLabel},
    {"CN", "Credit Note", "إشعار دائن", &AccountColors::creditNoteLabel},
    {"DN", "Debit Note", "إشعار مدين", &AccountColors::debitNoteLabel},
};

// Finds "pos_rv" as well as "POS_RV", and compares whole codes, so POS_RV is not taken for RV. The
// result is null for a code outside the table, and both callers have their own answer to that: the
// raw code as title, the otherLabel tone for the badge.
const TypeName *typeOf(const QString &voucherType)
{
    const QString upper = voucherType.toUpper();
    for (const TypeName &t : kTypes) {
        if (upper == QLatin1String(t.code))
            return &t;
    }
    return nullptr;
}

} // namespace

QString StatementEntryCard::typeLabel(const QString &voucherType, bool arabic)
{
    const TypeName *t = typeOf(voucherType);
    if (!t)
        return voucherType;
    return QString::fromUtf8(arabic ? t->arabic : t->english);
}

bool StatementEntryCard::readsAsInvoice(const StatementEntry &entry)
{
    // Either sign is enough: a debit of 5 makes an invoice of a line whose effect says something
    // else.
    return entry.effect == u"invoice" || entry.debit > 0;
}

double StatementEntryCard::shownAmount(const StatementEntry &entry)
{
    // A carried amount of 0 is still an amount and shows as 0. Only when there is none do the two
    // columns count: debit 0 and credit 40, without the invoice effect, show 40.
    if (entry.amount)
        return *entry.amount;
    return readsAsInvoice(entry) ? entry.debit : entry.credit;
}

StatementEntryCard::StatementEntryCard(StatementEntry entry, QWidget *parent) : QWidget(parent), _entry(std::move(entry))
{
    setObjectName(QStringLiteral("statementEntryCard"));
    const ResponsiveContext ctx(parent ? parent : this);
    const KitColors k = ctx.theme()->kit;
    const TextTheme &texts = ctx.theme()->textTheme;
    // The parameter was moved into _entry by the initialiser list, so from here on only _entry may
    // be read.
    const bool invoice = readsAsInvoice(_entry);
    const QColor accent = invoice ? AccountColors::invoiceLine : AccountColors::paymentLine;

    auto *row = rowIn(this, QMargins(12, 10, 12, 10), 12);
    // The icon on a square, faintly tinted in its colour.
    auto *box = new VFillBox(kit::withOpacity(accent, 0.12), AppCorner::field, this);
    box->setFixedSize(40, 40);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    _icon = new MaterialIconView(invoice ? MaterialIcon::receipt : MaterialIcon::payments, 20, accent, box);
    boxLayout->addWidget(_icon, 0, Qt::AlignCenter);
    row->addWidget(box, 0, Qt::AlignTop);

    // The nested layouts start without a parent and get one from addLayout(). The texts in them
    // are created as children of the card.
    auto *middle = columnIn(nullptr, {}, 2);
    auto *titleRow = rowIn(nullptr, {}, 8);
    _title = elidedLine(
        new VText(typeLabel(_entry.voucherType, !ctx.l10n()->isEnglish()), texts.bodyMedium.withWeight(600).withColor(k.text), this));
    _title->setObjectName(QStringLiteral("statementTitle"));
    // The stretch gives the title the spare width, so a long title is shortened before the badge
    // is squeezed.
    titleRow->addWidget(_title, 1);
    const TypeName *type = typeOf(_entry.voucherType);
    // An unknown code such as "abc" takes the otherLabel tone; its badge reads "ABC" while the
    // title keeps "abc".
    const ToneColors tone = (type ? type->tone : &AccountColors::otherLabel)->of(ctx.theme()->brightness);
    _badge = new LabelPill(_entry.voucherType.toUpper(),
                           {.fill = tone.fill, .text = texts.labelSmall.withWeight(700).withColor(tone.foreground), .radius = AppCorner::tag,
                            .paddingH = 6, .paddingV = 1, .textOverPadding = true},
                           this);
    _badge->setObjectName(QStringLiteral("statementTypeBadge"));
    // A code reads the same in either language.
    _badge->setLayoutDirection(Qt::LeftToRight);
    titleRow->addWidget(_badge);
    middle->addLayout(titleRow);
    _subtitle = elidedLine(new VText(Formatters::date(_entry.date) + QStringLiteral("  •  ") + _entry.voucherNumber,
                                     texts.bodySmall.withColor(k.muted), this));
    _subtitle->setObjectName(QStringLiteral("statementSubtitle"));
    middle->addWidget(_subtitle);
    const QString &description = shownDescription(_entry, !ctx.l10n()->isEnglish());
    _description = elidedLine(new VText(description, texts.bodySmall.withColor(k.hint), this));
    _description->setObjectName(QStringLiteral("statementDescription"));
    // The widget exists even without a description and is only hidden, so _description is never
    // null and descriptionText() can ask it.
    _description->setVisible(!description.isEmpty());
    middle->addWidget(_description);
    row->addLayout(middle, 1);

    auto *end = columnIn(nullptr, {}, 2);
    _amount = new VMonoText(Formatters::amount(shownAmount(_entry)), {.size = VMonoSize::md, .fontWeight = 700, .color = accent}, this);
    _amount->setObjectName(QStringLiteral("statementAmount"));
    _amount->setAlignment(Qt::AlignTrailing);
    end->addWidget(_amount);
    _balance = new VMonoText(Formatters::amount(std::fabs(_entry.balance)), {.size = VMonoSize::sm, .color = k.hint}, this);
    _balance->setObjectName(QStringLiteral("statementBalance"));
    _balance->setAlignment(Qt::AlignTrailing);
    end->addWidget(_balance);
    row->addLayout(end);

    _chevron = new MaterialIconView(ctx.isRtl() ? MaterialIcon(0xe5cb) : MaterialIcon::chevronRight, 18, k.muted, this);
    // Created for each line and hidden where there is no voucher, so showsChevron() has a widget
    // to ask.
    _chevron->setVisible(isTappable());
    row->addWidget(_chevron);
    if (isTappable())
        setCursor(Qt::PointingHandCursor);
}

void StatementEntryCard::tap()
{
    // Tested before the handler, so one set with setOnTap() does not run on a line without a
    // voucher either.
    if (!_entry.voucherId)
        return;
    if (_onTap) {
        _onTap();
        return;
    }
    openNamed(this, QStringLiteral("voucher-detail"), {{QStringLiteral("id"), *_entry.voucherId}});
}

// Acts on the release and only while the pointer is still over the card, so a press can be taken
// back by dragging off it. tap() comes last because it may run a caller's handler or open another
// page.
void StatementEntryCard::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

QString StatementEntryCard::titleText() const
{
    return _title->text();
}

QString StatementEntryCard::badgeText() const
{
    return _badge->label();
}

QString StatementEntryCard::subtitleText() const
{
    return _subtitle->text();
}

QString StatementEntryCard::descriptionText() const
{
    // isHidden() tells whether the text itself was hidden; isVisible() would also be false while
    // the card's window is not shown yet.
    return _description->isHidden() ? QString() : _description->text();
}

QString StatementEntryCard::amountText() const
{
    return _amount->text();
}

QColor StatementEntryCard::amountColor() const
{
    // The accent handed over in the constructor, read from the text's own style.
    return _amount->textStyle().color;
}

QString StatementEntryCard::balanceText() const
{
    return _balance->text();
}

bool StatementEntryCard::showsChevron() const
{
    // Asks isHidden() for the same reason as descriptionText(): it holds before the card is on
    // screen.
    return !_chevron->isHidden();
}

QColor StatementEntryCard::iconColor() const
{
    return _icon->color();
}

} // namespace velmora
