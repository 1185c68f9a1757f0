/*
 * Shows the two registration forms on pages that lie side by side and slide past each other, and
 * turns the user's input into calls on the shared flow object. Edits and clicks go to that object
 * or to the sub-domain check; every change of the flow's state comes back through one listener,
 * which redraws banners, buttons, texts and marks from the state. The sub-domain stands in a field
 * on each step, and the handlers keep the two texts equal. The request runs as a coroutine that
 * may outlive the widget, so the flow is held by shared pointer and the screen is tested again
 * after the wait.
 */
#include "features/auth/ui/screens/register_screen.h"

#include "core/api/endpoints.h"
#include "core/l10n/locale_provider.h"
#include "core/platform/provider_scope.h"
#include "core/theme/theme_data.h"
#include "features/auth/data/register_repository.h"
#include "features/auth/providers/register_form.h"
#include "features/auth/providers/subdomain_check.h"
#include "features/auth/ui/screens/register_flow.h"
#include "features/auth/ui/widgets/auth_form_field.h"
#include "features/auth/ui/widgets/auth_page_parts.h"
#include "features/auth/ui/widgets/locale_toggle.h"
#include "features/auth/ui/widgets/register_step_indicator.h"
#include "features/auth/ui/widgets/register_top_bar.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_error_panel.h"
#include "shared/widgets/v_icons.h"
#include "shared/widgets/v_toast.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The result is a bare host without a scheme: "my-store" becomes "my-store." followed by the base
// domain.
QString urlOf(const QString &subdomain)
{
    return subdomain + QLatin1Char('.') + Endpoints::baseDomain();
}

// A sub-domain field (each step has one) with its availability mark and the muted line under it.
struct SubdomainField {
    AuthFormField *field;
    QAction *status;
    QLabel *line;
};

// Both steps build their field here, so that _refreshSubdomain can treat the two alike. The line
// is named after the field: "regSubdomain" gives "regSubdomainLine". The action starts with an
// empty icon, which _refreshStatusMarks fills in. The returned struct only points at the widgets
// and does not own them.
SubdomainField subdomainField(QWidget *parent, const ThemeData &theme, const QString &name, QVBoxLayout *into)
{
    auto *field = new AuthFormField(MaterialIcon::link, name, parent);
    QAction *status = field->addTrailingAction(QIcon());
    QLabel *line = authMutedLabel(parent, theme, theme.textTheme.bodySmall);
    line->setObjectName(name + QStringLiteral("Line"));
    into->addWidget(field);
    into->addWidget(line);
    return {field, status, line};
}

} // namespace

// The widgets of both steps must exist before the listener is added and _render runs, because
// _render and the refresh methods use them without null checks.
RegisterScreen::RegisterScreen(QWidget *parent)
    : QWidget(parent), _scope(ProviderScope::of(this)), _check(new SubdomainCheck(_scope, this)),
      _flow(std::make_shared<RegisterFlow>())
{
    setObjectName(QStringLiteral("registerScreen"));
    auto *root = columnIn(this);

    auto *top = new RegisterTopBar(_scope, this);
    _topBar = top;
    _languageToggle = top->languageToggle();
    _steps = top->steps();
    root->addWidget(_topBar);

    _pagesHost = new QWidget(this);
    _pagesHost->installEventFilter(this);
    root->addWidget(_pagesHost, 1);
    _businessPage = _page(_buildBusinessInfoStep());
    _accountPage = _page(_buildAccountInfoStep());
    _businessPage->setObjectName(QStringLiteral("regBusinessPage"));
    _accountPage->setObjectName(QStringLiteral("regAccountPage"));
    // The flow starts on the business step, so only that page is visible until the first slide.
    _accountPage->hide();

    _slide.setDuration(300);
    _slide.setEasingCurve(QEasingCurve::InOutCubic);
    // The offset runs from 0 (business page in view) to 1 (account page in view), and each value
    // moves both pages.
    connect(&_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _pageOffset = v.toReal();
        _layoutPages();
    });
    // Hides the page that has slid out, which also keeps its fields out of the tab order. A slide
    // that is stopped midway does not emit finished, so the pages stay visible for the slide that
    // replaces it.
    connect(&_slide, &QVariantAnimation::finished, this, [this] {
        const RegisterStep step = _flow->state().step;
        _businessPage->setVisible(step == RegisterStep::businessInfo);
        _accountPage->setVisible(step == RegisterStep::accountInfo);
    });

    // One turn of the ring takes 12 ticks of 30 degrees, so 600 ms; at 330 the next tick wraps to
    // 0.
    _spin.setInterval(50);
    connect(&_spin, &QTimer::timeout, this, [this] {
        _spinAngle = (_spinAngle + 30) % 360;
        _refreshStatusMarks();
    });
    connect(_check, &SubdomainCheck::changed, this, [this] { _refreshSubdomain(); });

    connect(_languageToggle, &LocaleToggle::localeChanged, this, [this] { _retranslate(); });
    ResponsiveContext::watchL10n(this, [this](const AppLocalizations &) { _retranslate(); });
    ResponsiveContext::watchTheme(this, [this](const ThemeData &) { _refreshSubdomain(); });
    // The callback holds a bare `this`, and a running request can keep the flow alive longer than
    // the screen. The returned id is therefore kept for the destructor.
    _flowListener = _flow->addListener([this] { _render(); });
    _render();
    _refreshSubdomain();
}

