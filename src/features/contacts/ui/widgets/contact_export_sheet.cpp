/*
 * Shows a bottom sheet that turns one contact statement into a print job, a PDF to share or an
 * Excel file, and paints the tappable rows that start each of these. The sheet holds its own copy
 * of the statement, and a tapped row leads to a coroutine that copies it again, together with the
 * service, into an action. One shared runner executes that action, keeps the sheet busy meanwhile,
 * closes it on success and shows a toast on failure. The language of the labels and of the
 * exported document follows the sheet's layout direction.
 */
#include "features/contacts/ui/widgets/contact_export_sheet.h"

#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/theme/app_metrics.h"
#include "core/utils/formatters.h"
#include "core/utils/while_alive.h"
#include "features/contacts/data/contact_statement_export_service.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_icon_tile.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"
#include "shared/widgets/watched_choice.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr MaterialIcon kFitScreen{0xe5d0};
constexpr MaterialIcon kPdf{0xe415};
constexpr MaterialIcon kTable{0xe265};
constexpr qreal kTileBox = 40;
constexpr qreal kTileIcon = 22;

QString textFor(bool arabic, const QString &english, const QString &ar)
{
    return arabic ? ar : english;
}

} // namespace

// ---- the action row ----

_ExportTile::_ExportTile(MaterialIcon icon, QColor color, const QString &title, const QString &subtitle, std::function<void()> action,
                         QWidget *parent)
    : VTapArea([this] { _run(); }, parent)
    , _icon(icon)
    , _color(color)
    , _action(std::move(action))
{
    ResponsiveContext ctx(this);
    const TextTheme text = ctx.textTheme();
    auto *row = new QHBoxLayout(this);
    // The icon tile and the chevron are painted at either end.
    const int side = 12 + int(kTileBox) + 12;
    // With a 40 px box, side is 12 + 40 + 12 = 64. Both margins use it, so the text stays clear of
    // the painted icon whichever side the layout direction puts it on.
    row->setContentsMargins(side, 10, side, 10);
    auto *column = columnIn(nullptr, {}, 2);
    column->addWidget(new VText(title, text.titleSmall.withWeight(700), this));
    column->addWidget(new VText(subtitle, text.bodySmall.withColor(kit::colors(this).muted), this));
    row->addLayout(column, 1);
    // 40 + 20 = 60 px leaves 10 px above and below the icon box, which paintEvent centres
    // vertically. The layout knows nothing of the painted icon, so the height has to be reserved
    // here.
    setMinimumHeight(int(kTileBox) + 20);
}

// The row stays an enabled widget while busy: _run drops the taps, and the repaint dims the icon
// and leaves out the chevron.
void _ExportTile::setBusy(bool busy)
{
    if (_busy == busy)
        return;
    _busy = busy;
    setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
}

void _ExportTile::_run()
{
    if (_busy || !_action)
        return;
    // Copied: the action may close the sheet and delete this row.
    const std::function<void()> action = _action;
    action();
}

void _ExportTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal width = this->width();
    // Rectangles are written for left-to-right and flipped about the row's width otherwise. In a
    // row 300 px wide, the icon box at x = 12 moves to 300 - 12 - 40 = 248.
    const auto mirrored = [rtl, width](const QRectF &r) { return rtl ? QRectF(width - r.x() - r.width(), r.y(), r.width(), r.height()) : r; };
    const QRectF tile = mirrored(QRectF(12, (height() - kTileBox) / 2.0, kTileBox, kTileBox));
    paintIconTile(p, tile, AppCorner::field, kit::withOpacity(_color, 0.12), _icon, kTileIcon, _busy ? kit::withOpacity(_color, 0.5) : _color);
    if (_busy)
        return;
    const QRectF chevron = mirrored(QRectF(width - 12 - 20, (height() - 20) / 2.0, 20, 20));
    // Points away from the reading start in either direction.
    MaterialIcon::paint(p, chevron, rtl ? MaterialIcon(0xe5cb) : MaterialIcon::chevronRight, kit::colors(this).muted);
}

// ---- the sheet ----

