/*
 * Builds the page of receipt and printer settings and keeps its controls in step with the
 * providers behind them. Switches, paper buttons and language rows write to a provider's notifier
 * as soon as they are used, and the constructor's watches then call _refresh, which shows the
 * stored values again. The four text fields work differently: they are filled once while the page
 * is built and written together by the Save button. _build has to run before the watches are set,
 * since _refresh uses the widgets it makes. The coroutines for the logo and for saving hold a
 * QPointer to the screen, because it may be gone when they resume.
 */
#include "features/settings/ui/screens/print_settings_screen.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/provider_scope.h"
#include "core/router/ui/page_app_bar.h"
#include "core/theme/app_metrics.h"
#include "core/theme/theme_provider.h"
#include "core/utils/while_alive.h"
#include "features/settings/providers/print_settings_providers.h"
#include "features/settings/providers/settings_providers.h"
#include "features/settings/ui/widgets/file_pickers.h"
#include "features/settings/ui/widgets/settings_widgets.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/outlined_box_paint.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_page_parts.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoroFuture>
#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace velmora {

LogoBox::LogoBox(QWidget *parent) : QWidget(parent)
{
    // The height stays at 100 and only the width follows the layout, so paintEvent works out its
    // positions from the current size each time.
    setFixedHeight(100);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LogoBox::setLogo(const std::optional<QByteArray> &bytes)
{
    // Bytes that QImage cannot decode give a null image, which paintEvent treats just like no
    // logo: the placeholder icon is drawn.
    _image = bytes ? QImage::fromData(*bytes) : QImage();
    update();
}

void LogoBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const KitColors k = kit::colors(this);
    // The frame is painted first, so that it lies under both the placeholder and the picture.
    kit::fillOutlinedBox(p, kit::hairlineBox(rect()), AppCorner::card, kit::withOpacity(k.muted, 0.06), kit::withOpacity(k.border, 0.8));
    if (_image.isNull()) {
        // The icon is a 44 pixel square centred in the box: at a width of 300 and a height of 100
        // it starts at x = 128, y = 28.
        const qreal side = 44;
        MaterialIcon::paint(p, QRectF(width() / 2.0 - side / 2, height() / 2.0 - side / 2, side, side), MaterialIcon::image,
                            kit::withOpacity(k.muted, 0.45));
        return;
    }
    // Fits the picture inside an 8 pixel margin without distorting it; a small picture is enlarged
    // too. In a box of 300 x 100 the room is 284 x 84, so an image of 400 x 200 becomes 168 x 84
    // and is drawn from x = 66, y = 8.
    const QSizeF fitted = QSizeF(_image.size()).scaled(QSizeF(size()).shrunkBy(QMarginsF(8, 8, 8, 8)), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    // The clip follows the fitted picture, not the box, so the picture's own corners are rounded
    // even where it is narrower than the frame.
    QPainterPath clip;
    clip.addRoundedRect(target, AppCorner::chip, AppCorner::chip);
    p.setClipPath(clip);
    p.drawImage(target, _image);
}

PrintSettingsScreen::PrintSettingsScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("printSettings"));
    // _build writes into the bar and column of this page, so it has to exist first.
    _page = barredScrollPage(this);
    _build();
    auto *scope = ProviderScope::of(this);
    if (!scope)
        return;
    // One callback serves every watch: whichever provider changes, all the watched controls are
    // set again from their providers.
    const std::function<void()> refresh = whileAlive(this, [this] { _refresh(); });
    // Every control but the four text fields shows its provider, so a change made on the settings
    // screen shows here at once and the other way round.
    scope->watch(this, logoProvider, [refresh](const std::optional<QByteArray> &) { refresh(); });
    for (const auto *on : {&showLogoProvider, &showOrderNumberProvider, &showDateProvider, &showCustomerNameProvider,
                           &showTaxNumberProvider, &showPaymentDetailsProvider})
        scope->watch(this, *on, [refresh](const bool &) { refresh(); });
    scope->watch(this, printerTypeProvider, [refresh](const PrinterType &) { refresh(); });
    scope->watch(this, paperSizeProvider, [refresh](const ThermalPaperSize &) { refresh(); });
    scope->watch(this, autoPrintProvider, [refresh](const bool &) { refresh(); });
    scope->watch(this, receiptLanguageProvider, [refresh](const ReceiptLanguage &) { refresh(); });
}

