/*
 * Introduces the program in pages the user steps through with a button or a swipe, then hands over
 * to the login route. Two values hold the state: _current is the page chosen, _offset the point
 * the slide has reached on its way there. goToPage sets the first and starts the animation; the
 * animation's steps set the second, move the dots and lay the pages out again. Reading direction
 * is left out of both values and applied only where they meet pixels. Texts are filled apart from
 * the building of the widgets, since the language can change while the screen is up.
 */
#include "features/onboarding/ui/onboarding_screen.h"

#include "core/router/app_router.h"
#include "core/router/ui/screen_registry.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "shared/extensions/responsive_context.h"
#include "core/theme/app_theme.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/kit_motion.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

// The page indicator: four dots, the current one in the primary colour, sliding between dots.
class OnboardingDots : public QWidget {
public:
    // Dots of 8 with gaps of 12 give 4 × 8 + 3 × 12 = 68. The painting uses the same figures as a
    // step of 20 (8 + 12), and the count of 4 must match pages().size(), so a page added there
    // needs a change here too.
    explicit OnboardingDots(QWidget *parent) : QWidget(parent) { setFixedSize(4 * 8 + 3 * 12, 8); }
    // Takes a fraction of a page as well: at 1.5 the current dot is drawn at 30, halfway between
    // the second dot and the third.
    void setPosition(qreal position)
    {
        _position = position;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        QColor other = ResponsiveContext(this).theme()->colorScheme.outline;
        other.setAlphaF(0.4f);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Left edge of a dot. From left to right page 3 starts at 60 and ends at 68, the widget's
        // own width; from right to left page 0 takes 60 and page 3 takes 0. The argument is a real
        // number for the sake of the moving dot.
        auto xOf = [this, rtl](qreal i) { return rtl ? width() - 8 - i * 20 : i * 20; };
        for (int i = 0; i < 4; ++i) {
            p.setBrush(other);
            p.drawEllipse(QRectF(xOf(i), 0, 8, 8));
        }
        // Painted after the pale dots so that it covers the one it rests on.
        p.setBrush(AppColors::primary);
        p.drawEllipse(QRectF(xOf(_position), 0, 8, 8));
    }

private:
    qreal _position = 0;
};

// Built at the first call and shared from then on. The order here is the page order: the
// constructor makes widgets in this order and _retranslate finds their texts by the same index.
const QList<OnboardingPage> &OnboardingScreen::pages()
{
    // The pages' accents are the same in both themes.
    const KitColors &k = AppTheme::shared(Brightness::light).kit;
    static const QList<OnboardingPage> list{
        {MaterialIcon::pointOfSale, k.onboardingPos, QStringLiteral("Easy POS"), QStringLiteral("نقطة بيع سهلة"),
         QStringLiteral("Manage your sales with ease — scan, sell, done."), QStringLiteral("أدر مبيعاتك بسهولة — امسح، بع، انتهى.")},
        {MaterialIcon::accountBalance, k.onboardingAccounting, QStringLiteral("Full Accounting"), QStringLiteral("محاسبة متكاملة"),
         QStringLiteral("Double-entry bookkeeping, reports, and vouchers."), QStringLiteral("قيد مزدوج، تقارير مالية، وسندات قبض وصرف.")},
        {MaterialIcon::wifiOff, k.onboardingOffline, QStringLiteral("Works Offline"), QStringLiteral("يعمل بدون إنترنت"),
         QStringLiteral("All features work without internet. Syncs when connected."),
         QStringLiteral("جميع الميزات تعمل بدون اتصال. يتزامن عند الاتصال.")},
        {MaterialIcon::devices, k.onboardingDevices, QStringLiteral("Phone or Tablet"), QStringLiteral("هاتف أو تابلت"),
         QStringLiteral("Optimized for every screen size."), QStringLiteral("مُحسّن لجميع أحجام الشاشات.")},
    };
    return list;
}