_ExportSheet::_ExportSheet(ContactBalanceSummary summary, Contact contact, std::optional<QDateTime> from, std::optional<QDateTime> to,
                           std::vector<StatementEntry> entries, Qt::LayoutDirection direction, QWidget *parent)
    : QWidget(parent)
    , _statement{.summary = summary, .contact = std::move(contact), .from = std::move(from), .to = std::move(to), .entries = std::move(entries)}
{
    setObjectName(QStringLiteral("contactExportSheet"));
    // The direction must be set before _isArabic is read, because that is where the language of
    // the labels below comes from.
    setLayoutDirection(direction);
    const bool ar = _isArabic();
    ResponsiveContext ctx(this);
    const TextTheme text = ctx.textTheme();
    const KitColors k = kit::colors(this);

    auto *column = columnIn(this, QMargins(16, 4, 16, 20), 8);
    auto *title = new VText(textFor(ar, QStringLiteral("Export / Print Statement"), QStringLiteral("تصدير / طباعة كشف الحساب")),
                            text.titleMedium.withWeight(700), this);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);

    auto *fitRow = rowIn(nullptr, QMargins(12, 4, 12, 4), 12);
    fitRow->addWidget(new MaterialIconView(kFitScreen, 22, k.muted, this), 0, Qt::AlignTop);
    auto *fitText = columnIn(nullptr, {}, 2);
    fitText->addWidget(new VText(textFor(ar, QStringLiteral("Fit on one page"), QStringLiteral("ضغط في صفحة واحدة")),
                                 text.bodyLarge.withWeight(600), this));
    fitText->addWidget(new VText(textFor(ar, QStringLiteral("Shrink fonts and tables so the whole statement fits on a single A4 page"),
                                         QStringLiteral("يصغّر الخط والجداول لإظهار كل الحركات بصفحة A4 واحدة")),
                                 text.bodySmall.withColor(k.muted), this));
    fitRow->addLayout(fitText, 1);
    _fit = new QCheckBox(this);
    _fit->setObjectName(QStringLiteral("fitOnOnePage"));
    // The choice is stored straight in the statement, so the next PDF run picks it up when it
    // copies the statement. The Excel export doesn't pass it on.
    connect(_fit, &QCheckBox::toggled, this, [this](bool on) { _statement.fitOnOnePage = on; });
    fitRow->addWidget(_fit, 0, Qt::AlignVCenter);
    column->addLayout(fitRow);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(k.border.name()));
    column->addWidget(divider);

    _print = new _ExportTile(MaterialIcon::print, k.info, textFor(ar, QStringLiteral("Print"), QStringLiteral("طباعة")),
                             textFor(ar, QStringLiteral("Open the system print dialog"), QStringLiteral("فتح حوار الطباعة من النظام")),
                             whileAlive(this, [this] { print(); }), this);
    _print->setObjectName(QStringLiteral("exportPrint"));
    _pdf = new _ExportTile(kPdf, k.danger, textFor(ar, QStringLiteral("Export PDF"), QStringLiteral("تصدير PDF")),
                           textFor(ar, QStringLiteral("Save or share a PDF"), QStringLiteral("حفظ أو مشاركة ملف PDF")),
                           whileAlive(this, [this] { sharePdf(); }), this);
    _pdf->setObjectName(QStringLiteral("exportPdf"));
    _excel = new _ExportTile(kTable, k.available, textFor(ar, QStringLiteral("Export Excel"), QStringLiteral("تصدير Excel")),
                             textFor(ar, QStringLiteral(".xlsx file that opens in Excel / Sheets"),
                                     QStringLiteral("ملف xlsx يُفتح في Excel أو Google Sheets")),
                             whileAlive(this, [this] { shareExcel(); }), this);
    _excel->setObjectName(QStringLiteral("exportExcel"));
    column->addWidget(_print);
    column->addWidget(_pdf);
    column->addWidget(_excel);

    _progress = thinBusyBar(this, "exportProgress", 2);
    _progress->setVisible(false);
    column->addWidget(_progress);
}

// Right-to-left stands for Arabic here, and any other direction gives English texts.
bool _ExportSheet::_isArabic() const
{
    return layoutDirection() == Qt::RightToLeft;
}

// Makes a contact's name fit for a file name or job name: runs of characters other than ASCII
// letters, digits, underscores and the Arabic block become one underscore. "Al-Noor & Co." turns
// into "Al_Noor_Co_" and then "Al_Noor_Co".
QString _ExportSheet::_safeFileStub(const QString &name)
{
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9_\\x{0600}-\\x{06FF}]+"));
    static const QRegularExpression underscores(QStringLiteral("_+"));
    QString stub = name;
    stub.replace(other, QStringLiteral("_"));
    // The first pass leaves underscores from the name itself alone, so "a _b" is "a__b" at this
    // point and becomes "a_b". It also leaves at most one underscore at each end, which is why
    // removing a single character below is enough.
    stub.replace(underscores, QStringLiteral("_"));
    if (stub.startsWith(u'_'))
        stub.remove(0, 1);
    if (stub.endsWith(u'_'))
        stub.chop(1);
    // A name with no usable character, such as "***", has shrunk to nothing by now.
    return stub.isEmpty() ? QStringLiteral("contact") : stub;
}

void _ExportSheet::_setBusy(bool busy)
{
    _busy = busy;
    _fit->setEnabled(!busy);
    _print->setBusy(busy);
    _pdf->setBusy(busy);
    _excel->setBusy(busy);
    _progress->setVisible(busy);
}