RegisterScreen::~RegisterScreen()
{
    // A registration still under way finishes without this screen.
    _flow->removeListener(_flowListener);
    // Comes after the listener is removed, so this last state change cannot call _render on a
    // widget that is being destroyed.
    _flow->leave();
}

// Wraps a step's column in a scroll area under _pagesHost. The outer layout comes back through the
// pointer argument and is remembered, because resizeEvent sets its margins by window class.
QWidget *RegisterScreen::_page(QWidget *column)
{
    QVBoxLayout *outer = nullptr;
    QScrollArea *scroll = authFormPage(column, _pagesHost, &outer);
    _pageLayouts << outer;
    return scroll;
}

// Only creates and connects the widgets. Their labels stay empty here and are set by _retranslate,
// so a change of language needs no rebuild.
QWidget *RegisterScreen::_buildBusinessInfoStep()
{
    const auto theme = ResponsiveContext(this).theme();
    _businessStep = authStep(*theme);
    QWidget *column = _businessStep.column;
    QVBoxLayout *form = _businessStep.form;

    _companyName = new AuthFormField(MaterialIcon::store, QStringLiteral("regCompanyName"), column);
    form->addWidget(_companyName);

    auto *subdomainBlock = new QWidget(column);
    auto *sub = columnIn(subdomainBlock, {}, 4);
    const SubdomainField subdomain = subdomainField(subdomainBlock, *theme, QStringLiteral("regSubdomain"), sub);
    _subdomain = subdomain.field;
    _subdomainStatus = subdomain.status;
    _subdomainLine = subdomain.line;
    form->addWidget(subdomainBlock);

    _businessBanner = authErrorBanner(column, QStringLiteral("regBusinessBanner"));
    form->addWidget(_businessBanner);

    _continue = authButton(column, QStringLiteral("regContinue"), "filled", 52);
    form->addSpacing(4);
    form->addWidget(_continue);
    _loginLink = authButton(column, QStringLiteral("regLoginLink"), "text", 0);
    form->addWidget(_loginLink, 0, Qt::AlignHCenter);

    connect(_companyName, &AuthFormField::edited, this, &RegisterScreen::_onCompanyNameChanged);
    // QWidget::setFocus is overloaded; qOverload<>() picks the slot without arguments, which can
    // take this signal whatever it carries.
    connect(_companyName, &AuthFormField::submitted, _subdomain->edit(), qOverload<>(&QWidget::setFocus));
    connect(_subdomain, &AuthFormField::edited, this, &RegisterScreen::_onSubdomainChanged);
    connect(_continue, &QPushButton::clicked, this, &RegisterScreen::_handleContinue);
    connect(_loginLink, &QPushButton::clicked, this, [this] { _leave(QStringLiteral("login")); });
    return column;
}

