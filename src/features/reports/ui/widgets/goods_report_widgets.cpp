/*
 * Builds the parts a report screen is put together from: a band of totals over a body, row tiles,
 * a sheet of row actions and a dialog that edits one line's numbers. Widgets get fixed object
 * names, and the read-back functions find them by those names, so a name must change in both
 * places. In a goods report a row's tap opens the sheet, and the chosen action runs after the
 * sheet is dismissed and may open the dialog. The dialog validates its texts, hands them as an
 * ordered list of numbers to the caller's save function, and closes itself once the write
 * succeeds.
 */
#include "features/reports/ui/widgets/goods_report_widgets.h"

#include "core/utils/number_text.h"
#include "core/utils/while_alive.h"
#include "features/reports/ui/widgets/report_widgets.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/fill_line.h"
#include "shared/widgets/form_write.h"
#include "shared/widgets/modal_cancel_button.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_modal.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"

#include <QBoxLayout>
#include <QFrame>

#include <cmath>

namespace velmora {

// Formats with up to 15 significant digits, which hides binary rounding noise: 0.1 + 0.2 gives
// "0.3". The 'g' format drops trailing zeros, so 2 arrives as "2" and gets its ".0" below.
QString reportQuantityText(double quantity)
{
    QString text = QString::number(quantity, 'g', 15);
    // Exponent forms, infinities and NaN are left as they are, since a suffix would spoil them:
    // 1e15 becomes "1e+15", not "1e+15.0".
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1String("inf"))
        && !text.contains(QLatin1String("nan")))
        text += QStringLiteral(".0");
    return text;
}

// The names given to the chip and its two texts are what reportStatTexts searches for.
QWidget *_statChip(const ReportStatFigure &figure, QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    const auto theme = ctx.theme();
    auto *chip = new QWidget(parent);
    chip->setObjectName(QStringLiteral("statChip"));
    auto *column = columnIn(chip, {}, 2);
    auto *value = new VText(figure.value, theme->textTheme.titleMedium.withWeight(700).withColor(figure.color), chip);
    value->setObjectName(QStringLiteral("statValue"));
    value->setAlignment(Qt::AlignHCenter);
    // Forced left to right so that signs and digits keep their order when the surrounding layout
    // runs right to left.
    value->setLayoutDirection(Qt::LeftToRight);
    column->addWidget(value);
    auto *label = new VText(figure.label, theme->textTheme.bodySmall.withColor(theme->kit.muted), chip);
    label->setObjectName(QStringLiteral("statLabel"));
    label->setAlignment(Qt::AlignHCenter);
    column->addWidget(label);
    return chip;
}

QWidget *reportStatBand(const QList<ReportStatFigure> &figures, QWidget *parent)
{
    auto *band = new QWidget(parent);
    band->setObjectName(QStringLiteral("statBand"));
    auto *row = new QHBoxLayout(band);
    row->setContentsMargins(12, 12, 12, 12);
    // The equal stretch of 1 gives the chips even shares of the width, whatever the length of
    // their texts.
    for (const ReportStatFigure &f : figures)
        row->addWidget(_statChip(f, band), 1);
    return band;
}

QWidget *reportBandedPage(const QString &name, const QList<ReportStatFigure> &figures, const std::function<QWidget *(QWidget *page)> &body,
                          QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(name);
    auto *column = columnIn(page);
    column->addWidget(reportStatBand(figures, page));
    column->addWidget(reportDivider(page));
    // The body is built last, with the page as its parent, and is the one item with a stretch, so
    // it takes the height left under the band and divider.
    column->addWidget(body(page), 1);
    return page;
}

// A null content gives an empty list, so a caller can ask before any content is built.
QStringList reportStatTexts(const QWidget *content)
{
    QStringList out;
    if (!content)
        return out;
    // The search is recursive, so the content may be the page itself or any ancestor of the band.
    for (QWidget *chip : content->findChildren<QWidget *>(QStringLiteral("statChip"))) {
        auto *label = chip->findChild<VText *>(QStringLiteral("statLabel"));
        auto *value = chip->findChild<VText *>(QStringLiteral("statValue"));
        if (label && value)
            out << label->text() + QLatin1Char('|') + value->text();
    }
    return out;
}

