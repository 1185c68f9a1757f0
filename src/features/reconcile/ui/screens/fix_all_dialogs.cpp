/*
 * Builds the contents of two modal dialogs: one asks before a fix-all plan is carried out, the
 * other reports how it went. The static coroutines ask() and open() create the content, hand it to
 * VDialog and wait for it to close. Both constructors run from a title and figures, through a
 * scrolling column of counts and notes, to the buttons, and both call fitRows() once the last row
 * is in. The buttons end the dialog through finishWith(), whose value is the answer in ask() and
 * is dropped in open(). No repair runs here; plan and result are just read.
 */
#include "features/reconcile/ui/screens/fix_all_dialogs.h"

#include "core/theme/app_metrics.h"
#include "core/theme/kit_colors.h"
#include "core/utils/while_alive.h"
#include "features/reconcile/data/report_exporter.h"
#include "features/reconcile/ui/screens/reconcile_screen_tones.h"
#include "features/reconcile/ui/widgets/reconcile_ui.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_modal.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_page_parts.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace velmora {

namespace {

// Diameter of the dot in pixels. The row's constructor reserves this much space and paintEvent()
// draws into it, so both must use the same constant.
constexpr int kDot = 8;
// Room for the rows before they scroll, so that the title and the buttons stay in view.
constexpr int kRowsMaxHeight = 360;

// Ends the modal that holds the content, with the value its opener is waiting for. Content that
// sits in no modal layer, such as a dialog widget built on its own, is left as it is.
void finishWith(QWidget *content, bool value)
{
    if (auto *layer = VModalLayer::of(content))
        layer->finish(value);
}

// The rows and notes in a column that scrolls when it does not fit; as tall as its rows up to
// kRowsMaxHeight once fitRows() has run.
QVBoxLayout *scrollingRows(QWidget *content, QVBoxLayout *outer)
{
    // The rows go into an inner widget, because a scroll area scrolls one widget and not a layout.
    // The column returned belongs to that inner widget, so a row created without a parent gets one
    // when it is added.
    auto *scroll = pageScroll(content);
    auto *inner = new QWidget(scroll);
    auto *column = columnIn(inner, {}, 8);
    scroll->setWidget(inner);
    scroll->setMaximumHeight(kRowsMaxHeight);
    // fitRows() finds the scroll area by this name; change it in both places or the minimum height
    // is no longer set.
    scroll->setObjectName(QStringLiteral("actionRows"));
    outer->addWidget(scroll, 1);
    return column;
}

// Adds the count of one kind of repair under the others, only where the plan or the outcome has it.
std::function<void(bool, const QColor &, const QString &, int)> countRowAdder(QVBoxLayout *rows, QList<_ActionCountRow *> &added)
{
    // The returned function keeps a reference to the dialog's list, not a copy, so that rows()
    // sees what was added. It must not outlive the dialog; both constructors hold it as a local.
    return [rows, &added](bool shown, const QColor &colour, const QString &label, int count) {
        if (!shown)
            return;
        auto *row = new _ActionCountRow(colour, label, count);
        rows->addWidget(row);
        added << row;
    };
}

// Gives the scroll area a minimum height that fits its rows. It measures what is in the column at
// the time of the call, so a row added afterwards would not be counted.
void fitRows(QWidget *content)
{
    auto *scroll = content->findChild<QScrollArea *>(QStringLiteral("actionRows"));
    if (!scroll || !scroll->widget())
        return;
    QWidget *inner = scroll->widget();
    // The width the rows get in a dialog at its full width: 460 less the 24 pixel margins on both
    // sides leaves 412. It is worked out from constants because the content has not been laid out
    // yet. A change to the columns' side margins has to be made here too.
    const int width = FixAllSummaryDialog::maxWidth - 48;
    const int height = inner->hasHeightForWidth() ? inner->heightForWidth(width) : inner->sizeHint().height();
    // Rows that need 200 pixels get a minimum of 200 and do not scroll; rows that need 900 get
    // 360, which is also the maximum, and scroll.
    scroll->setMinimumHeight(std::min(height, kRowsMaxHeight));
}

// A failure's text in a run of its own direction: the server's words are often English, and their
// brackets and stops would otherwise take the Arabic line's side.
QString isolated(const QString &text)
{
    // U+2068 opens an isolate whose direction comes from its first strong character, and U+2069
    // closes it. The two must stay paired, or the isolate runs on to the end of the paragraph.
    return QString(QChar(0x2068)) + text + QChar(0x2069);
}

// Takes a value that is already a percentage and rounds it to one decimal: 98.46 gives 98.5% and
// 100 gives 100.0%.
QString percentText(double value)
{
    return QString::number(value, 'f', 1) + QStringLiteral("%");
}

} // namespace