// Builds the second form in the order in which it is filled in. The sub-domain panel sits between
// the passwords and the terms and takes no room while it is hidden.
QWidget *RegisterScreen::_buildAccountInfoStep()
{
    const auto theme = ResponsiveContext(this).theme();
    _accountStep = authStep(*theme);
    QWidget *column = _accountStep.column;
    QVBoxLayout *form = _accountStep.form;

    _fullName = new AuthFormField(MaterialIcon::person, QStringLiteral("regFullName"), column);
    _email = new AuthFormField(MaterialIcon::mail, QStringLiteral("regEmail"), column);
    _password = new AuthFormField(MaterialIcon::lock, QStringLiteral("regPassword"), column);
    _confirmation = new AuthFormField(MaterialIcon::lock, QStringLiteral("regConfirmation"), column);
    // Matches the defaults of RegisterFlowState, where both passwords start hidden; from then on
    // _render applies the state.
    _password->setHidden(true);
    _confirmation->setHidden(true);
    _passwordEye = _password->addTrailingAction(QIcon());
    _passwordEye->setObjectName(QStringLiteral("regPasswordEye"));
    _confirmationEye = _confirmation->addTrailingAction(QIcon());
    _confirmationEye->setObjectName(QStringLiteral("regConfirmationEye"));
    for (auto *f : {_fullName, _email, _password, _confirmation})
        form->addWidget(f);

    // The panel that brings a refused sub-domain back onto the account step.
    _subdomainBox = new VErrorPanel(column, false);
    _subdomainBox->setStrong(true);
    _subdomainBox->setObjectName(QStringLiteral("regSubdomainBox"));
    auto *box = _subdomainBox->body();
    // The field and its line are children of the panel, so hiding the panel hides them too.
    const SubdomainField boxSubdomain = subdomainField(_subdomainBox, *theme, QStringLiteral("regBoxSubdomain"), box);
    _boxSubdomain = boxSubdomain.field;
    _boxSubdomainStatus = boxSubdomain.status;
    _boxSubdomainLine = boxSubdomain.line;
    _subdomainBox->hide();
    form->addWidget(_subdomainBox);

    _terms = new QCheckBox(column);
    _terms->setObjectName(QStringLiteral("regTerms"));
    _termsText = new QLabel(column);
    _termsText->setObjectName(QStringLiteral("regTermsText"));
    form->addLayout(authCheckRow(_terms, _termsText));

    _accountBanner = authErrorBanner(column, QStringLiteral("regAccountBanner"));
    form->addWidget(_accountBanner);

    auto *buttons = rowIn(nullptr, {}, 12);
    _back = authButton(column, QStringLiteral("regBack"), "outlined", 52);
    _create = authButton(column, QStringLiteral("regCreate"), "filled", 52);
    // The ring is a child of the button and in no layout, so it has to be centred by hand whenever
    // the button's size may have changed.
    _createRing = new BusyRing(20, _create);
    _createRing->hide();
    buttons->addWidget(_back, 1);
    // The stretch factors 1 and 2 give the create button about two thirds of the row.
    buttons->addWidget(_create, 2);
    form->addSpacing(4);
    form->addLayout(buttons);

    connect(_fullName, &AuthFormField::submitted, _email->edit(), qOverload<>(&QWidget::setFocus));
    connect(_email, &AuthFormField::submitted, _password->edit(), qOverload<>(&QWidget::setFocus));
    connect(_password, &AuthFormField::submitted, _confirmation->edit(), qOverload<>(&QWidget::setFocus));
    // The eye changes only the flow's state. The field and the icon follow when the listener runs
    // _render.
    connect(_passwordEye, &QAction::triggered, this, [this] { _flow->togglePasswordHidden(); });
    connect(_confirmationEye, &QAction::triggered, this, [this] { _flow->toggleConfirmationHidden(); });
    connect(_boxSubdomain, &AuthFormField::edited, this, &RegisterScreen::_onBoxSubdomainEdited);
    connect(_terms, &QCheckBox::toggled, this, [this](bool on) { _flow->setTermsAccepted(on); });
    connect(_back, &QPushButton::clicked, this, &RegisterScreen::_handleBack);
    // Shares its handler with the continue button; _handleContinue chooses by the current step.
    connect(_create, &QPushButton::clicked, this, &RegisterScreen::_handleContinue);
    return column;
}