namespace {

// Keeps its own copy of the page, so it does not depend on the list. The icon's box is centred: 32
// + 56 + 32 = 120.
class PageCircle : public QWidget {
public:
    PageCircle(const OnboardingPage &page, QWidget *parent) : QWidget(parent), _page(page) { setFixedSize(120, 120); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = _page.color;
        fill.setAlphaF(0.1f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(QRectF(0, 0, 120, 120));
        MaterialIcon::paint(p, QRectF(32, 32, 56, 56), _page.icon, _page.color);
    }

private:
    OnboardingPage _page;
};

} // namespace

// Labels and buttons are made without text and collected in page order; _retranslate fills them.
// The page widgets get no layout inside the viewport, because _placePages sets their geometry by
// hand and a layout would pull them back.
OnboardingScreen::OnboardingScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("onboarding"));
    auto *column = columnIn(this, QMargins(24, 16, 24, 24), 0);

    auto *top = new QHBoxLayout;
    top->addStretch(1);
    _skip = new VButton(QString(), [this] { _toSignIn(); }, {.variant = VButtonVariant::ghost, .size = VButtonSize::md}, this);
    _skip->setObjectName(QStringLiteral("skip"));
    top->addWidget(_skip);
    column->addLayout(top);

    _viewport = new QWidget(this);
    _viewport->setObjectName(QStringLiteral("pages"));
    // The viewport is a plain QWidget, so its resizes and mouse events are picked up in
    // eventFilter instead of a subclass.
    _viewport->installEventFilter(this);
    for (const OnboardingPage &page : pages()) {
        auto *w = new QWidget(_viewport);
        auto *pageColumn = new QVBoxLayout(w);
        pageColumn->setContentsMargins(16, 0, 16, 0);
        pageColumn->addStretch(1);
        pageColumn->addWidget(new PageCircle(page, w), 0, Qt::AlignHCenter);
        pageColumn->addSpacing(32);
        auto *title = new QLabel(w);
        title->setAlignment(Qt::AlignCenter);
        title->setWordWrap(true);
        pageColumn->addWidget(title);
        pageColumn->addSpacing(16);
        auto *description = new QLabel(w);
        description->setAlignment(Qt::AlignCenter);
        description->setWordWrap(true);
        pageColumn->addWidget(description);
        pageColumn->addStretch(1);
        // The pages cover the viewport; letting the mouse through them makes it the viewport that
        // gets the press and the release, with positions in its own coordinates.
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        _pageWidgets.append(w);
        _titles.append(title);
        _descriptions.append(description);
    }
    column->addWidget(_viewport, 1);

    _dots = new OnboardingDots(this);
    column->addWidget(_dots, 0, Qt::AlignHCenter);
    column->addSpacing(32);
    _next = new VButton(QString(), [this] { next(); },
                        {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .expanded = true}, this);
    _next->setObjectName(QStringLiteral("next"));
    _next->setFixedHeight(52);
    column->addWidget(_next);

    _slide.setDuration(350);
    _slide.setEasingCurve(QEasingCurve::InOutCubic);
    // The one place that moves _offset. It is written before the dots and the pages are updated,
    // since _placePages reads it.
    connect(&_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _offset = v.toReal();
        _dots->setPosition(_offset);
        _placePages();
    });

    ResponsiveContext::watchL10n(this, [this](const AppLocalizations &) { _retranslate(); });
    ResponsiveContext::watchTheme(this, [this](const ThemeData &theme) {
        for (QLabel *t : _titles) {
            t->setFont(theme.textTheme.headlineLarge.withWeight(700).font());
            t->setStyleSheet(QStringLiteral("color: %1;").arg(theme.palette.text.name()));
        }
        QColor body = theme.palette.text;
        body.setAlphaF(0.7f);
        for (QLabel *d : _descriptions) {
            d->setFont(theme.textTheme.bodyLarge.font());
            d->setStyleSheet(QStringLiteral("color: rgba(%1, %2, %3, 70%); line-height: 160%;")
                                 .arg(body.red()).arg(body.green()).arg(body.blue()));
        }
    });
    _retranslate();
}