// ---- one row ----

_ActionCountRow::_ActionCountRow(QColor color, QString label, int count, QWidget *parent)
    : QWidget(parent), _color(std::move(color)), _label(std::move(label)), _count(count)
{
    const ResponsiveContext ctx(this);
    auto *row = rowIn(this, QMargins(0, 2, 0, 2), 10);
    // Keeps the leading edge free for the dot, which is painted and not a widget the layout knows
    // of.
    row->addSpacing(kDot + 4);
    auto *text = new VText(_label, ctx.textTheme().bodyMedium, this);
    row->addWidget(text, 1);
    // The pill's surface is the row's own colour at 12% opacity, with the number on it in the full
    // colour.
    QColor fill = _color;
    fill.setAlphaF(0.12f);
    auto *pill = new ReconcilePill(QString::number(_count), fill, _color, this);
    row->addWidget(pill);
}

void _ActionCountRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The dot sits on the side where reading starts. In a right-to-left row 400 wide it starts at
    // x = 392, otherwise at 0, which is where the layout puts the leading space.
    const int x = layoutDirection() == Qt::RightToLeft ? width() - kDot : 0;
    p.setPen(Qt::NoPen);
    p.setBrush(_color);
    p.drawEllipse(QRectF(x, (height() - kDot) / 2.0, kDot, kDot));
}

// ---- the plan ----

