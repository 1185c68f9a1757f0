// Renders every control of the kit in the light and the dark theme, in English (left to right)
// and Arabic (right to left), to PNG files for a person to look at. The pictures go to the folder
// named by VELMORA_KIT_GALLERY_DIR, else to kit_gallery/ beside this test.
#include "core/l10n/locale_provider.h"
#include "core/theme/theme_provider.h"
#include "core/theme/ui/app_appearance.h"
#include "shared/widgets/v_amount_text.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_dashed_divider.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_icon_tile.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_logo_dot.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_status_pill.h"
#include "shared/widgets/v_sub_heading.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/v_text_field_addon.h"
#include "shared/widgets/v_toast.h"
#include "support/test_environment.h"
#include "support/ui/gallery_look.h"
#include "support/test_main.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

using namespace velmora;

namespace {

using test::Look;

// Gives the root folder for the pictures and creates it with its missing parents. An unset or
// empty variable falls back to the folder beside the executable, so the result does not depend on
// the working directory.
QString galleryDir()
{
    QString dir = qEnvironmentVariable("VELMORA_KIT_GALLERY_DIR");
    if (dir.isEmpty())
        dir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kit_gallery"));
    QDir().mkpath(dir);
    return dir;
}

// Returned without a parent: the caller adds it to a layout, which gives it one.
VText *caption(const QString &text)
{
    return new VText(text, TextStyle{QStringLiteral("Tajawal"), 11, 500, 0, 1.4, QColor(0x8A, 0x84, 0x7E)});
}

// Puts a widget in its hovered state by sending it an enter event at its centre. No real pointer
// moves, and sendEvent delivers before it returns, so the state is set when the next line runs.
void hover(QWidget *w)
{
    const QPointF p(w->width() / 2.0, w->height() / 2.0);
    // The three points are the same spot in the widget's, the window's and the screen's
    // coordinates.
    QEnterEvent e(p, w->mapTo(w->window(), p), w->mapToGlobal(p));
    QCoreApplication::sendEvent(w, &e);
}

// Sends a left press and no release, so the widget is still held down when the picture is drawn.
// The point lies a third of the way across: x is 30 on a button 90 wide.
void press(QWidget *w)
{
    const QPointF p(w->width() / 3.0, w->height() / 2.0);
    QMouseEvent e(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// A page is a shown window, so that focus, hover and animations behave as on screen.
struct Page {
    // The window owns the layout and all that is added to it; `column` is a plain pointer that is
    // valid only as long as the window.
    std::unique_ptr<QWidget> window;
    QVBoxLayout *column;

    // The height of 200 is only a start: settle() works out the real one once the controls are in
    // place.
    explicit Page(int width)
    {
        window = std::make_unique<QWidget>();
        window->setAutoFillBackground(true);
        window->resize(width, 200);
        column = new QVBoxLayout(window.get());
        // No size limits on the window: the offscreen platform warns about them.
        column->setSizeConstraint(QLayout::SetNoConstraint);
        column->setContentsMargins(24, 0, 24, 24);
        column->setSpacing(10);
    }

    void heading(const QString &text) { column->addWidget(new VSubHeading(text)); }
    // The row is added to the column before it is filled, so widgets put in it get the page's
    // window as their parent.
    QHBoxLayout *row()
    {
        auto *r = new QHBoxLayout;
        r->setSpacing(12);
        column->addLayout(r);
        return r;
    }

    // Shows the page at its natural height and lets animations settle.
    void settle(int ms = 100)
    {
        // Not adjustSize(): it keeps a window within two thirds of the (small) offscreen screen.
        const int w = std::max(window->width(), column->sizeHint().width());
        // Wrapped text needs more height the narrower it is, so the height is asked for at the
        // width just chosen. A page made 1000 wide whose contents need 1040 becomes 1040 wide and
        // gets the height that fits 1040.
        const int h = column->hasHeightForWidth() ? column->totalHeightForWidth(w) : column->sizeHint().height();
        window->resize(w, h);
        window->show();
        // A failed QVERIFY returns from this method only. The calling page goes on, and the test
        // function learns of the failure through currentTestFailed().
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTest::qWait(ms);
    }

    // Draws the shown window into a PNG at twice its size. `beforeGrab` runs right before the
    // drawing with no event loop in between, so a hover or press it sends cannot be undone by a
    // later event. Call settle() first, since the image takes the window's current size.
    void save(const QString &path, std::function<void()> beforeGrab = {})
    {
        if (beforeGrab)
            beforeGrab();
        // Twice the pixels each way: a window of 1000 by 600 gives an image of 2000 by 1200.
        QImage image(window->size() * 2, QImage::Format_ARGB32_Premultiplied);
        // With a ratio of 2 the painter still works in the window's own coordinates, so text and
        // lines are drawn at double detail and not stretched afterwards.
        image.setDevicePixelRatio(2);
        // A new QImage holds undefined pixels, so it is filled before anything is drawn on it.
        image.fill(window->palette().window().color());
        window->render(&image);
        // Back to 1, so that what is saved is a plain image counted in its real pixels.
        image.setDevicePixelRatio(1);
        QVERIFY2(image.save(path), qPrintable(path));
    }
};

// Lays out one grid row for each button variant, then buttons with their own colour, icon or
// width, then icon buttons. Hovered and pressed looks cannot be set while building: those buttons
// are only given a name here and are sent their events when the picture is taken.
void buttonsPage(const Look &look, const QString &dir)
{
    Page page(1000);
    page.heading(look.t("Buttons", "الأزرار"));
    const QList<VButtonVariant> variants = {VButtonVariant::primary, VButtonVariant::ink,  VButtonVariant::outlined,
                                            VButtonVariant::outlineAccent, VButtonVariant::ghost, VButtonVariant::danger,
                                            VButtonVariant::warn};
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    int r = 0;
    for (VButtonVariant v : variants) {
        // Cuts a fixed 15 characters off the front, so the caption depends on the exact form of
        // the text toText returns.
        grid->addWidget(caption(toText(v).mid(15)), r, 0);
        // Column 0 holds the caption. The three sizes take columns 1 to 3, then come the icon,
        // hovered, pressed, disabled and loading buttons in 4 to 8.
        int c = 1;
        for (VButtonSize s : {VButtonSize::sm, VButtonSize::md, VButtonSize::lg})
            grid->addWidget(new VButton(look.t("Save", "حفظ"), [] {}, {.variant = v, .size = s}), r, c++, Qt::AlignLeading);
        grid->addWidget(new VButton(look.t("Add item", "إضافة صنف"), [] {}, {.variant = v, .dsIcon = VIconData::plus}), r, c++,
                        Qt::AlignLeading);
        auto *hovered = new VButton(look.t("Hover", "تمرير"), [] {}, {.variant = v});
        grid->addWidget(hovered, r, c++, Qt::AlignLeading);
        auto *pressed = new VButton(look.t("Pressed", "مضغوط"), [] {}, {.variant = v});
        grid->addWidget(pressed, r, c++, Qt::AlignLeading);
        // The empty callback is what sets this button apart: the others get a lambda that does
        // nothing, which still counts as a callback.
        grid->addWidget(new VButton(look.t("Disabled", "معطل"), {}, {.variant = v}), r, c++, Qt::AlignLeading);
        grid->addWidget(new VButton(look.t("Loading", "تحميل"), [] {}, {.variant = v, .loading = true}), r, c++, Qt::AlignLeading);
        // The same two names are used in every row, so one search by name finds the buttons of all
        // variants.
        hovered->setObjectName(QStringLiteral("hover"));
        pressed->setObjectName(QStringLiteral("press"));
        ++r;
    }
    // Column 9 is one past the last button and stays empty. It takes the spare width, so the
    // buttons stay together at the leading side; a column added to the rows means moving this
    // index.
    grid->setColumnStretch(9, 1);
    page.column->addLayout(grid);

    page.heading(look.t("Own colour, icons, expanded, long label", "لون خاص، أيقونات، عرض كامل، نص طويل"));
    auto *row = page.row();
    row->addWidget(new VButton(look.t("Logout", "تسجيل الخروج"), [] {},
                               {.variant = VButtonVariant::outlined, .icon = MaterialIcon::logout, .color = QColor(0xB4, 0x50, 0x3B)}));
    row->addWidget(new VButton(look.t("Delete", "حذف"), [] {}, {.icon = MaterialIcon::delete_, .color = QColor(0xB4, 0x50, 0x3B)}));
    row->addWidget(new VButton(look.t("Print", "طباعة"), [] {}, {.variant = VButtonVariant::ink, .dsIcon = VIconData::printer}));
    // Both kinds of icon are given at once, so the picture shows what the button does with the
    // two.
    row->addWidget(new VButton(look.t("Export", "تصدير"), [] {},
                               {.variant = VButtonVariant::outlineAccent, .icon = MaterialIcon::share, .dsIcon = VIconData::download}));
    auto *longLabel = new VButton(look.t("A label far too long for its button", "نص طويل جدا لا يتسع له الزر أبدا"), [] {},
                                  {.variant = VButtonVariant::outlined});
    // A fixed 150 px is too little for the label, which makes the button show how it handles text
    // that does not fit.
    longLabel->setFixedWidth(150);
    row->addWidget(longLabel);
    row->addStretch();
    // Added straight to the column and not to a row, so it has the full page width to expand into.
    page.column->addWidget(new VButton(look.t("Expanded", "بعرض كامل"), [] {}, {.expanded = true, .dsIcon = VIconData::check}));

    page.heading(look.t("Icon buttons", "أزرار الأيقونات"));
    auto *icons = page.row();
    for (VButtonVariant v : variants)
        icons->addWidget(new VIconButton(VIconData::edit, [] {}, {.variant = v, .tooltip = toText(v)}));
    icons->addWidget(new VIconButton(VIconData::trash, [] {}, {.variant = VButtonVariant::danger, .color = QColor(Qt::blue)}));
    auto *iconHover = new VIconButton(VIconData::filter, [] {}, {.variant = VButtonVariant::ghost});
    iconHover->setObjectName(QStringLiteral("hover"));
    icons->addWidget(iconHover);
    icons->addStretch();

    page.settle();
    // findChildren searches the whole page, so this reaches the filter icon button named "hover"
    // as well as those in the grid.
    page.save(dir + QStringLiteral("/buttons.png"), [&] {
        for (auto *w : page.window->findChildren<QWidget *>(QStringLiteral("hover")))
            hover(w);
        for (auto *w : page.window->findChildren<QWidget *>(QStringLiteral("press")))
            press(w);
    });
}

// Shows text fields in their different states and two search bars, and saves two pictures of the
// same page. Between the two only the keyboard focus moves, from a text field to the second search
// bar.
void fieldsPage(const Look &look, const QString &dir)
{
    Page page(760);
    page.heading(look.t("Text fields", "حقول النص"));
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(14);
    auto *email = new VTextField({.label = look.t("EMAIL", "البريد الإلكتروني"), .hint = QStringLiteral("name@shop.com"),
                                  .prefixIcon = MaterialIcon::email, .keyboardType = VKeyboardType::email, .required = true});
    auto *password = new VTextField({.label = look.t("PASSWORD", "كلمة المرور"), .hint = look.t("Password", "كلمة المرور"),
                                     .prefixIcon = MaterialIcon::lock, .suffixIcon = new VIconButton(VIconData::eye, [] {}),
                                     .obscureText = true});
    password->setText(QStringLiteral("secret"));
    auto *domain = new VTextField({.label = look.t("STORE", "المتجر"), .hint = QStringLiteral("your-store"),
                                   .addon = new VTextFieldAddon(QStringLiteral(".velmora.example"))});
    auto *price = new VTextField({.label = look.t("PRICE", "السعر"), .hint = QStringLiteral("0.00"),
                                  .keyboardType = VKeyboardType::decimal});
    price->setText(QStringLiteral("-1,250.75"));
    auto *invalid = new VTextField({.label = look.t("NAME", "الاسم"), .hint = look.t("Product name", "اسم المنتج"),
                                    .validator = [look](const QString &t) -> std::optional<QString> {
                                        // Text made of spaces alone counts as empty: "  " is
                                        // refused, " a " passes.
                                        if (t.trimmed().isEmpty())
                                            return look.t("The name is required", "الاسم مطلوب");
                                        return std::nullopt;
                                    },
                                    .required = true});
    // No one types in this page, so the check is run by hand. The field is still empty and the
    // validator returns its message.
    invalid->validate();
    auto *disabled = new VTextField({.label = look.t("CODE", "الرمز"), .enabled = false});
    disabled->setText(QStringLiteral("SKU-0042"));
    auto *notes = new VTextField({.label = look.t("NOTES", "ملاحظات"), .hint = look.t("Anything to add", "أي شيء تضيفه"), .maxLines = 3});
    auto *focused = new VTextField({.label = look.t("FOCUSED", "مركّز"), .hint = look.t("Type here", "اكتب هنا")});
    focused->setText(look.t("Typing", "أكتب"));
    grid->addWidget(email, 0, 0, Qt::AlignTop);
    grid->addWidget(password, 0, 1, Qt::AlignTop);
    grid->addWidget(domain, 1, 0, Qt::AlignTop);
    grid->addWidget(price, 1, 1, Qt::AlignTop);
    grid->addWidget(invalid, 2, 0, Qt::AlignTop);
    grid->addWidget(disabled, 2, 1, Qt::AlignTop);
    grid->addWidget(notes, 3, 0, Qt::AlignTop);
    grid->addWidget(focused, 3, 1, Qt::AlignTop);
    page.column->addLayout(grid);

    page.heading(look.t("Search bars", "أشرطة البحث"));
    auto *bars = page.row();
    bars->addWidget(new VSearchBar([](const QString &) {}));
    // The controller carries the bar's starting text and is a child of the window, so it lives as
    // long as the bar that uses it.
    auto *controller = new VTextController(look.t("cash", "نقد"), page.window.get());
    bars->addWidget(new VSearchBar([](const QString &) {}, {.hint = look.t("Search products", "ابحث عن منتج"), .controller = controller}));

    // A short wait is enough here, because the focus change below is followed by a longer one.
    page.settle(50);
    // Only a widget in the active window gets the keyboard focus. The window is therefore made
    // active, for the platform and for QApplication, before setFocus(); otherwise the field could
    // be drawn unfocused.
    page.window->activateWindow();
    QApplication::setActiveWindow(page.window.get());
    focused->editor()->setFocus(Qt::OtherFocusReason);
    // Lets the focus events arrive and the look of the field settle before the picture.
    QTest::qWait(250);
    page.save(dir + QStringLiteral("/fields.png"));

    // The same bars, the second focused.
    bars->itemAt(1)->widget()->setFocus(Qt::OtherFocusReason);
    // The text field loses the focus as the bar gains it, so both need time to redraw.
    QTest::qWait(250);
    page.save(dir + QStringLiteral("/fields_search_focused.png"));
}

// Gathers the controls that only display something: cards, chips, icon tiles, badges, pills,
// figures and logo marks. Each group is a heading and a row, and most rows end in a stretch that
// keeps their items together at the leading side.
void displayPage(const Look &look, const QString &dir)
{
    Page page(1000);
    page.heading(look.t("Cards", "البطاقات"));
    auto *cards = page.row();
    // The colour is written into the style, so it has to be chosen from the look here: a light
    // text on the dark theme, a dark one on the light theme.
    auto body = [&](const QString &text) {
        auto *t = new VText(text, TextStyle{QStringLiteral("Tajawal"), 14, 400, 0, 1.6, look.dark ? QColor(0xF3, 0xEF, 0xE9) : QColor(0x1A, 0x16, 0x13)});
        t->setMaxLines(0);
        return t;
    };
    // All four cards have a stretch of 1 and share the row evenly. On a page 1000 wide, margins of
    // 48 and three gaps of 12 leave 916, about 229 for each unless one needs more.
    cards->addWidget(new VCard(body(look.t("Sales today: the body of a card with a header.", "مبيعات اليوم: محتوى بطاقة لها رأس.")),
                               {.title = look.t("SUMMARY", "الملخص"),
                                .leading = new VIconTile(VIconData::chart, {.size = 32, .tone = VIconTileTone::accentSoft}),
                                .trailing = new VStatusBadge(look.t("Live", "مباشر"), {.variant = VBadgeVariant::ok})}),
                     1);
    cards->addWidget(new VCard(body(look.t("A card without a header.", "بطاقة بلا رأس.")), {}), 1);
    cards->addWidget(new VCard(body(look.t("A dashed card.", "بطاقة متقطعة.")), {.dashed = true}), 1);
    cards->addWidget(new VCard(body(look.t("Tap me (teal border).", "اضغطني (حد أخضر).")),
                               {.onTap = [] {}, .borderColor = QColor(0x0E, 0x8C, 0x7C)}),
                     1);

    page.heading(look.t("Chips", "الرقائق"));
    auto *chips = page.row();
    chips->addWidget(new VChip(look.t("All", "الكل"), {.selected = true, .count = 24}));
    // A count of 0 is given on purpose beside the "Drafts" chip, which has no count at all, so the
    // two can be compared.
    chips->addWidget(new VChip(look.t("Paid", "مدفوعة"), {.count = 0}));
    chips->addWidget(new VChip(look.t("Pending", "معلقة"), {.icon = MaterialIcon::label, .count = 7}));
    chips->addWidget(new VChip(look.t("Drafts", "مسودات")));
    chips->addWidget(new VChip(look.t("Selected icon", "مختارة بأيقونة"), {.selected = true, .icon = MaterialIcon::check}));
    chips->addStretch();

    page.heading(look.t("Icon tiles", "مربعات الأيقونات"));
    auto *tiles = page.row();
    const QList<VIconTileTone> tones = {VIconTileTone::paper,   VIconTileTone::accentSoft, VIconTileTone::accentSolid,
                                        VIconTileTone::inkSolid, VIconTileTone::warnSoft,  VIconTileTone::dangerSoft,
                                        VIconTileTone::infoSoft, VIconTileTone::dashed};
    const QList<VIconData> tileIcons = {VIconData::cash, VIconData::cart, VIconData::product, VIconData::invoice,
                                        VIconData::warn, VIconData::trash, VIconData::report, VIconData::plus};
    // Tones and icons are paired by position and the loop runs over the tones alone. Both lists
    // have eight entries; a tone added without an icon would read past the end of the other list.
    for (int i = 0; i < tones.size(); ++i)
        tiles->addWidget(new VIconTile(tileIcons[i], {.size = 44, .tone = tones[i]}), 0, Qt::AlignVCenter);
    for (qreal s : {32.0, 38.0, 40.0, 52.0})
        tiles->addWidget(new VIconTile(VIconData::settings, {.size = s, .tone = VIconTileTone::accentSoft}), 0, Qt::AlignVCenter);
    tiles->addWidget(new VIconTile(MaterialIcon::store, {.size = 40, .tone = VIconTileTone::infoSoft}), 0, Qt::AlignVCenter);
    tiles->addStretch();

    page.heading(look.t("Status badges and pills", "شارات وحبوب الحالة"));
    auto *badges = page.row();
    const QList<VBadgeVariant> badgeVariants = {VBadgeVariant::def,     VBadgeVariant::ok,          VBadgeVariant::warn,
                                                VBadgeVariant::danger,  VBadgeVariant::info,        VBadgeVariant::okSolid,
                                                VBadgeVariant::dangerSolid, VBadgeVariant::outline};
    // The dot is set for the ok variant alone; the cut of 14 characters again relies on the form
    // of toText's result.
    for (VBadgeVariant v : badgeVariants)
        badges->addWidget(new VStatusBadge(toText(v).mid(14), {.dot = v == VBadgeVariant::ok, .variant = v}));
    // The only badge here described by a status and not by a variant.
    badges->addWidget(new VStatusBadge(look.t("Processing", "قيد المعالجة"), {.status = VBadgeStatus::processing, .dot = true}));
    badges->addStretch();
    auto *pills = page.row();
    const QList<std::pair<VStatusTone, QString>> pillTones = {{VStatusTone::ok, look.t("Synced", "متزامن")},
                                                              {VStatusTone::warn, look.t("3 pending", "٣ معلقة")},
                                                              {VStatusTone::danger, look.t("Offline", "غير متصل")},
                                                              {VStatusTone::info, look.t("Syncing", "جارٍ التزامن")},
                                                              {VStatusTone::neutral, look.t("Idle", "خامل")}};
    for (const auto &[tone, label] : pillTones)
        pills->addWidget(new VStatusPill(label, tone));
    pills->addStretch();

    page.heading(look.t("Figures", "الأرقام"));
    auto *figures = page.row();
    // Aligned at the bottom, so that figures of different sizes stand along one lower edge.
    for (VMonoSize s : {VMonoSize::sm, VMonoSize::md, VMonoSize::lg, VMonoSize::stat, VMonoSize::hero})
        figures->addWidget(new VMonoText(QStringLiteral("-1,234.50"), {.size = s}), 0, Qt::AlignBottom);
    figures->addWidget(new VAmountText(1234.56), 0, Qt::AlignBottom);
    figures->addWidget(new VAmountText(-98765.4, VTextStyleOverride{.color = QColor(0xB4, 0x50, 0x3B)}), 0, Qt::AlignBottom);
    figures->addStretch();
    auto *mixed = page.row();
    mixed->addWidget(new VText(look.t("Total:", "الإجمالي:"),
                               TextStyle{QStringLiteral("Tajawal"), 14, 600, 0, 1.4, look.dark ? QColor(0xF3, 0xEF, 0xE9) : QColor(0x1A, 0x16, 0x13)}));
    // A negative amount with a currency code, next to a word. In the Arabic look the row runs
    // right to left, and the picture shows on which side the minus sign ends up.
    mixed->addWidget(new VMonoText(QStringLiteral("-5.00 SAR"), {.size = VMonoSize::md, .color = QColor(0xB4, 0x50, 0x3B)}));
    mixed->addStretch();

    page.heading(look.t("Logo marks and divider", "الشعار والفاصل"));
    auto *logos = page.row();
    for (VLogoTone tone : {VLogoTone::ink, VLogoTone::accent, VLogoTone::paper, VLogoTone::white})
        logos->addWidget(new VLogoDot(40, tone));
    logos->addWidget(new VLogoDot(64, VLogoTone::accent));
    logos->addStretch();
    page.column->addWidget(new VDashedDivider);

    page.settle();
    page.save(dir + QStringLiteral("/display.png"));
}

// Shows empty states and loading placeholders side by side. The first empty state fills the height
// of its row, while the compact ones are held at the top at their own height.
void feedbackPage(const Look &look, const QString &dir)
{
    Page page(1000);
    page.heading(look.t("Empty states", "الحالات الفارغة"));
    auto *empties = page.row();
    auto *empty = new VEmptyState(look.t("No orders yet", "لا توجد طلبات بعد"),
                                  {.dsIcon = VIconData::invoice, .subtitle = look.t("Sales you make show up here.", "تظهر هنا المبيعات التي تجريها."),
                                   .actionLabel = look.t("New sale", "بيع جديد"), .onAction = [] {}});
    empty->setMinimumHeight(360);
    empties->addWidget(empty, 1);
    auto *compact = new VEmptyState(look.t("Nothing matches", "لا توجد نتائج"),
                                    {.dsIcon = VIconData::search, .tone = VEmptyTone::accent, .compact = true});
    compact->setMinimumHeight(260);
    empties->addWidget(compact, 1, Qt::AlignTop);
    auto *danger = new VEmptyState(look.t("Could not load", "تعذر التحميل"),
                                   {.icon = MaterialIcon::cloudOff, .subtitle = look.t("Check the connection.", "تحقق من الاتصال."),
                                    .tone = VEmptyTone::danger, .compact = true});
    danger->setMinimumHeight(260);
    empties->addWidget(danger, 1, Qt::AlignTop);

    page.heading(look.t("Loading placeholders", "عناصر التحميل"));
    auto *shimmers = page.row();
    shimmers->addWidget(new VLoadingShimmer({.type = VShimmerType::list, .count = 4, .itemHeight = 60}), 1, Qt::AlignTop);
    shimmers->addWidget(new VLoadingShimmer({.type = VShimmerType::grid, .count = 4}), 1, Qt::AlignTop);
    shimmers->addWidget(new VLoadingShimmer({.type = VShimmerType::card, .itemHeight = 120}), 1, Qt::AlignTop);

    // The placeholders get 700 ms on screen before the picture, not the default 100.
    page.settle(700);
    page.save(dir + QStringLiteral("/feedback.png"));
}

// Builds the plain screen that the overlays are opened over. The window comes back hidden and
// owned by the caller, who shows it; destroying it takes the contents along.
std::unique_ptr<QWidget> screen(const Look &look)
{
    auto window = std::make_unique<QWidget>();
    window->setAutoFillBackground(true);
    window->resize(900, 620);
    auto *column = new QVBoxLayout(window.get());
    column->setSizeConstraint(QLayout::SetNoConstraint);
    column->setContentsMargins(24, 24, 24, 24);
    column->addWidget(new VSearchBar([](const QString &) {}));
    auto *text = new VText(look.t("The screen under the overlays. Its controls take no input while a dialog is open.",
                                  "الشاشة تحت الطبقات. لا تستقبل عناصرها أي إدخال ما دام الحوار مفتوحاً."),
                           TextStyle{QStringLiteral("Tajawal"), 14, 400, 0, 1.6, look.dark ? QColor(0xF3, 0xEF, 0xE9) : QColor(0x1A, 0x16, 0x13)});
    text->setMaxLines(0);
    column->addWidget(new VCard(text, {.title = look.t("SCREEN", "الشاشة")}));
    column->addWidget(new VLoadingShimmer({.type = VShimmerType::list, .count = 5}));
    column->addStretch();
    return window;
}

// Draws a window to a file at double size, as Page::save does, for windows that are not a Page. A
// failure to save returns from here only and is noticed later by the test function.
void grabWindow(QWidget *window, const QString &path)
{
    QImage image(window->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(window->palette().window().color());
    // This draws the window and the child widgets inside it. An overlay opened as a window of its
    // own would be missing from the picture.
    window->render(&image);
    image.setDevicePixelRatio(1);
    QVERIFY2(image.save(path), qPrintable(path));
}

// Takes one picture for each kind of overlay. Every block has its own window, destroyed at the
// closing brace, so an overlay from one picture cannot show up in the next.
void overlaysPage(const Look &look, const QString &dir)
{
    {
        auto window = screen(look);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // One minute, far longer than the 300 ms wait below, so all six toasts are still up when
        // the picture is taken.
        const int life = 60000;
        // No position is given, so this toast shows the default one; the other five each name a
        // different place.
        VToast::show(window.get(), look.t("Warehouse saved", "تم حفظ المستودع"),
                     {.durationMs = life, .icon = MaterialIcon::check, .kind = VToastKind::ok});
        VToast::show(window.get(), look.t("Press again to exit", "اضغط مرة أخرى للخروج"),
                     {.durationMs = life, .position = VToastPosition::topCenter});
        VToast::show(window.get(), look.t("Added to cart", "أضيف إلى السلة"),
                     {.durationMs = life, .icon = MaterialIcon::add, .kind = VToastKind::info, .position = VToastPosition::topLeft});
        VToast::show(window.get(), look.t("Low stock", "مخزون منخفض"),
                     {.durationMs = life, .icon = MaterialIcon::warning, .kind = VToastKind::warn, .position = VToastPosition::topRight});
        // A long message without an icon, to show how a toast deals with more text than the others
        // have.
        VToast::show(window.get(), look.t("The server refused the operation because the period is closed", "رفض الخادم العملية لأن الفترة مغلقة"),
                     {.durationMs = life, .kind = VToastKind::danger, .position = VToastPosition::centerLeft});
        VToast::show(window.get(), look.t("Synced", "تمت المزامنة"),
                     {.durationMs = life, .kind = VToastKind::neutral, .position = VToastPosition::centerRight});
        QTest::qWait(300);
        grabWindow(window.get(), dir + QStringLiteral("/toasts.png"));
    }
    {
        auto window = screen(look);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The dialog is left open and unanswered: it only has to be on screen for the picture.
        VConfirmDialog::open(window.get(), look.t("Are you sure you want to delete this unit?", "هل أنت متأكد من حذف هذه الوحدة؟"),
                             look.t("Delete", "حذف"), {.destructive = true, .dsIcon = VIconData::trash});
        QTest::qWait(200);
        grabWindow(window.get(), dir + QStringLiteral("/confirm_destructive.png"));
    }
    {
        auto window = screen(look);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        VConfirmDialog::open(window.get(), look.t("Approve the voucher? Balances move at once.", "اعتماد السند؟ تتحرك الأرصدة فوراً."),
                             look.t("Approve", "اعتماد"), {.icon = MaterialIcon::checkCircle});
        QTest::qWait(200);
        grabWindow(window.get(), dir + QStringLiteral("/confirm_plain.png"));
    }
    {
        auto window = screen(look);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The sheet's content is built and filled without a parent, then handed to
        // VBottomSheet::open.
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(24, 8, 24, 24);
        column->setSpacing(14);
        column->addWidget(new VText(look.t("Save filter", "حفظ الفلتر"),
                                    TextStyle{QStringLiteral("Tajawal"), 18, 700, 0, 1.35,
                                              look.dark ? QColor(0xF3, 0xEF, 0xE9) : QColor(0x1A, 0x16, 0x13)}));
        column->addWidget(new VTextField({.label = look.t("FILTER NAME", "اسم الفلتر"),
                                          .hint = look.t("e.g. Paid this month", "مثال: مدفوعة هذا الشهر"),
                                          .prefixIcon = MaterialIcon::edit}));
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(10);
        // Stretches of 1 and 2 give Save about twice the width of Cancel: with 300 to share, 100
        // and 200.
        buttons->addWidget(new VButton(look.t("Cancel", "إلغاء"), [] {}, {.variant = VButtonVariant::outlined, .expanded = true}), 1);
        buttons->addWidget(new VButton(look.t("Save", "حفظ"), [] {}, {.expanded = true, .icon = MaterialIcon::bookmarkAdd}), 2);
        column->addLayout(buttons);
        VBottomSheet::open(window.get(), content, {.dragHandle = true});
        QTest::qWait(300);
        grabWindow(window.get(), dir + QStringLiteral("/bottom_sheet.png"));
    }
}

} // namespace

// Runs the whole gallery once for each look. The test checks that the pictures were made, not what
// they show, which is left to the person looking at them.
class KitGalleryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows come from the shared helper and must fill the `dark` and `arabic` columns fetched
    // below.
    void rendersTheKit_data() { test::lookRows(); }

    void rendersTheKit()
    {
        QFETCH(bool, dark);
        QFETCH(bool, arabic);
        const Look look{dark, arabic};
        // The environment is made before the provider scope and so is destroyed after it. The look
        // is applied before the first page is built, so the controls are created under the right
        // theme and language.
        test::TestEnvironment env;
        ProviderScope scope;
        test::applyLook(scope, look);

        // Each look writes to a folder of its own name, since the file names are the same for all
        // of them.
        const QString dir = galleryDir() + QLatin1Char('/') + look.name();
        QDir().mkpath(dir);
        buttonsPage(look, dir);
        fieldsPage(look, dir);
        displayPage(look, dir);
        feedbackPage(look, dir);
        overlaysPage(look, dir);
        // A failed check inside a page helper ends that helper alone, so the test stops here
        // itself. Without this, pictures left from an earlier run could satisfy the file checks
        // below.
        if (QTest::currentTestFailed())
            return;
        for (const char *file : {"buttons.png", "fields.png", "display.png", "feedback.png", "toasts.png", "confirm_destructive.png",
                                 "bottom_sheet.png"})
            QVERIFY(QFileInfo::exists(dir + QLatin1Char('/') + QLatin1String(file)));
        // Widgets that were given to deleteLater() are deleted now, while the environment and the
        // scope they may use are still alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qInfo("kit gallery: %s", qPrintable(dir));
    }

    void cleanupTestCase()
    {
        // Puts the locale back to English, whichever look the last row applied.
        ThemeApplier::applyLocale(Locale(QStringLiteral("en")));
    }
};

VELMORA_TEST_MAIN(KitGalleryTest)
#include "tst_kit_gallery.moc"