// Makes the cards from top to bottom and ends with _refresh. It is meant to run once: it appends
// to _designSwitches, _paper and _languageRows, which _refresh reads by position, so a second run
// would add every section again and leave those lists with stale entries in front.
void PrintSettingsScreen::_build()
{
    auto *scope = ProviderScope::of(this);
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors k = kit::colors(this);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, k.background);
    setPalette(pal);
    _page.bar->setTitle(ctx.text(QStringLiteral("Print Settings"), QStringLiteral("إعدادات الطباعة")));
    _save = new VButton(ctx.text(QStringLiteral("Save"), QStringLiteral("حفظ")), whileAlive(this, [this] { _saveTextFields(); }),
                        {.variant = VButtonVariant::ghost, .size = VButtonSize::sm, .icon = MaterialIcon::check});
    _save->setObjectName(QStringLiteral("printSettingsSave"));
    _page.bar->addTrailing(_save);

    const int inset = int(ctx.contentPadding());
    _page.column->setContentsMargins(inset, inset, inset, 32);
    _page.column->setSpacing(0);
    QWidget *content = _page.column->parentWidget();
    const auto section = [this](const QString &title, QWidget *card, bool last = false) {
        addSettingsSection(_page.column, title, card, last);
    };
    // The handler ignores the switch's new state and asks the notifier to flip its own value. This
    // holds only while switch and provider agree, which is why _refresh sets the switches from the
    // providers. The scope is looked up at the time of the click, not kept from the build.
    const auto toggleOf = [this](const StateNotifierProvider<BoolSettingNotifier> *provider) {

        return whileAlive(this, [this, provider](bool) {
            if (auto *s = ProviderScope::of(this))
                s->notifier(*provider)->toggle();
        });
    };
    // Without a scope each control starts from its provider type's default value, such as false
    // for a switch or an empty text, so the page can still be built.
    const auto read = [scope](const auto &provider) { return scope ? scope->read(provider) : typename std::decay_t<decltype(provider)>::Value{}; };

    // Business logo
    auto *logoCard = new SettingsCard(content, 16);
    _logo = new LogoBox(logoCard);
    logoCard->column()->addWidget(_logo);
    logoCard->column()->addSpacing(12);
    auto *logoButtons = rowIn(nullptr, {}, 8);
    _upload = new VButton(ctx.text(QStringLiteral("Upload Logo"), QStringLiteral("رفع الشعار")), whileAlive(this, [this] { _pickLogo(); }),
                          {.variant = VButtonVariant::outlined, .expanded = true, .icon = MaterialIcon::upload}, logoCard);
    _remove = new VButton(ctx.text(QStringLiteral("Remove Logo"), QStringLiteral("إزالة الشعار")), whileAlive(this, [this] { _removeLogo(); }),
                          {.variant = VButtonVariant::outlined, .icon = MaterialIcon::deleteOutline, .color = theme->colorScheme.error},
                          logoCard);
    logoButtons->addWidget(_upload, 1);
    logoButtons->addWidget(_remove);
    logoCard->column()->addLayout(logoButtons);
    logoCard->column()->addSpacing(8);
    auto *showLogoRow = new SettingsRow({.icon = MaterialIcon::visibility,
                                         .title = ctx.text(QStringLiteral("Show Logo on Receipt"), QStringLiteral("عرض الشعار في الإيصال"))});
    _showLogo = makeSwitch(read(showLogoProvider), toggleOf(&showLogoProvider));
    showLogoRow->addTrailing(_showLogo);
    logoCard->addRow(new QWidget(logoCard)); // the divider's anchor above the switch row
    logoCard->addRow(showLogoRow);
    section(ctx.text(QStringLiteral("Business Logo"), QStringLiteral("شعار المنشأة")), logoCard);

    // Receipt texts, filled with the stored values (every holder has its value when it is made).
    auto *texts = new SettingsCard(content, 16);
    // The column adds no spacing of its own because the gaps differ: 8 after a label, which ties
    // it to its field, and 16 after a field.
    texts->column()->setSpacing(0);
    const Qt::LayoutDirection appDirection = ctx.isRtl() ? Qt::RightToLeft : Qt::LeftToRight;
    const auto label = [&](const QString &text) {
        auto *l = new VText(text, ctx.textTheme().titleSmall.withColor(k.text), texts);
        texts->column()->addWidget(l);
        texts->column()->addSpacing(8);
    };
    const auto multiLine = [&](const QString &hint, const QString &value) {
        auto *field = new QPlainTextEdit(texts);
        field->setPlaceholderText(hint);
        field->setPlainText(value);
        field->setLayoutDirection(appDirection);
        // Tab moves on to the next field, as it does in the one-line fields, instead of being
        // typed into the receipt text.
        field->setTabChangesFocus(true);
        const int line = field->fontMetrics().lineSpacing();
        // Room for two lines of the field's font plus 18 pixels for frame and margins: a line
        // spacing of 17 gives 52. Longer text scrolls inside the field.
        field->setFixedHeight(line * 2 + 18);
        texts->column()->addWidget(field);
        texts->column()->addSpacing(16);
        return field;
    };
    const auto oneLine = [&](const QString &hint, const QString &value, MaterialIcon icon, bool lastField) {
        auto *field = new QLineEdit(texts);
        field->setPlaceholderText(hint);
        field->setText(value);
        field->addAction(icon.toIcon(k.muted, 18), QLineEdit::LeadingPosition);
        texts->column()->addWidget(field);
        // The last field leaves out the gap, so that the card's own padding is all that follows
        // it.
        if (!lastField)
            texts->column()->addSpacing(16);
        return field;
    };
    label(ctx.text(QStringLiteral("Receipt Header"), QStringLiteral("ترويسة الإيصال")));
    // The stored text is read only here. _refresh leaves the text fields alone, so typing that is
    // not yet saved survives when another control sets off a refresh.
    _headerCtrl = multiLine(ctx.text(QStringLiteral("Business name, slogan, etc."), QStringLiteral("اسم المنشأة، الشعار، إلخ.")),
                            read(receiptHeaderProvider));
    label(ctx.text(QStringLiteral("Receipt Footer"), QStringLiteral("تذييل الإيصال")));
    _footerCtrl = multiLine(ctx.text(QStringLiteral("Thank you message, return policy, etc."), QStringLiteral("رسالة شكر، سياسة الإرجاع، إلخ.")),
                            read(receiptFooterProvider));
    label(ctx.text(QStringLiteral("Currency Symbol"), QStringLiteral("رمز العملة")));
    _currencyCtrl = oneLine(ctx.text(QStringLiteral("e.g. $, SAR, etc."), QStringLiteral("مثال: ر.س، $، إلخ.")),
                            read(currencySymbolProvider), MaterialIcon::attachMoney, false);
    label(ctx.text(QStringLiteral("Tax Registration Number"), QStringLiteral("الرقم الضريبي")));
    _taxRegCtrl = oneLine(ctx.text(QStringLiteral("VAT / Tax ID"), QStringLiteral("رقم التسجيل الضريبي")), read(taxRegNumberProvider),
                          MaterialIcon::receiptLong, true);
    section(ctx.text(QStringLiteral("Receipt Settings"), QStringLiteral("إعدادات الإيصال")), texts);

    // Receipt design
    auto *design = new SettingsCard(content);
    // The provider is held by pointer so that the initial value, the toggle handler and the row
    // all refer to the same global provider object.
    struct DesignRow {
        const StateNotifierProvider<BoolSettingNotifier> *provider;
        MaterialIcon icon;
        QString english, arabic;
    };
    // _refresh pairs these rows with its own provider list by position. A row added, removed or
    // moved here needs the same change there, or a switch will show another setting's value.
    const QList<DesignRow> designRows{
        {&showOrderNumberProvider, MaterialIcon::numbers, QStringLiteral("Show Order Number"), QStringLiteral("عرض رقم الطلب")},
        {&showDateProvider, MaterialIcon::calendarToday, QStringLiteral("Show Date & Time"), QStringLiteral("عرض التاريخ والوقت")},
        {&showCustomerNameProvider, MaterialIcon::person, QStringLiteral("Show Customer Name"), QStringLiteral("عرض اسم العميل")},
        {&showTaxNumberProvider, MaterialIcon::receipt, QStringLiteral("Show Tax Number"), QStringLiteral("عرض الرقم الضريبي")},
        {&showPaymentDetailsProvider, MaterialIcon::payments, QStringLiteral("Show Payment Details"), QStringLiteral("عرض تفاصيل الدفع")},
    };
    for (const DesignRow &d : designRows) {
        auto *row = new SettingsRow({.icon = d.icon, .title = ctx.text(d.english, d.arabic)});
        QCheckBox *sw = makeSwitch(read(*d.provider), toggleOf(d.provider));
        row->addTrailing(sw);
        _designSwitches << sw;
        design->addRow(row);
    }
    section(ctx.text(QStringLiteral("Receipt Design"), QStringLiteral("تصميم الإيصال")), design);

    // Printer
    auto *printer = new SettingsCard(content);
    // The row hands its combo box back through _printerType. _refresh selects the entry by its
    // item data, the printer type as an int, so the order of the entries does not matter.
    printer->addRow(makePrinterTypeRow(ctx, true, &_printerType));
    auto *paperRow = new SettingsRow({.icon = MaterialIcon::straighten, .title = ctx.text(QStringLiteral("Paper Size"), QStringLiteral("حجم الورق"))});
    auto *paperGroup = new QButtonGroup(paperRow);
    // Checking one size unchecks the other, and a click on the size already chosen cannot leave
    // both unchecked.
    paperGroup->setExclusive(true);
    // The order is fixed: _refresh takes _paper.at(0) as 58 mm and _paper.at(1) as 80 mm.
    for (const auto &[size, english, arabic] :
         {std::tuple{ThermalPaperSize::mm58, QStringLiteral("58mm (Small)"), QStringLiteral("58 مم (صغير)")},
          std::tuple{ThermalPaperSize::mm80, QStringLiteral("80mm (Standard)"), QStringLiteral("80 مم (قياسي)")}}) {
        auto *b = new QToolButton(paperRow);
        b->setCheckable(true);
        b->setText(ctx.text(english, arabic));
        b->setObjectName(QStringLiteral("paper_") + paperSizeName(size));
        styleSegment(b);
        paperGroup->addButton(b);
        paperRow->addTrailing(b);
        _paper << b;
        // The click handler keeps its own copy, since the list the loop runs over is gone by the
        // time a button is pressed.
        const ThermalPaperSize chosen = size;
        // clicked comes from the user's press and not from setChecked, so _refresh can set these
        // buttons without blocking signals and without writing the size back.
        connect(b, &QToolButton::clicked, this, whileAlive(this, [this, chosen] {
            if (auto *s = ProviderScope::of(this))
                s->notifier(paperSizeProvider)->setSize(chosen);
        }));
    }
    printer->addRow(paperRow);
    printer->addRow(makeAutoPrintRow(ctx, read(autoPrintProvider), &_autoPrint));
    section(ctx.text(QStringLiteral("Printer"), QStringLiteral("الطابعة")), printer);

    // Receipt language
    auto *language = new SettingsCard(content, 16);
    // The rows must stay in the order of the list in _refresh, which decides by position which row
    // gets the mark.
    for (const auto &[value, icon, english, arabic] :
         {std::tuple{ReceiptLanguage::followApp, MaterialIcon::public_, QStringLiteral("Follow App Language"), QStringLiteral("اتباع لغة التطبيق")},
          std::tuple{ReceiptLanguage::alwaysArabic, MaterialIcon::translate, QStringLiteral("Always Arabic"), QStringLiteral("دائماً عربي")},
          std::tuple{ReceiptLanguage::alwaysEnglish, MaterialIcon::abc, QStringLiteral("Always English"), QStringLiteral("دائماً إنجليزي")}}) {
        const ReceiptLanguage chosen = value;
        auto *row = new SettingsRow({.icon = icon,
                                     .title = ctx.text(english, arabic),
                                     .onTap = whileAlive(this, [this, chosen] {
                                         if (auto *s = ProviderScope::of(this))
                                             s->notifier(receiptLanguageProvider)->setLanguage(chosen);
                                     })});
        row->setObjectName(QStringLiteral("language_") + receiptLanguageName(value));
        auto *mark = new MaterialIconView(MaterialIcon::checkCircle, 20, theme->colorScheme.primary, row);
        // _refresh finds the mark by this name among the row's children; under another name the
        // mark would no longer be shown or hidden.
        mark->setObjectName(QStringLiteral("selectedMark"));
        row->addTrailing(mark);
        _languageRows << row;
        language->addRow(row);
    }
    section(ctx.text(QStringLiteral("Receipt Language"), QStringLiteral("لغة الإيصال")), language, true);
    // Takes up the height left over, so the cards stay at the top of a tall window.
    _page.column->addStretch(1);
    // Sets what the construction above left open: the logo preview, the Remove button, the printer
    // type, the paper size and the language marks.
    _refresh();
}

