#include "features/reconcile/ui/widgets/reconcile_ui.h"

#include "core/platform/debug_log.h"
#include "core/theme/app_metrics.h"
#include "core/theme/reconcile_colors.h"
#include "features/reconcile/data/report_exporter.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_text.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QHBoxLayout>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

#include <limits>
#include <stdexcept>

namespace velmora {

namespace {

constexpr qreal kPillPadH = 8, kPillPadV = 3;
constexpr int kNotePad = 12, kNoteGap = 8, kNoteIcon = 18;

TextStyle pillStyle(const QWidget *widget)
{
    return ResponsiveContext(widget).textTheme().labelSmall.withWeight(700);
}

} // namespace

Brightness reconcileBrightness(const QWidget *widget)
{
    return kit::isDark(widget) ? Brightness::dark : Brightness::light;
}

QString entityLabel(const QString &entity)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("contacts"), QStringLiteral("جهات اتصال")},
        {QStringLiteral("products"), QStringLiteral("منتجات")},
        {QStringLiteral("product_variants"), QStringLiteral("متغيرات")},
        {QStringLiteral("orders"), QStringLiteral("طلبات")},
        {QStringLiteral("vouchers"), QStringLiteral("سندات")},
        {QStringLiteral("accounts"), QStringLiteral("حسابات")},
        {QStringLiteral("categories"), QStringLiteral("تصنيفات")},
        {QStringLiteral("brands"), QStringLiteral("علامات")},
        {QStringLiteral("units"), QStringLiteral("وحدات")},
        {QStringLiteral("purchase_orders"), QStringLiteral("طلبات شراء")},
        {QStringLiteral("purchase_invoices"), QStringLiteral("فواتير شراء")},
        {QStringLiteral("supplier_payments"), QStringLiteral("دفعات موردين")},
        {QStringLiteral("sales_returns"), QStringLiteral("مردود مبيعات")},
        {QStringLiteral("purchase_returns"), QStringLiteral("مردود مشتريات")},
        {QStringLiteral("stock_takes"), QStringLiteral("جرد")},
    };
    return labels.value(entity, entity);
}

QString categoryLabel(DivergenceCategory category)
{
    switch (category) {
    case DivergenceCategory::onlyLocal:
        return QStringLiteral("محلي فقط");
    case DivergenceCategory::onlyServer:
        return QStringLiteral("مفقود محلياً");
    case DivergenceCategory::modifiedDiffers:
        return QStringLiteral("بيانات مختلفة");
    case DivergenceCategory::duplicateLocal:
        return QStringLiteral("مكرّر");
    case DivergenceCategory::unsyncedLocal:
        return QStringLiteral("غير مُرفوع");
    }
    return {};
}

QString causeLabel(DivergenceCause cause)
{
    switch (cause) {
    case DivergenceCause::pendingPush:
        return QStringLiteral("قيد الرفع للسيرفر");
    case DivergenceCause::missingFromPull:
        return QStringLiteral("السيرفر يحويه، لم يصل محلياً");
    case DivergenceCause::serverDeletedMissedLocally:
        return QStringLiteral("حُذف من السيرفر — لم يصل حدث الحذف");
    case DivergenceCause::orphanClaimDuplicate:
        return QStringLiteral("تكرار ناتج عن سينك سابق");
    case DivergenceCause::pushResponseMissingServerId:
        return QStringLiteral("الرفع تم لكن رد السيرفر بدون server_id");
    case DivergenceCause::concurrentEdit:
        return QStringLiteral("تعديل متوازٍ — السيرفر هو المرجع");
    case DivergenceCause::fkNeverResolved:
        return QStringLiteral("مرجع (FK) لم يُسنكَر — مؤرشف");
    case DivergenceCause::corruptPayload:
        return QStringLiteral("البيانات المُرسلة معطوبة — لا يمكن رفعها كما هي");
    case DivergenceCause::serverPermanentReject:
        return QStringLiteral("السيرفر رفض الحفظ — يُسجَّل الخطأ أدناه");
    case DivergenceCause::unknown:
        return QStringLiteral("السبب غير محدد");
    }
    return {};
}

QString fixActionLabel(DivergenceFixAction action)
{
    switch (action) {
    case DivergenceFixAction::pullFromServer:
        return QStringLiteral("سحب من السيرفر");
    case DivergenceFixAction::pushToServer:
        return QStringLiteral("إعادة الرفع للسيرفر");
    case DivergenceFixAction::mergeDuplicates:
        return QStringLiteral("دمج المكرّرات");
    case DivergenceFixAction::overwriteFromServer:
        return QStringLiteral("استبدال بقيم السيرفر");
    case DivergenceFixAction::rollbackRejected:
        return QStringLiteral("إلغاء محلياً (السيرفر رفض الحفظ)");
    case DivergenceFixAction::retryWithParent:
        return QStringLiteral("سحب العلاقة الأب ثم إعادة المحاولة");
    case DivergenceFixAction::abandonQueueItem:
        return QStringLiteral("إسقاط العنصر (العلاقة الأب غير موجودة)");
    case DivergenceFixAction::manual:
        return QStringLiteral("يحتاج مراجعة يدوية");
    }
    return {};
}