// The pages are in no layout of _pagesHost, so nothing else resizes them with it. The event is
// only observed and still reaches the host.
bool RegisterScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _pagesHost && event->type() == QEvent::Resize)
        _layoutPages();
    return QWidget::eventFilter(watched, event);
}

// Page margins depend on the window class: 80 at the sides on a tablet, 24 otherwise, with 28
// above and below in both cases.
void RegisterScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int side = ResponsiveContext(this).isTablet() ? 80 : 24;
    for (auto *l : _pageLayouts)
        l->setContentsMargins(side, 28, side, 28);
    // Centres the ring in the button: a button of 200 by 52 with a ring of 20 by 20 places it at
    // 90, 16.
    if (_createRing)
        _createRing->move((_create->width() - _createRing->width()) / 2, (_create->height() - _createRing->height()) / 2);
}

void RegisterScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The side from which the account page enters depends on the direction, and so does the
    // alignment of the sub-domain lines, so both are worked out anew.
    if (event->type() == QEvent::LayoutDirectionChange) {
        _layoutPages();
        _refreshSubdomain();
    }
}

void RegisterScreen::_layoutPages()
{
    const int w = _pagesHost->width();
    const int h = _pagesHost->height();
    // Later steps enter from the reading end.
    const int sign = layoutDirection() == Qt::RightToLeft ? -1 : 1;
    // Places the pages one width apart and shifts both by the offset. With a width of 400 and an
    // offset of 0.25, left to right gives x = -100 for business and 300 for account; right to left
    // gives 100 and -300.
    _businessPage->setGeometry(int(sign * (0 - _pageOffset) * w), 0, w, h);
    _accountPage->setGeometry(int(sign * (1 - _pageOffset) * w), 0, w, h);
    if (_createRing)
        _createRing->move((_create->width() - _createRing->width()) / 2, (_create->height() - _createRing->height()) / 2);
}

// Runs on a change of language and also at the end of each _render, so it must stay cheap and free
// of side effects on the flow's state. Changing the state here would call the listener again.
void RegisterScreen::_retranslate()
{
    // Without localizations there is no text to set, and the dereferences of ctx.l10n() below rely
    // on this check.
    if (!AppLocalizations::of(this))
        return;
    const ResponsiveContext ctx(this);
    _steps->setLabels({ctx.text(QStringLiteral("Business Information"), QStringLiteral("معلومات النشاط")),
                       ctx.text(QStringLiteral("Account Information"), QStringLiteral("معلومات الحساب"))});
    _businessStep.heading->setText(ctx.text(QStringLiteral("Business Information"), QStringLiteral("معلومات النشاط")));
    _accountStep.heading->setText(ctx.text(QStringLiteral("Account Information"), QStringLiteral("معلومات الحساب")));
    const QString create = ctx.text(QStringLiteral("Create Your Account"), QStringLiteral("أنشئ حسابك"));
    _businessStep.subheading->setText(create);
    _accountStep.subheading->setText(create);
    _companyName->setLabel(ctx.text(QStringLiteral("Business Name"), QStringLiteral("اسم النشاط التجاري")));
    const QString subdomainLabel = ctx.text(QStringLiteral("Subdomain"), QStringLiteral("النطاق الفرعي"));
    const QString subdomainHint = ctx.text(QStringLiteral("e.g. my-store (letters, numbers, hyphens)"),
                                           QStringLiteral("مثال: متجري (أحرف إنجليزية صغيرة، أرقام، شرطات)"));
    _subdomain->setLabel(subdomainLabel);
    _subdomain->setHint(subdomainHint);
    _boxSubdomain->setLabel(subdomainLabel);
    _boxSubdomain->setHint(subdomainHint);
    _continue->setText(ctx.text(QStringLiteral("Continue"), QStringLiteral("متابعة")));
    _loginLink->setText(ctx.text(QStringLiteral("Login"), QStringLiteral("تسجيل الدخول")));
    _fullName->setLabel(ctx.text(QStringLiteral("Full Name"), QStringLiteral("الاسم الكامل")));
    _email->setLabel(ctx.text(QStringLiteral("Email"), QStringLiteral("البريد الإلكتروني")));
    _password->setLabel(ctx.text(QStringLiteral("Password"), QStringLiteral("كلمة المرور")));
    _confirmation->setLabel(ctx.text(QStringLiteral("Confirm Password"), QStringLiteral("تأكيد كلمة المرور")));
    _termsText->setText(RegisterForm::termsSentence(*ctx.l10n()));
    _back->setText(ctx.text(QStringLiteral("Back"), QStringLiteral("رجوع")));
    // The button's text gives way to the ring while a registration runs, and returns with the
    // _render that follows its end.
    _create->setText(_flow->state().registering ? QString() : ctx.text(QStringLiteral("Create Account"), QStringLiteral("إنشاء حساب")));
    _subdomainBox->setMessage(RegisterForm::takenMessage(*ctx.l10n()));
    // The sub-domain lines and errors are also in the current language, so they are written again
    // last.
    _refreshSubdomain();
}

