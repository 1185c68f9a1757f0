/*
 * Builds the column chooser and the quick create dialog and runs the steps around them and the day
 * picker. Each static `show` makes its widget, hands it to a modal dialog and waits for the value
 * that the save button passes to the modal layer; an empty optional means there is nothing to
 * apply. The helpers at the end start from a grid's model, wait for a dialog and write the answer
 * back. Since the model or the dialog can be gone after a wait, they hold it by QPointer and test
 * that before going on.
 */
#include "features/products/ui/widgets/quick_product_dialogs.h"

#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "core/theme/app_metrics.h"
#include "core/utils/while_alive.h"
#include "features/products/providers/quick_product_grid_model.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/modal_cancel_button.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/v_toast.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMargins>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora {

namespace {

QHBoxLayout *buttonRow(VButton *cancel, VButton *save)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(save);
    return row;
}

} // namespace

// ---- column chooser -----------------------------------------------------------------------------

QuickColumnChooser::QuickColumnChooser(std::vector<ColDef> columns, QStringList visible, const QWidget *context)
    : _columns(std::move(columns))
{
    setObjectName(QStringLiteral("quickColumnChooser"));
    const ResponsiveContext ctx(context);
    const bool arabic = ctx.isRtl();
    setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
    const auto theme = ctx.theme();
    // The outer loop runs over the shown set, so `_working` takes its order from there and not
    // from the column list: shown c, a with columns a, b, c gives c, a. Keys that match no column,
    // columns that cannot be hidden and repeated keys are dropped.
    for (const QString &key : visible) {
        for (const ColDef &c : _columns) {
            if (c.key == key && !c.alwaysVisible && !_working.contains(key))
                _working << key;
        }
    }

    auto *column = columnIn(this, QMargins(24, 22, 24, 20), 12);
    auto *title = new VText(ctx.text(QStringLiteral("Columns"), QStringLiteral("الأعمدة")),
                            theme->textTheme.titleMedium.withWeight(700), this);
    column->addWidget(title);

    auto *list = new QWidget;
    auto *lines = columnIn(list, {}, 2);
    for (const ColDef &c : _columns) {
        if (c.alwaysVisible)
            continue;
        auto *box = new QCheckBox(c.label(arabic), list);
        box->setObjectName(QStringLiteral("column:") + c.key);
        box->setFont(kit::fontOf(theme->textTheme.bodyMedium));
        // Set before the signal is connected, so the first ticks do not run the handler that
        // changes `_working`.
        box->setChecked(_working.contains(c.key));
        // Ticking appends, so a column that is unticked and ticked again moves to the end: a, b, c
        // becomes b, c and then b, c, a.
        connect(box, &QCheckBox::toggled, this, [this, key = c.key](bool on) {
            if (on && !_working.contains(key))
                _working << key;
            else if (!on)
                _working.removeAll(key);
        });
        _boxes << box;
        lines->addWidget(box);
    }
    lines->addStretch(1);
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A short list gets its full height, a long one at least 320 px and a scroll bar: 200 stays
    // 200, 500 becomes 320.
    scroll->setMinimumHeight(std::min(list->sizeHint().height(), 320));
    column->addWidget(scroll, 1);

    _cancel = modalCancelButton(this, ctx);
    _cancel->setObjectName(QStringLiteral("columnsCancel"));
    _save = new VButton(ctx.text(QStringLiteral("Save"), QStringLiteral("حفظ")), [this] {
        // Looked up at the press, because the chooser is built before the dialog that holds it is
        // opened.
        if (VModalLayer *layer = VModalLayer::of(this))
            layer->finish(_working);
    }, {.variant = VButtonVariant::primary}, this);
    _save->setObjectName(QStringLiteral("columnsSave"));
    column->addLayout(buttonRow(_cancel, _save));
}

QCheckBox *QuickColumnChooser::box(const QString &key) const
{
    // The object name given in the constructor serves as the lookup key. Columns that are always
    // visible have no box, so their keys yield null, as unknown ones do.
    for (QCheckBox *b : _boxes) {
        if (b->objectName() == QStringLiteral("column:") + key)
            return b;
    }
    return nullptr;
}

QCoro::Task<std::optional<QStringList>> QuickColumnChooser::show(QWidget *context, std::vector<ColDef> columns, QStringList visible)
{
    auto *chooser = new QuickColumnChooser(std::move(columns), std::move(visible), context);
    auto waiting = VDialog::open(context, chooser, {.maxWidth = 420})->awaitResult<QStringList>();
    co_return co_await waiting;
}