QWidget *reportEmptyState(MaterialIcon icon, const QString &text, QWidget *parent)
{
    // The goods screen looks for a child named "reportEmpty" to tell whether it is showing the
    // empty state.
    return reportFace({.name = QStringLiteral("reportEmpty"),
                       .text = text,
                       .icon = icon,
                       .iconSize = 56,
                       .textName = QStringLiteral("reportEmptyText")},
                      parent);
}

QWidget *reportDivider(QWidget *parent)
{
    return fillLine(parent, ResponsiveContext(parent).theme()->kit.border);
}

// The base gets an empty tap handler; the caller sets one afterwards and fills the trailing
// column, which starts empty.
ReportRowTile::ReportRowTile(const QString &title, const QStringList &subtitles, QWidget *parent) : VTapArea({}, parent)
{
    setObjectName(QStringLiteral("reportRow"));
    const ResponsiveContext ctx(parent);
    const auto theme = ctx.theme();
    auto *row = rowIn(this, QMargins(16, 8, 16, 8), 12);
    auto *texts = columnIn(nullptr, {}, 2);
    auto *head = elidedLine(new VText(title, theme->textTheme.bodyLarge.withWeight(600), this));
    head->setObjectName(QStringLiteral("rowTitle"));
    texts->addWidget(head);
    for (const QString &s : subtitles) {
        auto *sub = elidedLine(new VText(s, theme->textTheme.bodySmall.withColor(theme->kit.muted), this));
        sub->setObjectName(QStringLiteral("rowSubtitle"));
        texts->addWidget(sub);
    }
    // The stretch gives the texts the spare width, while the trailing column keeps to what its
    // widgets need.
    row->addLayout(texts, 1);
    _trailing = columnIn(nullptr, {}, 2);
    _trailing->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    row->addLayout(_trailing);
}

QString ReportRowTile::title() const
{
    auto *t = findChild<VText *>(QStringLiteral("rowTitle"));
    return t ? t->text() : QString();
}

QStringList ReportRowTile::subtitles() const
{
    QStringList out;
    for (VText *t : findChildren<VText *>(QStringLiteral("rowSubtitle")))
        out << t->text();
    return out;
}