// Works by index, so _titles and _descriptions must run parallel to pages(). goToPage calls it
// too, as the label of the lower button depends on whether _current is the last page.
void OnboardingScreen::_retranslate()
{
    ResponsiveContext ctx(this);
    const bool english = ctx.l10n()->isEnglish();
    _skip->setLabel(ctx.text(QStringLiteral("Skip"), QStringLiteral("تخطي")));
    for (int i = 0; i < pages().size(); ++i) {
        const OnboardingPage &page = pages().at(i);
        _titles[i]->setText(english ? page.englishTitle : page.arabicTitle);
        _descriptions[i]->setText(english ? page.englishDescription : page.arabicDescription);
    }
    const bool last = _current == pages().size() - 1;
    _next->setLabel(last ? ctx.text(QStringLiteral("Get Started"), QStringLiteral("ابدأ الآن"))
                        : ctx.text(QStringLiteral("Next"), QStringLiteral("التالي")));
}

// The clamp lets a swipe ask for a page beyond either end: 4 becomes 3 and -1 becomes 0. _current
// changes at once, before the slide has run, so a second press during the slide counts from the
// new page.
void OnboardingScreen::goToPage(int index)
{
    index = std::clamp(index, 0, int(pages().size()) - 1);
    _current = index;
    // Starts from where the pages are now, not from a whole page, so a slide that is interrupted
    // at 0.6 goes on from 0.6 without a jump.
    kit::animateFromTo(&_slide, _offset, qreal(index));
    _retranslate();
}

void OnboardingScreen::next()
{
    if (_current == pages().size() - 1) {
        _toSignIn();
        return;
    }
    goToPage(_current + 1);
}

// Shared by skip and by the last page's button; with no router found the call does nothing.
void OnboardingScreen::_toSignIn()
{
    if (auto router = AppRouter::of(this))
        router->goNamed(QStringLiteral("login"));
}

void OnboardingScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _placePages();
}

void OnboardingScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ResponsiveContext(this).theme()->scaffoldBackgroundColor);
}

// Puts the pages side by side, displaced by the slide. With a width of 400 and _offset at 1.5,
// page 1 lies at -200 and page 2 at 200; from right to left the signs are swapped.
void OnboardingScreen::_placePages()
{
    const int w = _viewport->width();
    const int h = _viewport->height();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < _pageWidgets.size(); ++i) {
        const qreal shift = (i - _offset) * w;
        _pageWidgets[i]->setGeometry(int(std::lround(rtl ? -shift : shift)), 0, w, h);
    }
}

// Reads swipes from the press and release positions alone, so the pages do not follow the pointer
// in between. A movement of 60 pixels or less changes nothing.
bool OnboardingScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != _viewport)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize:
        _placePages();
        break;
    case QEvent::MouseButtonPress:
        _dragStart = static_cast<QMouseEvent *>(event)->position();
        return true;
    case QEvent::MouseButtonRelease: {
        // A release without a remembered press is left to the default handling.
        if (!_dragStart)
            break;
        qreal dx = static_cast<QMouseEvent *>(event)->position().x() - _dragStart->x();
        _dragStart.reset();
        // Mirrored so that one comparison serves both directions: a press at 300 released at 220
        // gives -80, the following page from left to right, but 80 and the previous page from
        // right to left.
        if (layoutDirection() == Qt::RightToLeft)
            dx = -dx;
        // A swipe towards the reading start shows the following page.
        if (dx < -60)
            goToPage(_current + 1);
        else if (dx > 60)
            goToPage(_current - 1);
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

namespace {
// Constructed during static initialisation, with no call from this code. The function builds a new
// screen without a parent whenever it is run.
const ScreenRegistration onboardingRoutes{
    {"/onboarding", [](const RouteMatch &) -> QWidget * { return new OnboardingScreen; }},
};
} // namespace

} // namespace velmora