// Runs one export at a time and turns an exception into a toast. The action is taken by value so
// that it lives in this coroutine's frame: the lambdas passed in are coroutines themselves, and
// their captures belong to the lambda object, which must outlast every suspension.
QCoro::Task<void> _ExportSheet::_run(std::function<QCoro::Task<void>()> action)
{
    if (_busy)
        co_return;
    // The sheet can be dismissed and deleted while the action is suspended. After the await,
    // members may be touched only once this pointer has been checked.
    QPointer<_ExportSheet> self(this);
    _setBusy(true);
    std::optional<QString> failure;
    try {
        auto running = action();
        co_await running;
    } catch (...) {
        // Only the text is kept here, since the toast must wait until the sheet is known to be
        // alive. If it is gone, the failure is not shown.
        failure = exceptionText(std::current_exception());
    }
    if (!self)
        co_return;
    if (!failure) {
        // The busy state stays until the sheet is gone.
        if (auto *layer = VModalLayer::of(self))
            layer->finish(true);
        co_return;
    }
    const bool ar = self->_isArabic();
    VToast::show(self, textFor(ar, QStringLiteral("Export failed: "), QStringLiteral("تعذّر التصدير: ")) + *failure,
                 {.kind = VToastKind::danger});
    // After a failure the sheet stays open and its controls work again, so the user can retry.
    self->_setBusy(false);
}

// The shared path of printing and sharing: builds the PDF, then hands the bytes to the given use.
// Both steps run inside the action, so an exception from either one reaches the handler in _run.
QCoro::Task<void> _ExportSheet::_runOnPdf(PdfUse use)
{
    auto *scope = ProviderScope::of(this);
    if (!scope)
        co_return;
    std::shared_ptr<ContactStatementExportService> service = scope->read(contactStatementExportServiceProvider);
    // The action works on a copy and never reads the sheet's members, so it can carry on after the
    // sheet is deleted. The language is fixed at this moment too.
    StatementPdfInput statement = _statement;
    statement.isArabic = _isArabic();
    auto run = _run([service, use = std::move(use), s = std::move(statement)]() -> QCoro::Task<void> {
        auto building = service->buildPdf(s.summary, s.contact, s.from, s.to, s.entries, s.fitOnOnePage, s.isArabic);
        QByteArray pdf = co_await building;
        // The use receives the service by reference; the shared pointer captured by the lambda
        // keeps it alive until the awaited task ends.
        auto using_ = use(*service, std::move(pdf));
        co_await using_;
    });
    co_await run;
}

// Not a coroutine itself: it passes on the task of _runOnPdf. The job name is captured by value,
// as this function returns before the PDF is ready.
QCoro::Task<void> _ExportSheet::print()
{
    const QString job = QStringLiteral("statement-") + _safeFileStub(_statement.contact.name);
    return _runOnPdf([job](ContactStatementExportService &service, QByteArray pdf) { return service.printPdf(std::move(pdf), job); });
}

QCoro::Task<void> _ExportSheet::sharePdf()
{
    const QString file = QStringLiteral("statement-") + _safeFileStub(_statement.contact.name) + QStringLiteral(".pdf");
    return _runOnPdf([file](ContactStatementExportService &service, QByteArray pdf) { return service.sharePdf(std::move(pdf), file); });
}

QCoro::Task<void> _ExportSheet::shareExcel()
{
    auto *scope = ProviderScope::of(this);
    if (!scope)
        co_return;
    std::shared_ptr<ContactStatementExportService> service = scope->read(contactStatementExportServiceProvider);
    const QString file = QStringLiteral("statement-") + _safeFileStub(_statement.contact.name) + QStringLiteral(".xlsx");
    StatementPdfInput statement = _statement;
    statement.isArabic = _isArabic();
    auto run = _run([service, file, s = std::move(statement)]() -> QCoro::Task<void> {
        // Unlike the PDF, the workbook is returned directly rather than awaited, so only the
        // sharing step can suspend. The number of decimals is read when the action runs, not when
        // the sheet opens.
        QByteArray xlsx = service->buildXlsx(s.summary, s.contact, s.from, s.to, s.entries, s.isArabic, Formatters::amountDecimals());
        auto sharing = service->shareXlsx(std::move(xlsx), file);
        co_await sharing;
    });
    co_await run;
}

// Completes when the sheet closes. The result is not looked at, so a caller can't tell a finished
// export from a dismissal. With a null context the body is laid out left to right and is therefore
// in English.
QCoro::Task<void> showContactExportSheet(QWidget *context, ContactBalanceSummary summary, Contact contact,
                                         std::optional<QDateTime> from, std::optional<QDateTime> to,
                                         std::vector<StatementEntry> entries)
{
    auto *body = new _ExportSheet(summary, std::move(contact), std::move(from), std::move(to), std::move(entries),
                                  context ? context->layoutDirection() : Qt::LeftToRight);
    auto *sheet = VBottomSheet::open(context, body, {.dragHandle = true});
    auto closed = sheet->awaitResult<bool>();
    co_await closed;
}

} // namespace velmora