FixAllSummaryDialog::FixAllSummaryDialog(const FixAllPlan &plan, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fixAllSummary"));
    // Set on the content itself, so the child widgets inherit it and _ActionCountRow::paintEvent()
    // finds it when it places the dot.
    setLayoutDirection(Qt::RightToLeft);
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors k = kit::colors(this);
    const ReconcileScreenTones tones = ReconcileScreenTones::get();
    auto *column = columnIn(this, QMargins(24, 22, 24, 18), 12);
    _title = new VText(QStringLiteral("إصلاح الكل — السيرفر هو المرجع"), theme->dialogTheme.titleTextStyle.withWeight(700), this);
    column->addWidget(_title);
    _intro = new VText(QStringLiteral("سيتم فرض الإصلاح الصحيح لكل فرق (") + QString::number(plan.items.size())
                           + QStringLiteral(" إجمالاً):"),
                       ctx.textTheme().bodySmall.withColor(k.muted), this);
    column->addWidget(_intro);
    QVBoxLayout *rows = scrollingRows(this, column);
    const auto add = countRowAdder(rows, _rows);
    const int deletes = plan.countOf(FixAllAction::deleteLocal);
    const int manual = plan.countOf(FixAllAction::manual);
    // Each row below is shown by the number of plan items with that action, while most of the
    // figures come from the plan's own count methods.
    add(plan.countOf(FixAllAction::pull) > 0, tones.blue, QStringLiteral("سيُسحب من الخادم (صفوف ناقصة محلياً)"), plan.pullCount());
    add(plan.countOf(FixAllAction::overwrite) > 0, tones.amber, QStringLiteral("سيُستبدل من الخادم (قيم مختلفة — الخادم يفوز)"),
        plan.overwriteCount());
    add(plan.countOf(FixAllAction::merge) > 0, tones.teal, QStringLiteral("سيُدمج (صفوف مكررة محلياً)"), plan.mergeCount());
    add(plan.pushCount() > 0, tones.teal, QStringLiteral("سيُرفع للخادم (مستندات محلية غير مرفوعة)"), plan.pushCount());
    add(deletes > 0, tones.red, QStringLiteral("سيُحذف محلياً (الخادم حذفه أو بقايا نسخ قديمة)"), deletes);
    // Abandoned and rolled back items share one row, so either kind alone is enough to show it.
    add(plan.countOf(FixAllAction::abandon) + plan.countOf(FixAllAction::rollback) > 0, tones.red,
        QStringLiteral("إسقاط/تراجع (مرفوض نهائياً من الخادم)"), plan.abandonCount());
    add(manual > 0, tones.amber, QStringLiteral("يدوي (لن يُلمس — يظهر مع السبب)"), manual);
    // The notes come after the counts in the same scrolling column. Their texts are also kept in
    // _notes, in the order shown, so notes() can tell which of them appeared.
    if (plan.pushCount() > 0) {
        const QString text = QStringLiteral("المستندات المحلية غير المرفوعة (سندات، فواتير، ...) سيتم رفعها للخادم — لن تُحذف أبداً.");
        rows->addWidget(new ReconcileNote(Glyphs::cloudUpload, ReconcileNoteTone::info, std::nullopt, text));
        _notes << text;
    }
    if (plan.deleteCount() > 0) {
        const QString text = QStringLiteral("الحذف المحلي يطبّق مرجعية الخادم فقط على صفوف حذفها الخادم أو بقايا خلل نسخ قديم غير مرتبطة "
                                            "بأي بيانات. لا يمكن التراجع.");
        rows->addWidget(new ReconcileNote(MaterialIcon::shield, ReconcileNoteTone::danger, std::nullopt, text));
        _notes << text;
    }
    rows->addStretch(1);
    fitRows(this);
    // This row layout starts without a parent, so the buttons take the dialog as theirs;
    // addLayout() below then hands the layout to the column.
    auto *buttons = rowIn(nullptr, {}, 10);
    _cancel = new VButton(QStringLiteral("إلغاء"), whileAlive(this, [this] { finishWith(this, false); }),
                          {.variant = VButtonVariant::outlined, .expanded = true}, this);
    _cancel->setObjectName(QStringLiteral("cancel"));
    // A plan with destructive steps turns the button to the danger variant. The stretch factors
    // below give it twice the share of the width that cancel gets.
    _confirm = new VButton(QStringLiteral("تأكيد الإصلاح الشامل"), whileAlive(this, [this] { finishWith(this, true); }),
                           {.variant = plan.hasDestructive() ? VButtonVariant::danger : VButtonVariant::primary, .expanded = true}, this);
    _confirm->setObjectName(QStringLiteral("confirm"));
    buttons->addWidget(_cancel, 1);
    buttons->addWidget(_confirm, 2);
    column->addLayout(buttons);
}

// ---- the result ----

