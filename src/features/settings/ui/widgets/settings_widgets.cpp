/*
 * Supplies the cards, rows and small controls that settings pages are put together from, and two
 * coroutines that run queue actions and report the count in a toast. A card stacks its rows in one
 * column and draws a divider before each one after the first; the divider is remembered on the row
 * so that both can be hidden together. A row reports a tap on release of the left mouse button.
 * The printer rows write changes to their providers, but take their starting values from the
 * caller.
 */
#include "features/settings/ui/widgets/settings_widgets.h"

#include "core/platform/provider_scope.h"
#include "core/theme/app_metrics.h"
#include "core/utils/while_alive.h"
#include "features/settings/providers/settings_actions.h"
#include "features/settings/providers/settings_providers.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/fill_line.h"
#include "shared/widgets/kit_combo_box.h"
#include "shared/widgets/outlined_box_paint.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {

// The label is created empty because the theme is looked up through a widget; the style and text
// follow once it exists.
VText *makeSectionHeader(const QString &text, QWidget *parent)
{
    auto *label = new VText(QString(), {}, parent);
    const ResponsiveContext ctx(label);
    label->setTextStyle(ctx.textTheme().titleSmall.withWeight(700).withColor(ctx.theme()->colorScheme.primary));
    label->setText(text);
    label->setContentsMargins(4, 0, 4, 8);
    return label;
}

void addSettingsSection(QVBoxLayout *column, const QString &title, QWidget *card, bool last)
{
    column->addWidget(makeSectionHeader(title, column->parentWidget()));
    column->addWidget(card);
    if (!last)
        column->addSpacing(24);
}

// The column has no spacing of its own, so rows touch their dividers and the gaps come from the
// margins inside each row.
SettingsCard::SettingsCard(QWidget *parent, int innerMargin) : QFrame(parent)
{
    _column = columnIn(this, QMargins(innerMargin, innerMargin, innerMargin, innerMargin), 0);
}

void SettingsCard::addRow(QWidget *row)
{
    if (_rows++ > 0) {
        // A new row that was never shown or hidden counts as not visible in Qt, which is why the
        // explicit show/hide flag is tested as well: such a row gets a visible divider, while one
        // hidden on purpose before being added gets a hidden one.
        QWidget *divider = fillLine(this, kit::colors(this).border);
        _column->addWidget(divider);
        // The divider follows the row it stands above.
        divider->setVisible(row->isVisibleTo(this) || !row->testAttribute(Qt::WA_WState_ExplicitShowHide));
        // Deleting a row takes its divider along, so no line is left behind.
        connect(row, &QObject::destroyed, divider, &QObject::deleteLater);
        // Stored as a QObject pointer, and must be read back as that type; the sync card does so
        // to hide a row with its line.
        row->setProperty("settingsDivider", QVariant::fromValue<QObject *>(divider));
    }
    _column->addWidget(row);
}

// With a count of 3, before "Retried " and after " items" the toast reads "Retried 3 items". A
// count of 0 is announced too and still yields true, as does a widget that vanished during the
// wait; an exception from the action is what yields false.
QCoro::Task<bool> sayCount(QPointer<QWidget> where, QCoro::Task<int> action, QString before, QString after)
{
    int count = 0;
    try {
        count = co_await action;
    } catch (...) {
        co_return false;
    }
    // The widget may have been destroyed while the action ran, so the guarded pointer is tested
    // after the wait.
    if (where)
        VToast::show(where, before + QString::number(count) + after);
    co_return true;
}

QCoro::Task<> retryAllFailedAndPush(QPointer<QWidget> where, QString before, QString after)
{
    auto *scope = where ? ProviderScope::of(where) : nullptr;
    if (!scope)
        co_return;
    // The engine is fetched before the wait, because the scope and the widget it was found from
    // may be gone afterwards.
    auto engine = scope->read(syncEngineProvider);
    auto resetting = sayCount(where, SettingsActions::retryAllFailed(scope->read(syncQueueDaoProvider)), std::move(before), std::move(after));
    if (co_await resetting)
        SettingsActions::pushNow(engine);
}

void SettingsCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KitColors k = kit::colors(this);
    kit::fillOutlinedBox(p, kit::hairlineBox(rect()), AppCorner::card, k.card, k.border);
}

// The tap handler is moved out of the options in the initialiser list, so the body tests _onTap
// and not options.onTap.
SettingsRow::SettingsRow(Options options, QWidget *parent) : QWidget(parent), _onTap(std::move(options.onTap))
{
    const ResponsiveContext ctx(this);
    const KitColors k = kit::colors(this);
    auto *row = rowIn(this, QMargins(16, options.dense ? 6 : 12, 12, options.dense ? 6 : 12), 14);
    _leading = new QHBoxLayout;
    _leading->setContentsMargins(0, 0, 0, 0);
    // Without an icon the leading layout stays empty and iconView() returns null.
    if (options.icon) {
        _icon = new MaterialIconView(*options.icon, options.dense ? 20 : 22,
                                     options.iconColor.isValid() ? options.iconColor : k.muted, this);
        _leading->addWidget(_icon);
    }
    row->addLayout(_leading);
    auto *texts = columnIn(nullptr, {}, 2);
    TextStyle titleStyle = ctx.textTheme().bodyMedium.withWeight(500);
    titleStyle.color = options.titleColor.isValid() ? options.titleColor : k.text;
    _title = new VText(options.title, titleStyle, this);
    texts->addWidget(_title);
    // The second line is created even when empty, just hidden, so that setSubtitle can fill it
    // later without touching the layout.
    _subtitle = new VText(options.subtitle, ctx.textTheme().bodySmall.withColor(k.muted), this);
    _subtitle->setVisible(!options.subtitle.isEmpty());
    texts->addWidget(_subtitle);
    row->addLayout(texts, 1);
    // Trailing controls get a layout of their own ahead of the chevron, so those added after
    // construction still land before it.
    _trailing = rowIn(nullptr, {}, 6);
    row->addLayout(_trailing);
    // The arrow is chosen once for the current reading direction; a change of direction needs a
    // new row.
    if (options.chevron) {
        const bool rtl = ctx.isRtl();
        row->addWidget(new MaterialIconView(rtl ? MaterialIcon(0xe5cb) : MaterialIcon::chevronRight, 20, k.muted, this));
    }
    if (_onTap)
        setCursor(Qt::PointingHandCursor);
}