// The rows are built from the stored copy of the actions, the same list that trigger searches
// later.
ReportActionSheet::ReportActionSheet(const QString &title, const QList<Action> &actions, QWidget *parent)
    : QWidget(parent), _actions(actions)
{
    setObjectName(QStringLiteral("reportActions"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    auto *column = columnIn(this, QMargins(0, 0, 0, 16), 0);
    auto *head = new VText(title, theme->textTheme.titleMedium.withWeight(700), this);
    head->setObjectName(QStringLiteral("actionsTitle"));
    head->setAlignment(Qt::AlignHCenter);
    head->setMaxLines(2);
    column->addWidget(head);
    column->addSpacing(8);
    column->addWidget(reportDivider(this));
    for (const Action &a : _actions) {
        // An action without a function to run is the locked case: its row is disabled, muted and
        // gets no tap handler.
        const bool enabled = bool(a.run);
        const QString key = a.key;
        // The handler captures only the key and goes through trigger, so a tap and a direct call
        // close the sheet and run the action in the same way.
        auto *row = new VTapArea(enabled ? std::function<void()>(whileAlive(this, [this, key] { trigger(key); }))
                                          : std::function<void()>(),
                                  this);
        row->setObjectName(a.key);
        row->setEnabled(enabled);
        auto *line = rowIn(row, QMargins(16, 10, 16, 10), 16);
        const QColor tint = enabled ? theme->colorScheme.primary : theme->kit.muted;
        line->addWidget(new MaterialIconView(a.icon, 22, tint, row));
        auto *texts = columnIn(nullptr, {}, 2);
        auto *t = new VText(a.title, theme->textTheme.bodyLarge.withColor(enabled ? theme->kit.text : theme->kit.muted), row);
        t->setObjectName(QStringLiteral("actionTitle"));
        texts->addWidget(t);
        if (!a.subtitle.isEmpty()) {
            auto *s = new VText(a.subtitle, theme->textTheme.bodySmall.withColor(theme->kit.muted), row);
            s->setObjectName(QStringLiteral("actionSubtitle"));
            texts->addWidget(s);
        }
        line->addLayout(texts, 1);
        column->addWidget(row);
    }
}

QStringList ReportActionSheet::titles() const
{
    QStringList out;
    for (const Action &a : _actions)
        out << a.title;
    return out;
}

// Keys should be unique within a sheet: the first match decides the result, and a later action
// with the same key is not reached.
bool ReportActionSheet::trigger(const QString &key)
{
    for (const Action &a : _actions) {
        if (a.key != key)
            continue;
        // Returning before the dismissal leaves the sheet open for a locked action.
        if (!a.run)
            return false;
        // Copied because dismissing the sheet may destroy it together with its list of actions;
        // nothing after the dismissal may use members.
        const std::function<void()> run = a.run;
        // The sheet closes first; the action may open a route or a dialog over the screen.
        if (VModalLayer *layer = VModalLayer::of(this))
            layer->dismiss();
        run();
        return true;
    }
    return false;
}

// Each field becomes an editor named by its key and filled with the current value, so 2 opens as
// "2.0".
ReportLineEditDialog::ReportLineEditDialog(const QString &title, QList<Field> fields, Save save, QWidget *parent)
    : QWidget(parent), _fields(std::move(fields)), _saveAction(std::move(save))
{
    setObjectName(QStringLiteral("lineEditDialog"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    auto *column = new QVBoxLayout(this);
    column->setSpacing(14);
    auto *head = new VText(title, theme->textTheme.titleLarge.withWeight(700), this);
    head->setObjectName(QStringLiteral("lineEditTitle"));
    column->addWidget(head);
    for (const Field &f : _fields) {
        auto *edit = new VTextField({.label = f.label, .keyboardType = VKeyboardType::decimal}, this);
        edit->setObjectName(f.key);
        edit->setText(reportQuantityText(f.value));
        const QString message = f.message;
        const std::function<bool(double)> accepts = f.accepts;
        // The message and the check are captured by value, so the validator does not depend on the
        // field list. Without a check, any text that parses as a decimal passes.
        edit->setValidator([message, accepts](const QString &text) -> std::optional<QString> {
            const std::optional<double> value = NumberText::decimal(text);
            if (!value || (accepts && !accepts(*value)))
                return message;
            return std::nullopt;
        });
        column->addWidget(edit);
        // The order of the editors fixes the order of the saved values, which the save function
        // must read by position.
        _editors << edit;
    }
    auto *buttons = rowIn(nullptr, {}, 8);
    buttons->addStretch(1);
    _cancel = modalCancelButton(this, ctx);
    _cancel->setObjectName(QStringLiteral("lineEditCancel"));
    buttons->addWidget(_cancel);
    _save = new VButton(ctx.text(QStringLiteral("Save"), QStringLiteral("حفظ")), whileAlive(this, [this] { _onSave(); }), {}, this);
    _save->setObjectName(QStringLiteral("lineEditSave"));
    buttons->addWidget(_save);
    column->addLayout(buttons);
}

// Returns null when no field has that key.
VTextField *ReportLineEditDialog::field(const QString &key) const
{
    for (VTextField *f : _editors)
        if (f->objectName() == key)
            return f;
    return nullptr;
}

QCoro::Task<void> ReportLineEditDialog::_onSave()
{
    // A second press while a write is running does nothing, so the line is not written twice at
    // once.
    if (_saving)
        co_return;
    bool valid = true;
    QList<double> values;
    for (VTextField *f : _editors) {
        // The call to validate stands on the left so that it runs for every editor; the other way
        // round, the first failure would keep later fields from showing their messages.
        valid = f->validate() && valid;
        // The 0.0 only fills the place of a text that does not parse. The validator refuses the
        // same text, so that list is dropped below.
        values << NumberText::decimal(f->text()).value_or(0.0);
    }
    if (!valid || !_saveAction)
        co_return;
    const QString errorPrefix = ResponsiveContext(this).text(QStringLiteral("Error"), QStringLiteral("خطأ")) + QStringLiteral(": ");
    auto writing = writeForm(
        this,
        [this](bool saving) {
            // The flag and the button's loading state change together, and the flag is what turns
            // away repeated saves.
            _saving = saving;
            _save->setLoading(saving);
        },
        [save = _saveAction, values] { return save(values); }, errorPrefix);
    // A failed write stops here, without the signal, and the dialog stays open for another try.
    if (!co_await writing)
        co_return;
    // Emitted before the dialog is finished, so directly connected listeners run while it still
    // exists.
    Q_EMIT saved();
    finishSheet(this);
}

} // namespace velmora