// ---- quick create -------------------------------------------------------------------------------

QuickCreateDialog::QuickCreateDialog(QuickReferenceKind kind, Create create, const QWidget *context)
    : _kind(kind), _create(std::move(create)), _arabic(ResponsiveContext(context).isRtl())
{
    // `_arabic` is read once, before the body runs, because `title()` depends on it; the dialog
    // keeps the language it was opened in.
    setObjectName(QStringLiteral("quickCreateDialog"));
    setLayoutDirection(_arabic ? Qt::RightToLeft : Qt::LeftToRight);
    const ResponsiveContext ctx(context);
    const auto theme = ctx.theme();
    auto *column = columnIn(this, QMargins(24, 22, 24, 20), 14);
    column->addWidget(new VText(title(), theme->textTheme.titleMedium.withWeight(700), this));

    _name = new VTextField({.label = ctx.text(QStringLiteral("Name"), QStringLiteral("الاسم")),
                            .autofocus = true,
                            .textInputAction = VTextInputAction::next},
                           this);
    _name->setObjectName(QStringLiteral("quickCreateName"));
    column->addWidget(_name);
    _nameAr = new VTextField({.label = ctx.text(QStringLiteral("Name (Arabic)"), QStringLiteral("الاسم (عربي)")),
                              .textInputAction = VTextInputAction::done,
                              .onSubmitted = whileAlive(this, [this](const QString &) { save(); })},
                             this);
    _nameAr->setObjectName(QStringLiteral("quickCreateNameAr"));
    // Arabic is typed right to left even when the dialog itself is in English.
    _nameAr->setLayoutDirection(Qt::RightToLeft);
    column->addWidget(_nameAr);
    // Enter in the first field moves on to the Arabic name; Enter there saves, by its
    // `onSubmitted` above.
    connect(_name, &VTextField::submitted, this, [this] { _nameAr->editor()->setFocus(); });

    _cancel = modalCancelButton(this, ctx);
    _cancel->setObjectName(QStringLiteral("quickCreateCancel"));
    _save = new VButton(ctx.text(QStringLiteral("Save"), QStringLiteral("حفظ")), whileAlive(this, [this] { save(); }),
                        {.variant = VButtonVariant::primary}, this);
    _save->setObjectName(QStringLiteral("quickCreateSave"));
    column->addLayout(buttonRow(_cancel, _save));
}

QString QuickCreateDialog::title() const
{
    QString caption;
    switch (_kind) {
    case QuickReferenceKind::category:
        caption = _arabic ? QStringLiteral("التصنيف") : QStringLiteral("Category");
        break;
    case QuickReferenceKind::brand:
        caption = _arabic ? QStringLiteral("العلامة التجارية") : QStringLiteral("Brand");
        break;
    case QuickReferenceKind::unit:
        caption = _arabic ? QStringLiteral("الوحدة") : QStringLiteral("Unit");
        break;
    }
    return (_arabic ? QStringLiteral("إضافة") : QStringLiteral("Add")) + QLatin1Char(' ') + caption;
}

QCoro::Task<void> QuickCreateDialog::save()
{
    // A second press while the create runs would make the record twice.
    if (_saving || !_create)
        co_return;
    const QString name = _name->text().trimmed();
    // Left before `_saving` is set, so the dialog stays usable and the next press is taken.
    if (name.isEmpty())
        co_return;
    // The dialog may be closed and deleted while the create runs. After the wait nothing of `this`
    // may be touched until `self` is tested. The function is copied to a local because a coroutine
    // lambda reads its captures from the function object, which has to outlive the call even if
    // the dialog does not.
    QPointer<QuickCreateDialog> self(this);
    Create create = _create;
    _saving = true;
    _save->setLoading(true);
    auto creating = create(name, _nameAr->text().trimmed());
    const std::optional<QString> id = co_await creating;
    if (!self)
        co_return;
    // Freed before the layer is closed, so the button does not stay loading where no modal layer
    // is found.
    self->_saving = false;
    self->_save->setLoading(false);
    if (VModalLayer *layer = VModalLayer::of(self)) {
        // A failed create closes the dialog too, but without a value, so the caller can tell it
        // from an id.
        if (id)
            layer->finish(*id);
        else
            layer->dismiss();
    }
}