void SettingsRow::setSubtitle(const QString &text)
{
    _subtitle->setText(text);
    _subtitle->setVisible(!text.isEmpty());
}

void SettingsRow::addTrailing(QWidget *widget)
{
    widget->setParent(this);
    _trailing->addWidget(widget, 0, Qt::AlignVCenter);
}

// The handler is copied first because it may destroy this row, for example by rebuilding the page;
// calling the member directly would then destroy the function while it runs.
void SettingsRow::tap()
{
    if (!tapEnabled())
        return;
    const auto onTap = _onTap;
    onTap();
}

// Releasing outside the row's bounds does not count as a tap, so a press can be abandoned by
// dragging away.
void SettingsRow::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

// The colours are written into the style sheet as they are now, so a theme change needs another
// call. The checked rule applies just to a button that has been made checkable.
void styleSegment(QToolButton *button)
{
    // The chosen part of a selector stands out in the accent's tint.
    const KitColors k = kit::colors(button);
    const QString radius = QString::number(AppCorner::chip);
    button->setStyleSheet(QStringLiteral("QToolButton { padding: 4px 10px; border: 1px solid ") + kit::css(k.border) +
                          QStringLiteral("; border-radius: ") + radius + QStringLiteral("px; color: ") + kit::css(k.text) +
                          QStringLiteral("; } QToolButton:checked { background: ") + kit::css(k.primaryTint) +
                          QStringLiteral("; border-color: ") + kit::css(k.primary) + QStringLiteral("; color: ") +
                          kit::css(k.primary) + QStringLiteral("; }"));
}

QCheckBox *makeSwitch(bool checked, std::function<void(bool)> onChanged, QWidget *parent)
{
    auto *box = new QCheckBox(parent);
    // Set before the connection is made, so the starting value does not reach onChanged. Later
    // setChecked calls do reach it when they change the value, unless the caller blocks signals.
    box->setChecked(checked);
    box->setCursor(Qt::PointingHandCursor);
    QObject::connect(box, &QCheckBox::toggled, box, [onChanged = std::move(onChanged)](bool on) {
        if (onChanged)
            onChanged(on);
    });
    return box;
}

// The stored printer type is not read here: the box starts on its first item, and the caller
// selects the right one through *box, which must point to valid storage.
SettingsRow *makePrinterTypeRow(const ResponsiveContext &ctx, bool framed, QComboBox **box)
{
    auto *row = new SettingsRow({.icon = MaterialIcon::print, .title = ctx.text(QStringLiteral("Printer Type"), QStringLiteral("نوع الطابعة"))});
    auto *types = new QComboBox(row);
    if (!framed)
        types->setFrame(false);
    kit::dressComboBox(types);
    types->addItem(ctx.text(QStringLiteral("Bluetooth"), QStringLiteral("بلوتوث")), int(PrinterType::bluetooth));
    types->addItem(QStringLiteral("USB"), int(PrinterType::usb));
    types->addItem(ctx.text(QStringLiteral("Network"), QStringLiteral("شبكة")), int(PrinterType::network));
    // activated is emitted for the user's choice and not for setCurrentIndex, so the caller can
    // select the stored type without writing it back. The type comes from the item's data, which
    // leaves the order of the items free.
    QObject::connect(types, &QComboBox::activated, types, [types](int index) {
        if (index < 0)
            return;
        if (auto *s = ProviderScope::of(types))
            s->notifier(printerTypeProvider)->setType(PrinterType(types->itemData(index).toInt()));
    });
    row->addTrailing(types);
    *box = types;
    return row;
}

// The switch starts at `on` and its handler toggles the setting without passing a value, so `on`
// must be the stored setting. Code that later updates the switch has to block its signals.
SettingsRow *makeAutoPrintRow(const ResponsiveContext &ctx, bool on, QCheckBox **toggle)
{
    auto *row = new SettingsRow({.icon = MaterialIcon::receipt,
                                 .title = ctx.text(QStringLiteral("Auto Print After Sale"), QStringLiteral("طباعة تلقائية بعد البيع")),
                                 .subtitle = ctx.text(QStringLiteral("Automatically print receipt after completing a sale"),
                                                      QStringLiteral("طباعة الإيصال تلقائياً بعد إتمام عملية البيع"))});
    *toggle = makeSwitch(on, whileAlive(row, [row](bool) {
        if (auto *s = ProviderScope::of(row))
            s->notifier(autoPrintProvider)->toggle();
    }));
    row->addTrailing(*toggle);
    return row;
}

} // namespace velmora