FixAllResultDialog::FixAllResultDialog(const DivergenceReport *after, int countBefore, const FixAllResult &result,
                                       double percentBefore, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("fixAllResult"));
    setLayoutDirection(Qt::RightToLeft);
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors k = kit::colors(this);
    const ReconcileScreenTones tones = ReconcileScreenTones::get();
    // Without a report from the checking scan, the figures before stand in for the ones after. The
    // dialog then shows no change and no closed count, and the percentage is teal because equal
    // counts as not worse.
    const int countAfter = after ? after->summary.divergenceCount : countBefore;
    const double percentAfter = after ? reconcileMatchPercentage(after->summary) : percentBefore;
    // How many differences went away, kept from 0 to the count before. 12 before and 5 after gives
    // 7; 5 before and 8 after gives 0 instead of -3. The inner max() keeps the upper bound from
    // falling below the lower one, which std::clamp does not allow.
    const int closed = std::clamp(countBefore - countAfter, 0, std::max(0, countBefore));
    _afterColor = percentAfter >= percentBefore ? tones.teal : tones.amber;

    auto *column = columnIn(this, QMargins(24, 22, 24, 18), 12);
    _title = new VText(QStringLiteral("نتيجة الإصلاح الشامل"), theme->dialogTheme.titleTextStyle.withWeight(700), this);
    column->addWidget(_title);

    auto *figures = rowIn(nullptr, {}, 10);
    figures->addStretch(1);
    _before = new VMonoText(percentText(percentBefore), {.size = VMonoSize::lg, .fontWeight = 700, .color = k.muted}, this);
    _before->setObjectName(QStringLiteral("percentBefore"));
    figures->addWidget(_before);
    auto *arrow = new QLabel(this);
    // The screen reads right to left: the arrow points from the figure before to the one after.
    arrow->setPixmap(MaterialIcon::arrowBack.toIcon(_afterColor, 22).pixmap(22, 22));
    figures->addWidget(arrow);
    _after = new VMonoText(percentText(percentAfter), {.size = VMonoSize::lg, .fontWeight = 800, .color = _afterColor}, this);
    _after->setObjectName(QStringLiteral("percentAfter"));
    figures->addWidget(_after);
    figures->addStretch(1);
    column->addLayout(figures);

    QString counts = QStringLiteral("الفروقات: ") + QString::number(countBefore) + QStringLiteral(" → ") + QString::number(countAfter);
    // The closed count is left out when it is zero, so the line then holds just the two totals.
    if (closed >= 1)
        counts += QStringLiteral(" (أُغلق ") + QString::number(closed) + QStringLiteral(")");
    _counts = new VText(counts, ctx.textTheme().bodySmall.withColor(k.muted), this);
    _counts->setAlignment(Qt::AlignHCenter);
    column->addWidget(_counts);

    QVBoxLayout *rows = scrollingRows(this, column);
    // This note goes in before the counts, because it explains why steps that need the server are
    // missing from them. _serverNote stays empty when the server did answer.
    if (result.serverSilence) {
        _serverNote = QStringLiteral("الخادم لا يستجيب — لم تُنفَّذ الخطوات التي تحتاجه (السحب، الاستبدال، الرفع). أعد المحاولة حين يعود "
                                     "الاتصال.\n")
                      + isolated(*result.serverSilence);
        rows->addWidget(new ReconcileNote(MaterialIcon::errorOutline, ReconcileNoteTone::danger, std::nullopt, _serverNote));
    }
    const auto add = countRowAdder(rows, _rows);
    const int failed = result.countOf(FixAllItemOutcome::failed);
    add(result.pulled() > 0, tones.blue, QStringLiteral("سُحب من الخادم"), result.pulled());
    add(result.overwritten() > 0, tones.amber, QStringLiteral("استُبدل من الخادم"), result.overwritten());
    add(result.merged() > 0, tones.teal, QStringLiteral("دُمج (مكررات)"), result.merged());
    add(result.pushed() > 0, tones.teal, QStringLiteral("رُفع للخادم / أُعيد إدراجه للرفع"), result.pushed());
    add(result.deletedLocal() > 0, tones.red, QStringLiteral("حُذف محلياً (مرجعية الخادم)"), result.deletedLocal());
    add(result.abandoned() > 0, tones.red, QStringLiteral("أُسقط / تُرُوجِع عنه"), result.abandoned());
    add(failed > 0, tones.red, QStringLiteral("فشل (سيُعاد اقتراحه بعد المسح)"), failed);
    // Each failure with its reason: a count alone leaves the user to guess, or to export.
    std::vector<const FixAllItemResult *> failures;
    // Gathers pointers into result.items rather than copies. They are used within this
    // constructor, while the caller's result is alive.
    for (const FixAllItemResult &entry : result.items) {
        if (entry.outcome == FixAllItemOutcome::failed)
            failures.push_back(&entry);
    }
    if (!failures.empty()) {
        rows->addWidget(new VText(QStringLiteral("عناصر لم تُصلَح (") + QString::number(failures.size()) + QStringLiteral("):"),
                                  ctx.textTheme().bodyMedium.withWeight(700)));
        for (const FixAllItemResult *entry : failures) {
            const Divergence &d = entry->item.divergence;
            const QString line = QStringLiteral("• ") + d.title + QStringLiteral(" (") + entityLabel(d.entity) + QStringLiteral(")");
            // A missing error and an empty one are treated alike, so a failed item does not stand
            // there with a blank line under it.
            const QString why = entry->error && !entry->error->isEmpty() ? *entry->error : QStringLiteral("غير معروف");
            auto *title = new VText(line, ctx.textTheme().bodyMedium.withWeight(600));
            title->setMaxLines(2);
            title->setElide(true);
            rows->addWidget(title);
            rows->addWidget(new VText(isolated(why), ctx.textTheme().bodySmall.withColor(k.muted)));
            // Adds two entries per item, the title line and then the reason, so item i is at 2i
            // and 2i + 1. The reason is stored without the direction marks that the label on
            // screen carries.
            _failureLines << line << why;
        }
    }
    // manualResults() is held in a local so that the references taken in the loop below stay
    // valid.
    const std::vector<FixAllItemResult> manual = result.manualResults();
    if (!manual.empty()) {
        rows->addWidget(new VText(QStringLiteral("عناصر بقيت يدوية (") + QString::number(manual.size()) + QStringLiteral("):"),
                                  ctx.textTheme().bodyMedium.withWeight(700)));
        for (const FixAllItemResult &entry : manual) {
            const Divergence &d = entry.item.divergence;
            const QString line = QStringLiteral("• ") + d.title + QStringLiteral(" (") + entityLabel(d.entity) + QStringLiteral(")");
            // The reason is picked in order: the error from the run, then the reason the plan
            // gave, then this general text. An empty string counts as missing in both cases.
            QString why = QStringLiteral("يحتاج مراجعة يدوية");
            if (entry.error && !entry.error->isEmpty())
                why = *entry.error;
            else if (entry.item.reason && !entry.item.reason->isEmpty())
                why = *entry.item.reason;
            auto *title = new VText(line, ctx.textTheme().bodyMedium.withWeight(600));
            title->setMaxLines(2);
            title->setElide(true);
            rows->addWidget(title);
            rows->addWidget(new VText(why, ctx.textTheme().bodySmall.withColor(k.muted)));
            _manualLines << line << why;
        }
    }
    rows->addStretch(1);
    fitRows(this);
    // The dialog has one way on, so the value passed does not matter; open() ignores it.
    _close = new VButton(QStringLiteral("إغلاق"), whileAlive(this, [this] { finishWith(this, true); }),
                         {.variant = VButtonVariant::primary, .expanded = true}, this);
    _close->setObjectName(QStringLiteral("close"));
    column->addWidget(_close);
}

