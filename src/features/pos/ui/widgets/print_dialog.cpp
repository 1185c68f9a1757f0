/*
 * Offers to print a receipt on an A4 printer or to scan for Bluetooth printers, inside a modal
 * dialog. Each tile starts a coroutine that sets its flag, clears the last error, refreshes,
 * awaits the print service and then refreshes from the outcome. The flags, the found printers and
 * the error text are the whole state, and PrintDialog::_refresh() turns them into what is shown
 * and what can be tapped. After each wait the coroutines check that the dialog still exists and is
 * still open before they touch it. A finished print closes the dialog and reports on the screen
 * beneath, while a failed or cancelled one leaves it open.
 */
#include "features/pos/ui/widgets/print_dialog.h"
#include "core/theme/app_metrics.h"

#include "core/l10n/app_localizations.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "features/pos/data/print_service.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/fill_line.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_error_panel.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QBoxLayout>
#include <QFrame>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVariantAnimation>

#include <exception>

namespace velmora {

namespace {

// A longer printer list scrolls within this height instead of stretching the dialog.
constexpr int kPrinterListMaxHeight = 180;
constexpr int kDialogMaxWidth = 420;

QWidget *thinDivider(QWidget *parent)
{
    return fillLine(parent, ResponsiveContext(parent).theme()->dividerColor);
}

} // namespace

// ---- PrintOptionTile ----

PrintOptionTile::PrintOptionTile(VIconData icon, const QString &title, QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(56);
    const ThemeData &theme = *ResponsiveContext(this).theme();
    auto *row = rowIn(this, QMargins(14, 10, 14, 10), 12);
    row->addWidget(new VIcon(icon, 22, theme.colorScheme.primary, this), 0, Qt::AlignVCenter);
    auto *column = columnIn(nullptr, {}, 2);
    _title = new VText(title, theme.textTheme.titleSmall, this);
    _subtitle = new VText(QString(), theme.textTheme.bodySmall.withColor(theme.colorScheme.onSurfaceVariant), this);
    _subtitle->hide();
    column->addStretch(1);
    column->addWidget(_title);
    column->addWidget(_subtitle);
    column->addStretch(1);
    row->addLayout(column, 1);
    // The arrow points to the end of the line in either direction.
    _arrow = new VIcon(layoutDirection() == Qt::RightToLeft ? VIconData::chevLeft : VIconData::chevRight, 18,
                       theme.colorScheme.onSurfaceVariant, this);
    auto *ring = new BusyRing(18, this);
    ring->setColor(theme.colorScheme.primary);
    _spinner = ring;
    _spinner->hide();
    // Arrow and spinner share the end of the row: both are made 18 in size and setBusy() shows one
    // while hiding the other, so the title keeps its width.
    row->addWidget(_arrow, 0, Qt::AlignVCenter);
    row->addWidget(_spinner, 0, Qt::AlignVCenter);
}

QString PrintOptionTile::title() const
{
    return _title->text();
}

QString PrintOptionTile::subtitle() const
{
    // Tests isHidden() and not isVisible(), since a child of a dialog that is not yet on screen
    // counts as not visible even when its text is set.
    return _subtitle->isHidden() ? QString() : _subtitle->text();
}

void PrintOptionTile::setSubtitle(const QString &subtitle)
{
    _subtitle->setText(subtitle);
    _subtitle->setVisible(!subtitle.isEmpty());
}

void PrintOptionTile::setBusy(bool busy)
{
    _busy = busy;
    _arrow->setVisible(!busy);
    _spinner->setVisible(busy);
}

void PrintOptionTile::setOnTap(std::function<void()> onTap)
{
    // An empty function is the tile's disabled state: the cursor, the hover tint and the click
    // handling all depend on whether _onTap is set.
    _onTap = std::move(onTap);
    setCursor(_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void PrintOptionTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData &theme = *ResponsiveContext(this).theme();
    // Half a pixel in on each side keeps the 1 px outline within the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = theme.colorScheme.surface;
    if (_hovered && _onTap)
        fill = kit::lerp(fill, theme.colorScheme.primary, 0.06);
    p.setBrush(fill);
    p.setPen(QPen(theme.colorScheme.outlineVariant, 1));
    p.drawRoundedRect(box, AppCorner::card, AppCorner::card);
}

void PrintOptionTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Acts on release and only inside the tile, so a press can be called off by dragging away. The
    // copy matters for A4: its action runs at once as far as its first wait, and on the way
    // _refresh() sets this tile's _onTap to an empty function.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) {
        // The action may replace this tile's action; run a copy.
        auto tap = _onTap;
        tap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void PrintOptionTile::enterEvent(QEnterEvent *event)
{
    _hovered = true;
    update();
    QWidget::enterEvent(event);
}

void PrintOptionTile::leaveEvent(QEvent *event)
{
    _hovered = false;
    update();
    QWidget::leaveEvent(event);
}

// ---- PrintDialog ----

PrintDialog::PrintDialog(ReceiptData receipt, QWidget *context)
    : QWidget(nullptr), _receipt(std::move(receipt)), _context(context)
{
    setObjectName(QStringLiteral("printDialog"));
    // The dialog reads its texts, theme and services through the scope of the screen beneath.
    if (ProviderScope *scope = ProviderScope::of(context))
        scope->bind(this);
    // Must come before the tiles are made. The dialog has no parent yet to inherit a direction
    // from, and each tile picks its left or right arrow once, in its constructor.
    setLayoutDirection(context ? context->layoutDirection() : QGuiApplication::layoutDirection());

    ResponsiveContext ctx(this);
    const ThemeData &theme = *ctx.theme();
    auto *column = columnIn(this, QMargins(20, 18, 20, 16), 12);

    auto *titleRow = rowIn(nullptr, {}, 10);
    titleRow->addWidget(new VIcon(VIconData::printer, 22, theme.colorScheme.primary, this), 0, Qt::AlignVCenter);
    _heading = new VText(_text(QStringLiteral("Print Options"), QStringLiteral("خيارات الطباعة")),
                         theme.dialogTheme.titleTextStyle, this);
    titleRow->addWidget(_heading, 1, Qt::AlignVCenter);
    _close = new VIconButton(VIconData::close, [this] { _closeDialog(); },
                             {.variant = VButtonVariant::ghost, .tooltip = _text(QStringLiteral("Close"), QStringLiteral("إغلاق"))},
                             this);
    titleRow->addWidget(_close, 0, Qt::AlignVCenter);
    column->addLayout(titleRow);

    _a4 = new PrintOptionTile(VIconData::printer, _text(QStringLiteral("A4 Printer"), QStringLiteral("طابعة A4")), this);
    _thermal = new PrintOptionTile(VIconData::invoice, _text(QStringLiteral("Thermal Printer"), QStringLiteral("طابعة حرارية")),
                                   this);
    column->addWidget(_a4);
    column->addWidget(_thermal);

    _printerBox = new QScrollArea(this);
    auto *scroll = static_cast<QScrollArea *>(_printerBox);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(kPrinterListMaxHeight);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *rows = new QWidget;
    _printerRows = columnIn(rows);
    // The scroll area takes ownership of the rows widget, which was made without a parent.
    scroll->setWidget(rows);
    _printerBox->hide();
    column->addWidget(_printerBox);

    _errorBox = new VErrorPanel(this);
    _errorBox->setObjectName(QStringLiteral("printError"));
    column->addWidget(_errorBox);

    _skip = new VButton(_text(QStringLiteral("Skip"), QStringLiteral("تخطي")), [this] { _closeDialog(); },
                        {.variant = VButtonVariant::ghost, .size = VButtonSize::md}, this);
    column->addWidget(_skip, 0, Qt::AlignHCenter);

    // Runs last because it uses the buttons, both tiles, the printer rows and the error panel.
    _refresh();
}

QString PrintDialog::_text(const QString &english, const QString &arabic) const
{
    const auto table = AppLocalizations::of(this);
    return table ? table->choose(english, arabic) : english;
}

VDialog *PrintDialog::dialog() const
{
    // Looked up on each call instead of stored, because the content is built before
    // VDialog::open() puts it into a layer. Callers must allow for null.
    return qobject_cast<VDialog *>(VModalLayer::of(this));
}

PrintDialog *PrintDialog::open(QWidget *context, ReceiptData receipt)
{
    auto *content = new PrintDialog(std::move(receipt), context);
    VDialog::open(context, content, {.minWidth = 0, .maxWidth = kDialogMaxWidth, .stretch = true});
    return content;
}

// Completes when the dialog is closed, by whatever way. The awaited value is dropped, so the
// caller does not learn whether anything was printed.
QCoro::Task<> PrintDialog::show(QWidget *context, ReceiptData receipt)
{
    PrintDialog *content = open(context, std::move(receipt));
    auto closed = content->dialog()->awaitResult<bool>();
    co_await closed;
}

// Throws when there is no scope. Both coroutines call it inside their try block, so the problem
// ends up as a message in the dialog.
std::shared_ptr<PrintService> PrintDialog::_printService() const
{
    ProviderScope *scope = ProviderScope::of(this);
    if (!scope)
        throw PrintException(QStringLiteral("No print service"));
    return scope->read(printServiceProvider);
}

bool PrintDialog::_stillShown() const
{
    // The content object can outlive the dismissal of its layer, so a live pointer alone does not
    // prove that the dialog is still open.
    const VDialog *layer = dialog();
    return layer && !layer->isFinished();
}

void PrintDialog::_closeDialog()
{
    if (auto *layer = dialog())
        layer->dismiss();
}

void PrintDialog::_refresh()
{
    // Only printing locks the dialog. During a scan Close, Skip and the A4 tile stay usable.
    const bool idle = !_printing;
    _close->setEnabled(idle);
    _skip->setEnabled(idle);
    _a4->setBusy(_printing);
    // Taking the action away while printing keeps a second tap from sending the receipt twice.
    _a4->setOnTap(idle ? std::function<void()>([this] { _onA4Print(); }) : std::function<void()>());
    _thermal->setBusy(_scanning);
    _thermal->setSubtitle(_scanning ? _text(QStringLiteral("Search for printers"), QStringLiteral("البحث عن طابعات"))
                                    : QString());
    // Stays tappable while a search runs: a tap starts another one.
    _thermal->setOnTap(idle ? std::function<void()>([this] { _onThermalTap(); }) : std::function<void()>());
    _fillPrinterList();
    _errorBox->setMessage(_error.value_or(QString()));
    // The constructor's call can come before any layer exists, hence the null check.
    if (auto *layer = dialog())
        layer->update();
}

void PrintDialog::_fillPrinterList()
{
    // takeAt() hands over the layout item but not its widget, so both are deleted, the widget
    // first because it is reached through the item. The loop ends when takeAt() returns null on
    // the empty layout.
    while (QLayoutItem *item = _printerRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const ThemeData &theme = *ResponsiveContext(this).theme();
    QWidget *rows = _printerRows->parentWidget();
    for (size_t i = 0; i < _found.size(); ++i) {
        // Dividers go between rows only: three printers give three rows and two dividers.
        if (i > 0)
            _printerRows->addWidget(thinDivider(rows));
        // A printer that reports no name is listed by its address, so no row is blank.
        auto *row = new VText(_found[i].name.isEmpty() ? _found[i].address : _found[i].name, theme.textTheme.bodyMedium, rows);
        row->setContentsMargins(8, 10, 8, 10);
        _printerRows->addWidget(row);
    }
    _printerBox->setVisible(!_found.empty());
}

QCoro::Task<> PrintDialog::_onA4Print()
{
    // The dialog can be destroyed while the print is awaited. From there on everything goes
    // through self, never through this.
    QPointer<PrintDialog> self(this);
    _printing = true;
    _error.reset();
    _refresh();
    std::optional<QString> failure;
    bool printed = false;
    try {
        // Held in the coroutine's own frame, so the service stays alive until the print has ended.
        std::shared_ptr<PrintService> service = _printService();
        auto print = service->printA4(_receipt);
        printed = co_await print;
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    // If the dialog was closed in the meantime the outcome is dropped: no error, no toast and no
    // second attempt to close.
    if (!self || !self->_stillShown())
        co_return;
    if (failure) {
        self->_error = self->_text(QStringLiteral("Print failed"), QStringLiteral("فشلت الطباعة")) + QStringLiteral(": ") + *failure;
        // Must be cleared before the refresh, or the tiles, Close and Skip would stay locked after
        // the failure.
        self->_printing = false;
        self->_refresh();
        co_return;
    }
    if (!printed) {
        // The user closed the system dialog without printing: nothing was printed, so nothing is
        // reported, and the options stay open for another try or Skip.
        self->_printing = false;
        self->_refresh();
        co_return;
    }
    const QString done = self->_text(QStringLiteral("Receipt printed successfully"), QStringLiteral("تمت طباعة الإيصال بنجاح"));
    // The text and the screen beneath are taken before closing, since the dialog may be gone
    // afterwards. The guarded pointer also covers the screen itself going away.
    QPointer<QWidget> beneath = self->_context;
    self->_closeDialog();
    if (beneath) {
        VToast::removeAll(beneath);
        VToast::show(beneath, done, {.kind = VToastKind::ok});
    }
}

QCoro::Task<> PrintDialog::_onThermalTap()
{
    QPointer<PrintDialog> self(this);
    _scanning = true;
    _error.reset();
    // Results of the last scan go at once, so the refresh hides the old list while the new search
    // runs.
    _found.clear();
    _refresh();
    std::optional<QString> failure;
    std::vector<PrinterDevice> found;
    try {
        std::shared_ptr<PrintService> service = _printService();
        auto scan = service->scanBluetoothPrinters();
        found = co_await scan;
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    // The same check as after printing: a scan that ends after the dialog has closed changes
    // nothing.
    if (!self || !self->_stillShown())
        co_return;
    self->_scanning = false;
    if (failure) {
        self->_error = *failure;
    } else {
        self->_found = std::move(found);
        // The list box is hidden when there are no printers, so an empty result is turned into a
        // message; otherwise the search would end without a visible answer.
        if (self->_found.empty())
            self->_error = self->_text(QStringLiteral("No printer found"), QStringLiteral("لم يتم العثور على طابعة"));
    }
    self->_refresh();
}

} // namespace velmora