// Copies provider values into the controls and writes nothing back. It needs the widgets made by
// _build and does nothing without a scope.
void PrintSettingsScreen::_refresh()
{
    auto *scope = ProviderScope::of(this);
    if (!scope)
        return;
    const std::optional<QByteArray> logo = scope->read(logoProvider);
    _logo->setLogo(logo);
    // Goes by whether bytes are stored, not by whether they decode, so a logo that cannot be drawn
    // can still be removed.
    _remove->setVisible(logo.has_value());
    const auto setSwitch = [](QCheckBox *box, bool on) {
        // setChecked emits toggled when the state changes. Blocking it keeps a value that is
        // merely being shown from reaching a handler that would flip the setting again.
        const QSignalBlocker quiet(box);
        box->setChecked(on);
    };
    setSwitch(_showLogo, scope->read(showLogoProvider));
    // Same order as designRows in _build: switch i shows provider i.
    const QList<const StateNotifierProvider<BoolSettingNotifier> *> design{&showOrderNumberProvider, &showDateProvider,
                                                                           &showCustomerNameProvider, &showTaxNumberProvider,
                                                                           &showPaymentDetailsProvider};
    for (qsizetype i = 0; i < design.size() && i < _designSwitches.size(); ++i)
        setSwitch(_designSwitches.at(i), scope->read(*design.at(i)));
    {
        // Blocked for the same reason as the switches: selecting the entry must not count as a
        // choice by the user. The braces end the block right after. If no entry carries the value,
        // findData gives -1 and the combo box shows no selection.
        const QSignalBlocker quiet(_printerType);
        _printerType->setCurrentIndex(_printerType->findData(int(scope->read(printerTypeProvider))));
    }
    const ThermalPaperSize paper = scope->read(paperSizeProvider);
    // Both calls are needed. In an exclusive group the checked button ignores setChecked(false),
    // so going from 58 to 80 mm the first call changes nothing and the second checks 80, which
    // unchecks 58.
    _paper.at(0)->setChecked(paper == ThermalPaperSize::mm58);
    _paper.at(1)->setChecked(paper == ThermalPaperSize::mm80);
    setSwitch(_autoPrint, scope->read(autoPrintProvider));
    const ReceiptLanguage language = scope->read(receiptLanguageProvider);
    // Must have at least as many entries as there are language rows, in the same order, as it is
    // indexed by row below. With alwaysArabic stored, only row 1 shows its mark.
    const QList<ReceiptLanguage> order{ReceiptLanguage::followApp, ReceiptLanguage::alwaysArabic, ReceiptLanguage::alwaysEnglish};
    for (qsizetype i = 0; i < _languageRows.size(); ++i) {
        if (auto *mark = _languageRows.at(i)->findChild<MaterialIconView *>(QStringLiteral("selectedMark")))
            mark->setVisible(order.at(i) == language);
    }
}