QString FixAllResultDialog::percentBeforeText() const
{
    return _before->text();
}

QString FixAllResultDialog::percentAfterText() const
{
    return _after->text();
}

// Shows the plan and returns true when the user confirms. The plan is taken by value because a
// coroutine can outlive its caller's arguments while it is suspended.
QCoro::Task<bool> FixAllSummaryDialog::ask(QWidget *screen, FixAllPlan plan)
{
    auto *content = new FixAllSummaryDialog(plan);
    auto opening = VDialog::show<bool>(screen, content, {.maxWidth = maxWidth, .stretch = true});
    const std::optional<bool> answer = co_await opening;
    // A dialog that closes without an answer counts as a refusal, so no repair starts unless it
    // was confirmed.
    co_return answer.value_or(false);
}

QCoro::Task<> FixAllResultDialog::open(QWidget *screen, std::shared_ptr<const DivergenceReport> after, int countBefore,
                                       FixAllResult result, double percentBefore)
{
    // The constructor reads the report and the result and keeps no pointer to either, so passing
    // after.get() is enough. The null case is handled there.
    auto *content = new FixAllResultDialog(after.get(), countBefore, result, percentBefore);
    auto opening = VDialog::show<bool>(screen, content, {.maxWidth = maxWidth, .stretch = true});
    co_await opening;
}

} // namespace velmora