SeverityLabel severityLabel(DivergenceSeverity severity)
{
    switch (severity) {
    case DivergenceSeverity::safe:
        return {QStringLiteral("آمن"), VBadgeVariant::ok};
    case DivergenceSeverity::needsConfirm:
        return {QStringLiteral("يحتاج تأكيد"), VBadgeVariant::warn};
    case DivergenceSeverity::manual:
        return {QStringLiteral("يدوي فقط"), VBadgeVariant::danger};
    }
    return {};
}

ToneColors categoryColors(DivergenceCategory category, Brightness brightness)
{
    const ReconcileColors c = ReconcileColors::of(brightness);
    switch (category) {
    case DivergenceCategory::onlyLocal:
        return c.onlyLocal;
    case DivergenceCategory::onlyServer:
        return c.onlyServer;
    case DivergenceCategory::modifiedDiffers:
        return c.modifiedDiffers;
    case DivergenceCategory::duplicateLocal:
        return c.duplicateLocal;
    case DivergenceCategory::unsyncedLocal:
        return c.unsyncedLocal;
    }
    return c.onlyLocal;
}

ToneColors noteToneColors(ReconcileNoteTone tone, Brightness brightness)
{
    const ReconcileColors c = ReconcileColors::of(brightness);
    switch (tone) {
    case ReconcileNoteTone::danger:
        return c.noteDanger;
    case ReconcileNoteTone::warn:
        return c.noteWarn;
    case ReconcileNoteTone::info:
        return c.noteInfo;
    }
    return c.noteInfo;
}

// ---- ReconcilePill ----

ReconcilePill::ReconcilePill(const QString &label, const QColor &background, const QColor &foreground, QWidget *parent)
    : LabelPill(label, {.radius = std::numeric_limits<qreal>::max(), .paddingH = kPillPadH, .paddingV = kPillPadV, .textOverPadding = true},
                parent)
{
    setColors(background, foreground);
}

ReconcilePill *ReconcilePill::tag(const QString &label, const QColor &background, const QColor &foreground, QWidget *parent)
{
    auto *tag = new ReconcilePill(label, background, foreground, parent);
    Look look = tag->look();
    look.radius = AppCorner::grip * 2;
    look.paddingH = 6;
    look.paddingV = 2;
    tag->setLook(look);
    return tag;
}

ReconcilePill *ReconcilePill::forCategory(DivergenceCategory category, QWidget *parent)
{
    auto *pill = new ReconcilePill(categoryLabel(category), QColor(), QColor(), parent);
    pill->_category = category;
    kit::followTheme(pill, [pill] {
        const ToneColors colors = categoryColors(*pill->_category, reconcileBrightness(pill));
        pill->setColors(colors.fill, colors.foreground);
    });
    return pill;
}

void ReconcilePill::setCategory(DivergenceCategory category)
{
    if (_category == category)
        return;
    _category = category;
    setLabel(categoryLabel(category));
    const ToneColors colors = categoryColors(category, reconcileBrightness(this));
    setColors(colors.fill, colors.foreground);
}

void ReconcilePill::setColors(const QColor &background, const QColor &foreground)
{
    Look next = look();
    next.fill = background;
    next.text = pillStyle(this).withColor(foreground);
    setLook(next);
}

QSize ReconcilePill::sizeHint() const
{
    return exactSize().toSize() + QSize(1, 1);
}

// ---- ReconcileNote ----

ReconcileNote::ReconcileNote(std::optional<MaterialIcon> icon, ReconcileNoteTone tone, std::optional<QString> title,
                             const QString &text, QWidget *parent)
    : VFillBox(QColor(), AppCorner::field, parent), _icon(icon), _tone(tone), _titleText(std::move(title)), _text(text)
{
    setFill(colors().fill);
    auto *row = rowIn(this, QMargins(kNotePad, kNotePad, kNotePad, kNotePad), kNoteGap);
    if (_icon) {
        _iconView = new MaterialIconView(*_icon, kNoteIcon, QColor(), this);
        row->addWidget(_iconView, 0, Qt::AlignTop);
    }
    auto *column = columnIn(nullptr, {}, 4);
    const TextTheme text_ = ResponsiveContext(this).textTheme();
    if (_titleText) {
        _title = new VText(*_titleText, text_.bodyMedium.withWeight(600), this);
        column->addWidget(_title);
    }
    _body = new VText(_text, text_.bodySmall, this);
    column->addWidget(_body);
    row->addLayout(column, 1);
    kit::followTheme(this, [this] { _applyTheme(); });
}

ToneColors ReconcileNote::colors() const
{
    return noteToneColors(_tone, reconcileBrightness(this));
}