// Lets the user pick a file, reads it on a worker thread and stores its bytes. The preview is not
// touched here: it follows through the watch on logoProvider. A cancelled choice or a file that
// cannot be read ends it without a message.
QCoro::Task<> PrintSettingsScreen::_pickLogo()
{
    // Becomes null when the screen is destroyed, so it is tested after a wait before the screen is
    // used again.
    QPointer<PrintSettingsScreen> guard(this);
    auto *scope = ProviderScope::of(this);
    if (!scope)
        co_return;
    const ImageFilePicker pick = scope->read(logoImagePickerProvider);
    std::optional<QString> path;
    // An exception from the picker is treated like a cancelled choice: nothing is stored.
    try {
        auto picking = pick(this);
        path = co_await picking;
    } catch (...) {
        co_return;
    }
    if (!path || !guard)
        co_return;
    // Read off the UI thread: the file is stored as it is, whatever its size.
    auto reading = QtConcurrent::run([file = *path]() -> std::optional<QByteArray> {
        QFile f(file);
        // No value means the file could not be opened; an empty file still yields an empty array,
        // which counts as read.
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return f.readAll();
    });
    const std::optional<QByteArray> bytes = co_await reading;
    if (!bytes || !guard)
        co_return;
    // Looked up again, since the pointer from the start was taken before two waits.
    scope = ProviderScope::of(guard);
    if (!scope)
        co_return;
    auto logo = scope->notifier(logoProvider);
    auto storing = logo->setLogo(*bytes);
    co_await storing;
    // The logo has been handed to the notifier by now; a screen closed meanwhile only misses the
    // message.
    if (guard) {
        const ResponsiveContext ctx(guard);
        VToast::show(guard, ctx.text(QStringLiteral("Logo uploaded successfully"), QStringLiteral("تم رفع الشعار بنجاح")),
                     {.kind = VToastKind::ok});
    }
}

