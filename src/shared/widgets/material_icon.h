/*
 * Defines an icon as a value that holds a single code point, together with a table of named icons
 * and a widget that shows one. A name leads to its code point, glyph() turns that into text, and
 * paint() draws the text in the font that font() supplies. Both toIcon() and MaterialIconView end
 * in paint(), so there is one drawing path to keep right. An icon carries neither size nor colour:
 * callers pass them for each drawing, and the view stores its own.
 */
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QRectF>
#include <QString>
#include <QWidget>

// A forward declaration is enough here, since the header only takes a QPainter by reference.
class QPainter;

namespace velmora {

// A toolkit icon: one glyph of the embedded Material Icons font, named by its code point (the
// value that saved presets store). It is drawn in whatever colour its place gives it, in a square
// box whose side is the glyph's size. Only the filled forms are embedded, so an outlined icon is
// drawn with its filled form. This is the one way the program draws a toolkit icon: painted
// (paint), as a widget (MaterialIconView) or as a QIcon for Qt's own buttons and menus (toIcon).
class MaterialIcon {
public:
    // Explicit, so a plain number never turns into an icon unnoticed. The value is not checked
    // against the font. There is no default constructor either, so a struct with an icon member,
    // such as MasterListFrame::Description, has to be given one.
    constexpr explicit MaterialIcon(char32_t codePoint) : _codePoint(codePoint) {}

    // Passing this value back to the constructor gives an icon that compares equal, which is what
    // makes it fit for storing.
    constexpr char32_t codePoint() const { return _codePoint; }
    // Gives a string of one QChar for the icons named below, as their code points all lie under
    // 0x10000; a higher one would take a surrogate pair.
    QString glyph() const;

    // The font family of the glyphs, once the embedded fonts are registered.
    static QString family();
    // The glyphs' font at a size in logical pixels (registers the embedded fonts first).
    static QFont font(qreal pixelSize);
    // Draws the icon centred in box, as large as the box is high.
    static void paint(QPainter &painter, const QRectF &box, MaterialIcon icon, const QColor &color);
    // The icon as a square picture of `pixelSize`, for Qt's own buttons, fields and menus.
    QIcon toIcon(const QColor &color, int pixelSize = 20) const;

    // Compares the code points alone, and C++20 derives != from it. Two icons that look alike but
    // have different code points are unequal.
    constexpr bool operator==(const MaterialIcon &) const = default;