void ReconcileNote::_applyTheme()
{
    const ToneColors tone = colors();
    setFill(tone.fill);
    const TextTheme text = ResponsiveContext(this).textTheme();
    if (auto *view = qobject_cast<MaterialIconView *>(_iconView))
        view->setColor(tone.foreground);
    if (_title)
        _title->setTextStyle(text.bodyMedium.withWeight(600).withColor(tone.foreground));
    _body->setTextStyle(text.bodySmall.withColor(_title ? kit::colors(this).text : tone.foreground));
}

// ---- ReconcileShareDialog ----

namespace {

class DialogShareSheet final : public ReconcileReportShareSheet {
public:
    QCoro::Task<void> share(Request request) override
    {
        auto showing = ReconcileShareDialog::show(nullptr, request.filePath, request.subject, request.text);
        co_await showing;
    }
};

[[maybe_unused]] const bool g_installed = [] {
    ReconcileReportShareSheet::installPlatformSheet([] { return std::make_shared<DialogShareSheet>(); });
    return true;
}();

QWidget *windowFor(QWidget *context)
{
    if (context)
        return context;
    if (QWidget *active = QApplication::activeWindow())
        return active;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->isWindow() && !top->inherits("QMenu"))
            return top;
    }
    return nullptr;
}

} // namespace

ReconcileShareDialog::ReconcileShareDialog(QString filePath, QString subject, QString text, QWidget *parent)
    : QWidget(parent), _filePath(std::move(filePath))
{
    // The reconciliation screen speaks Arabic only, whatever the program's language.
    setLayoutDirection(Qt::RightToLeft);
    const ResponsiveContext ctx(this);
    const TextTheme theme = ctx.textTheme();
    const KitColors kc = kit::colors(this);

    auto *column = columnIn(this, QMargins(24, 24, 24, 20), 10);
    auto *title = new VText(subject, theme.titleMedium.withWeight(700), this);
    title->setObjectName(QStringLiteral("shareTitle"));
    column->addWidget(title);
    if (!text.isEmpty()) {
        // A stamp like 20261217_215038 keeps its order inside the Arabic line.
        static const QRegularExpression stamp(QStringLiteral("(\\d+(?:_\\d+)+)"));
        QString shown = text;
        const QString isolated = QString(QChar(0x2066)) + QStringLiteral("\\1") + QChar(0x2069);
        shown.replace(stamp, isolated);
        auto *line = new VText(shown, theme.bodySmall.withColor(kc.muted), this);
        column->addWidget(line);
    }
    auto *name = new VText(QFileInfo(_filePath).fileName(), theme.bodyMedium.withWeight(600), this);
    name->setObjectName(QStringLiteral("shareFileName"));
    column->addWidget(name);
    auto *path = new VMonoText(QDir::toNativeSeparators(_filePath), {.size = VMonoSize::sm, .color = kc.muted}, this);
    path->setObjectName(QStringLiteral("shareFilePath"));
    path->setMaxLines(3);
    column->addWidget(path);
    column->addSpacing(6);

    auto *buttons = rowIn(nullptr, {}, 8);
    _openFolder = new VButton(
        QStringLiteral("فتح المجلد"),
        [this] {
            if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folderPath())))
                debugLog(QStringLiteral("ReconcileShareDialog"), QStringLiteral("could not open ") + folderPath());
        },
        {.variant = VButtonVariant::outlined, .size = VButtonSize::sm}, this);
    _copyPath = new VButton(
        QStringLiteral("نسخ المسار"),
        [this] {
            QGuiApplication::clipboard()->setText(QDir::toNativeSeparators(_filePath));
            _copyPath->setLabel(QStringLiteral("تم نسخ المسار"));
        },
        {.variant = VButtonVariant::outlined, .size = VButtonSize::sm}, this);
    _close = new VButton(
        QStringLiteral("إغلاق"),
        [this] {
            if (auto *layer = VModalLayer::of(this))
                layer->finish(true);
        },
        {.variant = VButtonVariant::primary, .size = VButtonSize::sm}, this);
    buttons->addWidget(_openFolder);
    buttons->addWidget(_copyPath);
    buttons->addStretch(1);
    buttons->addWidget(_close);
    column->addLayout(buttons);
}

QString ReconcileShareDialog::folderPath() const
{
    return QFileInfo(_filePath).absolutePath();
}

QCoro::Task<void> ReconcileShareDialog::show(QWidget *context, QString filePath, QString subject, QString text)
{
    QWidget *window = windowFor(context);
    if (!window)
        throw std::runtime_error("no window to show the share dialog in");
    auto *dialog = new ReconcileShareDialog(std::move(filePath), std::move(subject), std::move(text));
    auto *layer = VDialog::open(window, dialog, {.maxWidth = 520, .stretch = true});
    auto waiting = layer->awaitResult<bool>();
    co_await waiting;
}

} // namespace velmora