// Removes the logo without asking first. The preview and the Remove button change through the
// watch on logoProvider, not here.
QCoro::Task<> PrintSettingsScreen::_removeLogo()
{
    QPointer<PrintSettingsScreen> guard(this);
    auto *scope = ProviderScope::of(this);
    if (!scope)
        co_return;
    auto logo = scope->notifier(logoProvider);
    auto removing = logo->removeLogo();
    co_await removing;
    if (guard) {
        const ResponsiveContext ctx(guard);
        VToast::show(guard, ctx.text(QStringLiteral("Logo removed"), QStringLiteral("تم إزالة الشعار")));
    }
}

// Trims the four texts and reads them all before the first wait. What is typed while saving is
// therefore not part of this save, and no field is used after the screen may have closed.
QCoro::Task<> PrintSettingsScreen::_saveTextFields()
{
    QPointer<PrintSettingsScreen> guard(this);
    auto *scope = ProviderScope::of(this);
    if (!scope)
        co_return;
    // Started one after the other; the message waits for all four, so it never claims a save that
    // the store refused.
    auto header = scope->notifier(receiptHeaderProvider)->write(_headerCtrl->toPlainText().trimmed());
    auto footer = scope->notifier(receiptFooterProvider)->write(_footerCtrl->toPlainText().trimmed());
    auto currency = scope->notifier(currencySymbolProvider)->write(_currencyCtrl->text().trimmed());
    auto tax = scope->notifier(taxRegNumberProvider)->write(_taxRegCtrl->text().trimmed());
    bool saved = co_await header;
    // The wait stands on the left of && on purpose: with saved first, an earlier failure would
    // skip the wait for this write. One false lasts to the end: if the header fails and the other
    // three succeed, saved stays false.
    saved = co_await footer && saved;
    saved = co_await currency && saved;
    saved = co_await tax && saved;
    // All four writes have finished here, so closing the screen early loses only the message.
    if (!guard)
        co_return;
    const ResponsiveContext ctx(guard);
    if (saved)
        VToast::show(guard, ctx.text(QStringLiteral("Settings saved"), QStringLiteral("تم حفظ الإعدادات")), {.kind = VToastKind::ok});
    else
        VToast::show(guard, ctx.text(QStringLiteral("Could not save the settings"), QStringLiteral("تعذّر حفظ الإعدادات")),
                     {.kind = VToastKind::danger});
}

} // namespace velmora