    // The icons the screens use, by their names in the font.
    static const MaterialIcon abc, accountBalance, add, adminPanelSettings, archive, arrowBack, arrowDownward,
        arrowDropDown, arrowForward, arrowUpward, attachMoney, autorenew, balance, barChart, block, bookmarkAdd,
        bookmarkBorder, brightnessAuto, bugReport, calendarToday, cancel, check, checkCircle, checkCircleOutline,
        chevronRight, cleaningServices, clear, close, cloudDone, cloudDownload, cloudOff, cloudUpload, compareArrows,
        creditCard, currencyExchange, darkMode, dashboard, dateRange, delete_, deleteOutline, description, devices,
        dns, domain, done, doNotDisturbAlt, download, edit, editNote, email, error, errorOutline, expandLess,
        expandMore, filterList, gridView, history, hourglassEmpty, image, info, inventory, inventory2, label, language,
        layers, leaderboard, lightMode, link, list, lock, logout, mail, money, moreVert, noPhotography, numbers,
        payments, people, person, phone, phoneAndroid, pointOfSale, print, public_, pushPin, radioButtonUnchecked,
        receipt, receiptLong, refresh, remove, save, savings, schedule, search, sell, settings, share, shield,
        shoppingCart, shoppingCartCheckout, showChart, store, storefront, straighten, sync, translate, trendingDown,
        trendingUp, tune, upload, visibility, visibilityOff, wallet, warehouse, warning, wifiOff;

private:
    // The only state of an icon, so copying one costs no more than copying a number and icons are
    // passed by value.
    char32_t _codePoint;
};

// The class is still incomplete inside its own body, so its constants can only be declared there
// and get their values here. Inline lets each source file that includes the header share one
// definition. A new icon needs both its name in the class and a line here.
inline constexpr MaterialIcon MaterialIcon::abc{0xeb94};
inline constexpr MaterialIcon MaterialIcon::accountBalance{0xe84f};
inline constexpr MaterialIcon MaterialIcon::add{0xe145};
inline constexpr MaterialIcon MaterialIcon::adminPanelSettings{0xef3d};
inline constexpr MaterialIcon MaterialIcon::archive{0xe149};
inline constexpr MaterialIcon MaterialIcon::arrowBack{0xe5c4};
inline constexpr MaterialIcon MaterialIcon::arrowDownward{0xe5db};
inline constexpr MaterialIcon MaterialIcon::arrowDropDown{0xe5c5};
inline constexpr MaterialIcon MaterialIcon::arrowForward{0xe5c8};
inline constexpr MaterialIcon MaterialIcon::arrowUpward{0xe5d8};
inline constexpr MaterialIcon MaterialIcon::attachMoney{0xe227};
inline constexpr MaterialIcon MaterialIcon::autorenew{0xe863};
inline constexpr MaterialIcon MaterialIcon::balance{0xeaf6};
inline constexpr MaterialIcon MaterialIcon::barChart{0xe26b};
inline constexpr MaterialIcon MaterialIcon::block{0xe14b};
inline constexpr MaterialIcon MaterialIcon::bookmarkAdd{0xe598};
inline constexpr MaterialIcon MaterialIcon::bookmarkBorder{0xe867};
inline constexpr MaterialIcon MaterialIcon::brightnessAuto{0xe1ab};
inline constexpr MaterialIcon MaterialIcon::bugReport{0xe868};
inline constexpr MaterialIcon MaterialIcon::calendarToday{0xe935};
inline constexpr MaterialIcon MaterialIcon::cancel{0xe5c9};
// Not interchangeable with done, which has its own code point (0xe876 against 0xe5ca here), so a
// stored value of one never matches the other.
inline constexpr MaterialIcon MaterialIcon::check{0xe5ca};
inline constexpr MaterialIcon MaterialIcon::checkCircle{0xe86c};
inline constexpr MaterialIcon MaterialIcon::checkCircleOutline{0xe92d};
inline constexpr MaterialIcon MaterialIcon::chevronRight{0xe5cc};
inline constexpr MaterialIcon MaterialIcon::cleaningServices{0xf0ff};
// Separate from close below: 0xe14c and 0xe5cd are unequal to operator==, so code that compares
// icons has to use the same name throughout.
inline constexpr MaterialIcon MaterialIcon::clear{0xe14c};
inline constexpr MaterialIcon MaterialIcon::close{0xe5cd};
inline constexpr MaterialIcon MaterialIcon::cloudDone{0xe2bf};
inline constexpr MaterialIcon MaterialIcon::cloudDownload{0xe2c0};
inline constexpr MaterialIcon MaterialIcon::cloudOff{0xe2c1};
inline constexpr MaterialIcon MaterialIcon::cloudUpload{0xe2c3};
inline constexpr MaterialIcon MaterialIcon::compareArrows{0xe915};
inline constexpr MaterialIcon MaterialIcon::creditCard{0xe870};
inline constexpr MaterialIcon MaterialIcon::currencyExchange{0xeb70};
inline constexpr MaterialIcon MaterialIcon::darkMode{0xe51c};
inline constexpr MaterialIcon MaterialIcon::dashboard{0xe871};
inline constexpr MaterialIcon MaterialIcon::dateRange{0xe916};
// The trailing underscore is needed because delete is a C++ keyword.
inline constexpr MaterialIcon MaterialIcon::delete_{0xe872};
inline constexpr MaterialIcon MaterialIcon::deleteOutline{0xe92e};
inline constexpr MaterialIcon MaterialIcon::description{0xe873};
inline constexpr MaterialIcon MaterialIcon::devices{0xe1b1};
inline constexpr MaterialIcon MaterialIcon::dns{0xe875};
inline constexpr MaterialIcon MaterialIcon::domain{0xe7ee};
inline constexpr MaterialIcon MaterialIcon::done{0xe876};
inline constexpr MaterialIcon MaterialIcon::doNotDisturbAlt{0xe611};
inline constexpr MaterialIcon MaterialIcon::download{0xf090};
inline constexpr MaterialIcon MaterialIcon::edit{0xe3c9};
inline constexpr MaterialIcon MaterialIcon::editNote{0xe745};
inline constexpr MaterialIcon MaterialIcon::email{0xe0be};
// The lowest value in the table and the first code point of Unicode's Private Use Area, where all
// these icons lie. Such code points have no standard meaning, so another font would show something
// unrelated or nothing.
inline constexpr MaterialIcon MaterialIcon::error{0xe000};
inline constexpr MaterialIcon MaterialIcon::errorOutline{0xe001};
inline constexpr MaterialIcon MaterialIcon::expandLess{0xe5ce};
inline constexpr MaterialIcon MaterialIcon::expandMore{0xe5cf};
inline constexpr MaterialIcon MaterialIcon::filterList{0xe152};
inline constexpr MaterialIcon MaterialIcon::gridView{0xe9b0};
inline constexpr MaterialIcon MaterialIcon::history{0xe889};
inline constexpr MaterialIcon MaterialIcon::hourglassEmpty{0xe88b};
inline constexpr MaterialIcon MaterialIcon::image{0xe3f4};
inline constexpr MaterialIcon MaterialIcon::info{0xe88e};
inline constexpr MaterialIcon MaterialIcon::inventory{0xe179};
// A different icon from inventory, with its own code point; the digit is part of the name and does
// not mark a replacement.
inline constexpr MaterialIcon MaterialIcon::inventory2{0xe1a1};
inline constexpr MaterialIcon MaterialIcon::label{0xe892};
inline constexpr MaterialIcon MaterialIcon::language{0xe894};
inline constexpr MaterialIcon MaterialIcon::layers{0xe53b};
// The highest value in the table, still a single UTF-16 unit.
inline constexpr MaterialIcon MaterialIcon::leaderboard{0xf20c};
inline constexpr MaterialIcon MaterialIcon::lightMode{0xe518};
inline constexpr MaterialIcon MaterialIcon::link{0xe157};
inline constexpr MaterialIcon MaterialIcon::list{0xe896};
inline constexpr MaterialIcon MaterialIcon::lock{0xe897};
inline constexpr MaterialIcon MaterialIcon::logout{0xe9ba};
// Distinct from email (0xe0be), so the two names cannot be swapped where values are stored.
inline constexpr MaterialIcon MaterialIcon::mail{0xe158};
inline constexpr MaterialIcon MaterialIcon::money{0xe57d};
inline constexpr MaterialIcon MaterialIcon::moreVert{0xe5d4};
inline constexpr MaterialIcon MaterialIcon::noPhotography{0xf1a8};
inline constexpr MaterialIcon MaterialIcon::numbers{0xeac7};
inline constexpr MaterialIcon MaterialIcon::payments{0xef63};
inline constexpr MaterialIcon MaterialIcon::people{0xe7fb};
inline constexpr MaterialIcon MaterialIcon::person{0xe7fd};
inline constexpr MaterialIcon MaterialIcon::phone{0xe0cd};
inline constexpr MaterialIcon MaterialIcon::phoneAndroid{0xe324};
inline constexpr MaterialIcon MaterialIcon::pointOfSale{0xf17e};
inline constexpr MaterialIcon MaterialIcon::print{0xe8ad};
// Takes an underscore for the same reason as delete_: public is a keyword.
inline constexpr MaterialIcon MaterialIcon::public_{0xe80b};
inline constexpr MaterialIcon MaterialIcon::pushPin{0xf10d};
inline constexpr MaterialIcon MaterialIcon::radioButtonUnchecked{0xe836};
inline constexpr MaterialIcon MaterialIcon::receipt{0xe8b0};
inline constexpr MaterialIcon MaterialIcon::receiptLong{0xef6e};
inline constexpr MaterialIcon MaterialIcon::refresh{0xe5d5};
inline constexpr MaterialIcon MaterialIcon::remove{0xe15b};
inline constexpr MaterialIcon MaterialIcon::save{0xe161};
inline constexpr MaterialIcon MaterialIcon::savings{0xe2eb};
inline constexpr MaterialIcon MaterialIcon::schedule{0xe8b5};
inline constexpr MaterialIcon MaterialIcon::search{0xe8b6};
inline constexpr MaterialIcon MaterialIcon::sell{0xf05b};
inline constexpr MaterialIcon MaterialIcon::settings{0xe8b8};
inline constexpr MaterialIcon MaterialIcon::share{0xe80d};
inline constexpr MaterialIcon MaterialIcon::shield{0xe9e0};
inline constexpr MaterialIcon MaterialIcon::shoppingCart{0xe8cc};
inline constexpr MaterialIcon MaterialIcon::shoppingCartCheckout{0xeb88};
inline constexpr MaterialIcon MaterialIcon::showChart{0xe6e1};
inline constexpr MaterialIcon MaterialIcon::store{0xe8d1};
inline constexpr MaterialIcon MaterialIcon::storefront{0xea12};
inline constexpr MaterialIcon MaterialIcon::straighten{0xe41c};
inline constexpr MaterialIcon MaterialIcon::sync{0xe627};
inline constexpr MaterialIcon MaterialIcon::translate{0xe8e2};
inline constexpr MaterialIcon MaterialIcon::trendingDown{0xe8e3};
inline constexpr MaterialIcon MaterialIcon::trendingUp{0xe8e5};
inline constexpr MaterialIcon MaterialIcon::tune{0xe429};
inline constexpr MaterialIcon MaterialIcon::upload{0xf09b};
inline constexpr MaterialIcon MaterialIcon::visibility{0xe8f4};
inline constexpr MaterialIcon MaterialIcon::visibilityOff{0xe8f5};
inline constexpr MaterialIcon MaterialIcon::wallet{0xe850};
inline constexpr MaterialIcon MaterialIcon::warehouse{0xebb8};
inline constexpr MaterialIcon MaterialIcon::warning{0xe002};
// The order of these lines affects nothing at run time, since each value is a compile-time
// constant and no icon depends on another.
inline constexpr MaterialIcon MaterialIcon::wifiOff{0xe648};

// One toolkit icon in a square box of its size. Without a colour of its own it is drawn in the
// widget's text colour.
class MaterialIconView : public QWidget {
    Q_OBJECT
public:
    // The size is in logical pixels and fixes the widget's size for good, as there is no setter
    // for it. Leaving the colour out passes an invalid QColor, which selects the palette's text
    // colour.
    MaterialIconView(MaterialIcon icon, qreal size, QColor color = {}, QWidget *parent = nullptr);
    MaterialIcon icon() const { return _icon; }
    // Returns the colour as it was given, so it is invalid while the view follows the palette; it
    // is not the colour seen on screen in that case.
    QColor color() const { return _color; }
    // Each repaints only when the value changes.
    void setIcon(MaterialIcon icon);
    // Passing a default QColor drops the view's own colour and returns it to the palette's.
    void setColor(const QColor &color);
    // The side is the icon size rounded up to a whole pixel; the constructor uses it as the fixed
    // size.
    QSize sizeHint() const override;

protected:
    // Looks the palette colour up at each painting instead of storing it, so a later palette
    // change shows at the next repaint.
    void paintEvent(QPaintEvent *event) override;

private:
    MaterialIcon _icon;
    // Kept as a fraction because the glyph's box uses the exact value; only the widget's own side
    // is rounded.
    qreal _size;
    // Invalid means that no colour was set, so test isValid() before using it.
    QColor _color;
};

} // namespace velmora