// Draws everything that depends on the sub-domain for both steps at once. The text is read from
// the business field alone, which the edit handlers keep equal to the one in the panel.
void RegisterScreen::_refreshSubdomain()
{
    const auto l10n = AppLocalizations::of(this);
    if (!l10n)
        return;
    const ResponsiveContext ctx(this);
    const QString text = _subdomain->text();
    if (text.isEmpty()) {
        _subdomainLine->setText(ctx.text(QStringLiteral("e.g. my-store (letters, numbers, hyphens)"),
                                         QStringLiteral("مثال: متجري (أحرف إنجليزية صغيرة، أرقام، شرطات)")));
    } else {
        _subdomainLine->setText(ctx.text(QStringLiteral("Your store URL"), QStringLiteral("رابط متجرك")) + QStringLiteral(": ") +
                                urlOf(text));
    }
    // The panel's line has no example to show for an empty name, unlike the business step's line,
    // so it is emptied here and hidden below.
    _boxSubdomainLine->setText(text.isEmpty() ? QString() : urlOf(text));
    for (QLabel *line : {_subdomainLine, _boxSubdomainLine, _termsText})
        alignToReadingStart(line);
    _boxSubdomainLine->setVisible(!text.isEmpty());

    const bool taken = _check->availability() == false;
    const QString takenText = RegisterForm::takenMessage(*l10n);
    // A taken mark from the last check of the form goes once the sub-domain is no longer taken.
    auto shown = [&](const std::optional<QString> &fromCheck) -> std::optional<QString> {
        // A message such as a missing name is returned as it is, even if the name is also taken.
        // The taken message counts only while the check still says taken; if the check has changed
        // its answer, the result is no error.
        if (fromCheck && (*fromCheck != takenText || taken))
            return fromCheck;
        // With no message from the form, the live check alone can still mark the field as taken,
        // before the user presses a button.
        return taken ? std::optional<QString>(takenText) : std::nullopt;
    };
    _subdomain->setError(shown(_flow->state().subdomainFieldError));
    _boxSubdomain->setError(shown(_flow->state().boxFieldError));

    // Starting a running QTimer again would restart its interval, and frequent refreshes could
    // then hold back the next tick. It is therefore started only when idle.
    if (_check->checking() && !_spin.isActive())
        _spin.start();
    else if (!_check->checking())
        _spin.stop();
    _refreshStatusMarks();
}