QCoro::Task<std::optional<QString>> QuickCreateDialog::show(QWidget *context, QuickReferenceKind kind, Create create)
{
    auto *dialog = new QuickCreateDialog(kind, std::move(create), context);
    auto waiting = VDialog::open(context, dialog, {.maxWidth = 420, .stretch = true})->awaitResult<QString>();
    co_return co_await waiting;
}

// ---- what the grids do ---------------------------------------------------------------------------

QCoro::Task<void> QuickGridDialogs::chooseColumns(QWidget *context, QuickProductGridModel *model)
{
    // The model belongs to others and may go while the dialog is open.
    QPointer<QuickProductGridModel> guard(model);
    auto choosing = QuickColumnChooser::show(context, model->columns(), model->visibleColumns());
    const std::optional<QStringList> working = co_await choosing;
    if (!guard || !working)
        co_return;
    // Worked out against the columns the model has now, not those the dialog was opened with.
    guard->setVisibleColumns(QuickProductColumns::visibleAfterChooser(*working, guard->columns()));
    // The choice is already on screen at this point. Keeping it is started but not waited for, so
    // this task ends without knowing whether it was stored.
    auto saving = guard->_savePrefs();
    Q_UNUSED(saving);
}

QDateTime QuickGridDialogs::now(ProviderScope *scope)
{
    // Both a null scope and a scope that yields no clock fall through to the device's time.
    if (scope) {
        if (auto clock = scope->read(clockProvider))
            return clock->now();
    }
    return QDateTime::currentDateTime();
}

QCoro::Task<void> QuickGridDialogs::pickExpiry(QWidget *context, QuickProductGridModel *model, int row, QDate earliest, QDateTime now)
{
    QPointer<QuickProductGridModel> guard(model);
    const QuickGridRow &asked = model->gridRow(row);
    // The serial and the starting day are copied before the wait: `asked` refers to a row inside
    // the model, which a load may replace, and the row number may then mean another product.
    const quint64 serial = asked.serial;
    // The spans are in seconds: 2592000 is 30 days and 315360000 is 3650 days, so leap days are
    // not added. At noon on 10 January 2024 a row without a date starts at 9 February 2024, and
    // the last day offered is 7 January 2034.
    const QDate initial = asked.expiryDate ? asked.expiryDate->date() : now.addSecs(2592000).date();
    auto picking = pickDay(context, initial, earliest, now.addSecs(315360000).date(),
                           {.name = QStringLiteral("quickDatePicker"),
                            .calendarName = QStringLiteral("quickDateCalendar"),
                            .okName = QStringLiteral("dateOk"),
                            .cancelName = QStringLiteral("dateCancel"),
                            .margins = QMargins(20, 20, 20, 16),
                            .spacing = 12,
                            .buttonSpacing = 10,
                            .languageWeeks = true});
    const std::optional<QDate> picked = co_await picking;
    if (!guard || !picked)
        co_return;
    const int at = guard->rowOfSerial(serial);
    // The row is found again by its serial; if it has gone, `at` is negative and the day is
    // dropped. The day is stored as midnight at its start.
    if (at >= 0)
        guard->setData(guard->index(at, guard->columnOf(QStringLiteral("expiryDate"))), QDateTime(*picked, QTime(0, 0)));
}

void QuickGridDialogs::showSaveOutcome(QWidget *screen, bool nothingToSave, int saved, int failed,
                                       const QString &savedEnglish, const QString &savedArabic)
{
    const ResponsiveContext ctx(screen);
    if (nothingToSave) {
        VToast::show(screen, ctx.text(QStringLiteral("No rows to save"), QStringLiteral("لا توجد صفوف للحفظ")));
        return;
    }
    // With 5 saved and 2 failed the English text reads "5 products updated • 2 Error", given "
    // products updated". The caller's English text must begin with its own space, the Arabic one
    // end with it.
    QString text = ctx.l10n()->isEnglish() ? QString(QString::number(saved) + savedEnglish)
                                           : QString(savedArabic + QString::number(saved) + QStringLiteral(" منتج"));
    if (failed > 0)
        text += QStringLiteral(" • ") + QString::number(failed) + QLatin1Char(' ') + ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ"));
    // One failed row is enough for the danger tone, even when others were saved.
    VToast::show(screen, text, {.kind = failed > 0 ? VToastKind::danger : VToastKind::ok});
}

} // namespace velmora