// Kept apart from _refreshSubdomain because the spin timer calls it every 50 ms while a check
// runs, when only the icons need to change.
void RegisterScreen::_refreshStatusMarks()
{
    const auto theme = ResponsiveContext(this).theme();
    QIcon mark;
    QString status;
    // Tested first, so an earlier answer is not shown while a new check is under way. If no branch
    // applies, the status stays empty and the mark is hidden.
    if (_check->checking()) {
        mark = BusyRing::frame(_spinAngle, theme->colorScheme.primary, 20);
        status = QStringLiteral("checking");
    } else if (_check->availability() == true) {
        mark = MaterialIcon::checkCircle.toIcon(theme->kit.available, 20);
        status = QStringLiteral("available");
    } else if (_check->availability() == false) {
        mark = MaterialIcon::cancel.toIcon(theme->colorScheme.error, 20);
        status = QStringLiteral("taken");
    }
    for (QAction *a : {_subdomainStatus, _boxSubdomainStatus}) {
        a->setIcon(mark);
        a->setVisible(!status.isEmpty());
        // Exposes the state as plain text ("checking", "available", "taken" or empty) beside the
        // icon, which cannot be read back.
        a->setProperty("status", status);
    }
    const QColor eye = theme->palette.textMuted;
    const RegisterFlowState &state = _flow->state();
    _passwordEye->setIcon((state.passwordHidden ? MaterialIcon::visibilityOff : MaterialIcon::visibility).toIcon(eye));
    _confirmationEye->setIcon(
        (state.confirmationHidden ? MaterialIcon::visibilityOff : MaterialIcon::visibility).toIcon(eye));
}

// The flow's listener: it brings the widgets in line with the whole state, whichever part of it
// changed, so it must give the same result when run twice.
void RegisterScreen::_render()
{
    const RegisterFlowState &state = _flow->state();
    // Most state changes leave the step alone; comparing with the step last shown keeps them from
    // starting the slide again.
    if (state.step != _shownStep) {
        _shownStep = state.step;
        _steps->setCurrentStep(int(state.step));
        // Both pages have to be visible during the slide; the finished handler hides the one left
        // behind.
        _businessPage->show();
        _accountPage->show();
        _slide.stop();
        // Starts from the present offset, not from the old step. Going back at 0.4 slides from 0.4
        // to 0 without a jump.
        _slide.setStartValue(_pageOffset);
        _slide.setEndValue(qreal(int(state.step)));
        _slide.start();
    }
    const QString message = state.message.value_or(QString());
    // One message serves both steps, so the banner of the step not shown is given an empty text.
    _businessBanner->setMessage(state.step == RegisterStep::businessInfo ? message : QString());
    _accountBanner->setMessage(state.step == RegisterStep::accountInfo ? message : QString());
    _subdomainBox->setVisible(state.subdomainProblem);
    _password->setHidden(state.passwordHidden);
    _confirmation->setHidden(state.confirmationHidden);
    // After a click the box already matches the state and nothing happens. When the state differs,
    // setChecked emits toggled, which hands the flow the value it already holds.
    if (_terms->isChecked() != state.termsAccepted)
        _terms->setChecked(state.termsAccepted);
    _back->setEnabled(!state.registering);
    _create->setEnabled(!state.registering);
    _createRing->setVisible(state.registering);
    _createRing->setColor(ResponsiveContext(this).theme()->kit.onAccent);
    _retranslate();
}

RegisterBusinessInput RegisterScreen::_businessInput() const
{
    return {_companyName->text(), _subdomain->text()};
}

// The values are matched by position and all are QStrings, so the order must follow
// RegisterAccountInput; the compiler would not notice a swap.
RegisterAccountInput RegisterScreen::_accountInput() const
{
    return {_fullName->text(), _email->text(), _password->text(), _confirmation->text(), _boxSubdomain->text()};
}

void RegisterScreen::_handleContinue()
{
    const auto l10n = AppLocalizations::of(this);
    if (!l10n)
        return;
    if (_flow->state().step == RegisterStep::businessInfo) {
        // Uses the check's answer as it stands now, without waiting for one that is still pending.
        const RegisterBusinessErrors errors = _flow->continueFromBusiness(_businessInput(), _check->availability(), *l10n);
        // Only the business name's error is set directly. The sub-domain's error is kept in the
        // flow's state, and _refreshSubdomain merges it with the live check.
        _companyName->setError(errors.companyName);
        _refreshSubdomain();
        return;
    }
    // The task is not awaited: QCoro lets the coroutine run on after the returned object is gone.
    _handleRegister();
}

void RegisterScreen::_handleBack()
{
    if (_flow->state().step == RegisterStep::businessInfo)
        _leave(QStringLiteral("login"));
    else
        _flow->back();
}

// Checks the account form, shows its errors, and only then sends. Everything before the co_await
// runs within the click; everything after it may run much later, when the screen could be gone.
QCoro::Task<void> RegisterScreen::_handleRegister()
{
    const auto l10n = AppLocalizations::of(this);
    // A registration already under way stops a second one here, in addition to the disabled
    // button.
    if (!_scope || !l10n || _flow->state().registering)
        co_return;
    // The fields show the account form's check before anything is sent.
    const RegisterAccountErrors errors = _flow->checkAccount(_accountInput(), _check->availability(), *l10n);
    _fullName->setError(errors.fullName);
    _email->setError(errors.email);
    _password->setError(errors.password);
    _confirmation->setError(errors.confirmation);
    _refreshSubdomain();
    if (!errors.ok())
        co_return;
    // Must be taken before the wait. It turns null if the screen is destroyed meanwhile, while
    // `this` would dangle.
    QPointer<RegisterScreen> self(this);
    // The flow, repository and localizations go in as shared pointers and the inputs as copies, so
    // the request needs nothing from the screen while it runs.
    auto submit = RegisterFlow::submit(_flow, _scope->read(registerRepositoryProvider), _businessInput(), _accountInput(),
                                       _check->availability(), l10n);
    const RegisterOutcome outcome = co_await submit;
    if (!self)
        co_return;
    // The outcomes `none` and `refused` need no step here; a message in the state reaches the
    // banner through _render.
    if (outcome == RegisterOutcome::registered) {
        const ResponsiveContext ctx(self);
        // The toast stays over the window while the sign-in screen replaces this one.
        VToast::show(self, ctx.text(QStringLiteral("Registration successful!"), QStringLiteral("تم التسجيل بنجاح!")),
                     {.kind = VToastKind::ok, .position = VToastPosition::bottomCenter});
        self->_leave(QStringLiteral("login"));
    } else if (outcome == RegisterOutcome::refusedOverSubdomain) {
        // Shows the refused name for correction. Marking it in the check, from which both steps
        // read their marks and errors, lets them show it as taken without another query.
        self->_boxSubdomain->setText(self->_subdomain->text());
        self->_check->markTaken();
    }
}

// Every edit of the business name replaces the sub-domain, including one typed by hand. The
// follow-up is called directly, so that the flow, the panel's field and the check all learn of the
// new name.
void RegisterScreen::_onCompanyNameChanged(const QString &text)
{
    const QString suggestion = RegisterForm::suggestSubdomain(text);
    _subdomain->setText(suggestion);
    _onSubdomainChanged(suggestion);
}

// The common path for every change of the sub-domain, whether suggested, typed on the business
// step or corrected in the panel. Callers put the text into _subdomain first, since the redraw set
// off by the flow reads it from there.
void RegisterScreen::_onSubdomainChanged(const QString &text)
{
    _flow->subdomainChanged();
    _boxSubdomain->setText(text);
    _check->textChanged(text);
}

// Copies the correction back to the business field, because _businessInput takes the sub-domain
// from there when the registration is sent. The flow hears of the correction last, after the
// general change has been handled.
void RegisterScreen::_onBoxSubdomainEdited(const QString &text)
{
    _subdomain->setText(text);
    _onSubdomainChanged(text);
    _flow->boxSubdomainEdited();
}

// The signal comes last because its receiver may replace this screen; by then the flow is already
// marked as left.
void RegisterScreen::_leave(const QString &routeName)
{
    _flow->leave();
    _check->textChanged(QString()); // a pending check is not sent any more
    Q_EMIT navigateRequested(routeName);
}

} // namespace velmora
