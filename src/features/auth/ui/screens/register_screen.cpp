#include "features/auth/ui/screens/register_screen.h"

#include "core/api/endpoints.h"
#include "core/l10n/locale_provider.h"
#include "core/platform/provider_scope.h"
#include "features/auth/data/register_repository.h"
#include "features/auth/providers/register_form.h"
#include "features/auth/providers/subdomain_check.h"
#include "features/auth/ui/widgets/auth_error_banner.h"
#include "features/auth/ui/widgets/auth_form_field.h"
#include "features/auth/ui/widgets/busy_ring.h"
#include "features/auth/ui/widgets/register_step_indicator.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_icons.h"
#include "shared/widgets/v_toast.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora {

namespace {

const QColor kAvailableGreen(0x2E, 0x9E, 0x5B);
constexpr MaterialIcon kLinkIcon{0xe157};
constexpr MaterialIcon kCancelIcon{0xe5c9};

QString urlOf(const QString &subdomain)
{
    return subdomain + QLatin1Char('.') + Endpoints::baseDomain();
}

// The top bar's surface and the faint line under it.
class TopBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto theme = ResponsiveContext(this).theme();
        QPainter p(this);
        p.fillRect(rect(), theme->palette.surface);
        p.fillRect(QRect(0, height() - 1, width(), 1), theme->palette.border);
    }
};

// The panel that brings a refused sub-domain back onto the account step.
class SubdomainProblemBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto theme = ResponsiveContext(this).theme();
        QColor tint = theme->colorScheme.error;
        tint.setAlphaF(0.06);
        QColor edge = theme->colorScheme.error;
        edge.setAlphaF(0.3);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.fillPath(path, tint);
        p.setPen(QPen(edge, 1));
        p.drawPath(path);
    }
};

QLabel *heading(QWidget *parent, const ThemeData &theme)
{
    auto *l = new QLabel(parent);
    l->setFont(theme.textTheme.headlineSmall.withWeight(700).font());
    l->setWordWrap(true);
    return l;
}

QLabel *muted(QWidget *parent, const ThemeData &theme, const TextStyle &style)
{
    auto *l = new QLabel(parent);
    l->setFont(style.font());
    l->setStyleSheet(QStringLiteral("color: %1;").arg(theme.palette.textMuted.name()));
    l->setWordWrap(true);
    return l;
}

QPushButton *button(QWidget *parent, const QString &name, const char *variant, int height)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(name);
    b->setProperty("variant", QString::fromLatin1(variant));
    if (height > 0)
        b->setFixedHeight(height);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

RegisterScreen::RegisterScreen(QWidget *parent)
    : QWidget(parent), _scope(ProviderScope::of(this)), _check(new SubdomainCheck(_scope, this))
{
    setObjectName(QStringLiteral("registerScreen"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    _topBar = new TopBar(this);
    auto *bar = new QVBoxLayout(_topBar);
    bar->setContentsMargins(16, 12, 16, 14);
    bar->setSpacing(10);
    auto *toggleRow = new QHBoxLayout;
    _languageToggle = new VChip({}, {.icon = MaterialIcon::language, .onTap = [this] { _toggleLocale(); }}, _topBar);
    _languageToggle->setObjectName(QStringLiteral("regLanguageToggle"));
    // The right-hand corner in both directions: the row's end in English, its start in Arabic.
    toggleRow->addWidget(_languageToggle, 0, Qt::AlignRight | Qt::AlignAbsolute);
    bar->addLayout(toggleRow);
    _steps = new RegisterStepIndicator(_topBar);
    _steps->setObjectName(QStringLiteral("regStepIndicator"));
    auto *stepsRow = new QHBoxLayout;
    stepsRow->addStretch(1);
    stepsRow->addWidget(_steps, 10);
    stepsRow->addStretch(1);
    _steps->setMaximumWidth(420);
    bar->addLayout(stepsRow);
    root->addWidget(_topBar);

    _pagesHost = new QWidget(this);
    _pagesHost->installEventFilter(this);
    root->addWidget(_pagesHost, 1);
    _businessPage = _page(_buildBusinessInfoStep());
    _accountPage = _page(_buildAccountInfoStep());
    _businessPage->setObjectName(QStringLiteral("regBusinessPage"));
    _accountPage->setObjectName(QStringLiteral("regAccountPage"));
    _accountPage->hide();

    _slide.setDuration(300);
    _slide.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _pageOffset = v.toReal();
        _layoutPages();
    });
    connect(&_slide, &QVariantAnimation::finished, this, [this] {
        _businessPage->setVisible(_step == businessInfo);
        _accountPage->setVisible(_step == accountInfo);
    });

    _spin.setInterval(50);
    connect(&_spin, &QTimer::timeout, this, [this] {
        _spinAngle = (_spinAngle + 30) % 360;
        _refreshStatusMarks();
    });
    connect(_check, &SubdomainCheck::changed, this, [this] { _refreshSubdomain(); });

    if (_scope) {
        _scope->watch(this, localeProvider, [this](const std::optional<Locale> &locale) {
            _arabicFlag = locale && locale->languageCode == QLatin1String("ar");
            _retranslate();
        });
    }
    ResponsiveContext::watchL10n(this, [this](const AppLocalizations &) { _retranslate(); });
    ResponsiveContext::watchTheme(this, [this](const ThemeData &) { _refreshSubdomain(); });
    _refreshSubdomain();
}

RegisterScreen::~RegisterScreen() = default;

QWidget *RegisterScreen::_page(QWidget *column)
{
    auto *scroll = new QScrollArea(_pagesHost);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    auto *outer = new QVBoxLayout(content);
    auto *centring = new QHBoxLayout;
    centring->addStretch(0);
    centring->addWidget(column, 1);
    centring->addStretch(0);
    outer->addLayout(centring);
    outer->addStretch(1);
    column->setMaximumWidth(420);
    scroll->setWidget(content);
    _pageLayouts << outer;
    return scroll;
}

QWidget *RegisterScreen::_buildBusinessInfoStep()
{
    const auto theme = ResponsiveContext(this).theme();
    auto *column = new QWidget;
    auto *form = new QVBoxLayout(column);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(14);

    _businessHeading = heading(column, *theme);
    _businessSubheading = muted(column, *theme, theme->textTheme.bodyMedium);
    form->addWidget(_businessHeading);
    form->addWidget(_businessSubheading);
    form->addSpacing(6);

    _companyName = new AuthFormField(MaterialIcon::store, QStringLiteral("regCompanyName"), column);
    form->addWidget(_companyName);

    auto *subdomainBlock = new QWidget(column);
    auto *sub = new QVBoxLayout(subdomainBlock);
    sub->setContentsMargins(0, 0, 0, 0);
    sub->setSpacing(4);
    _subdomain = new AuthFormField(kLinkIcon, QStringLiteral("regSubdomain"), subdomainBlock);
    _subdomainStatus = _subdomain->addTrailingAction(QIcon());
    _subdomainLine = muted(subdomainBlock, *theme, theme->textTheme.bodySmall);
    _subdomainLine->setObjectName(QStringLiteral("regSubdomainLine"));
    sub->addWidget(_subdomain);
    sub->addWidget(_subdomainLine);
    form->addWidget(subdomainBlock);

    _businessBanner = new AuthErrorBanner(column);
    _businessBanner->setObjectName(QStringLiteral("regBusinessBanner"));
    form->addWidget(_businessBanner);

    _continue = button(column, QStringLiteral("regContinue"), "filled", 52);
    form->addSpacing(4);
    form->addWidget(_continue);
    _loginLink = button(column, QStringLiteral("regLoginLink"), "text", 0);
    form->addWidget(_loginLink, 0, Qt::AlignHCenter);

    connect(_companyName, &AuthFormField::edited, this, &RegisterScreen::_onCompanyNameChanged);
    connect(_companyName, &AuthFormField::submitted, _subdomain->edit(), qOverload<>(&QWidget::setFocus));
    connect(_subdomain, &AuthFormField::edited, this, &RegisterScreen::_onSubdomainChanged);
    connect(_continue, &QPushButton::clicked, this, &RegisterScreen::_handleContinue);
    connect(_loginLink, &QPushButton::clicked, this, [this] { _leave(QStringLiteral("login")); });
    return column;
}

QWidget *RegisterScreen::_buildAccountInfoStep()
{
    const auto theme = ResponsiveContext(this).theme();
    auto *column = new QWidget;
    auto *form = new QVBoxLayout(column);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(14);

    _accountHeading = heading(column, *theme);
    _accountSubheading = muted(column, *theme, theme->textTheme.bodyMedium);
    form->addWidget(_accountHeading);
    form->addWidget(_accountSubheading);
    form->addSpacing(6);

    _fullName = new AuthFormField(MaterialIcon::person, QStringLiteral("regFullName"), column);
    _email = new AuthFormField(MaterialIcon::mail, QStringLiteral("regEmail"), column);
    _password = new AuthFormField(MaterialIcon::lock, QStringLiteral("regPassword"), column);
    _confirmation = new AuthFormField(MaterialIcon::lock, QStringLiteral("regConfirmation"), column);
    _password->setHidden(true);
    _confirmation->setHidden(true);
    _passwordEye = _password->addTrailingAction(QIcon());
    _passwordEye->setObjectName(QStringLiteral("regPasswordEye"));
    _confirmationEye = _confirmation->addTrailingAction(QIcon());
    _confirmationEye->setObjectName(QStringLiteral("regConfirmationEye"));
    for (auto *f : {_fullName, _email, _password, _confirmation})
        form->addWidget(f);

    _subdomainBox = new SubdomainProblemBox(column);
    _subdomainBox->setObjectName(QStringLiteral("regSubdomainBox"));
    auto *box = new QVBoxLayout(_subdomainBox);
    box->setContentsMargins(14, 12, 14, 12);
    box->setSpacing(8);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto *warn = new VIcon(VIconData::warn, 18, theme->colorScheme.error, _subdomainBox);
    _subdomainBoxTitle = new QLabel(_subdomainBox);
    _subdomainBoxTitle->setWordWrap(true);
    _subdomainBoxTitle->setFont(theme->textTheme.bodyMedium.withWeight(700).font());
    _subdomainBoxTitle->setStyleSheet(QStringLiteral("color: %1;").arg(theme->colorScheme.error.name()));
    titleRow->addWidget(warn, 0, Qt::AlignTop);
    titleRow->addWidget(_subdomainBoxTitle, 1);
    box->addLayout(titleRow);
    _boxSubdomain = new AuthFormField(kLinkIcon, QStringLiteral("regBoxSubdomain"), _subdomainBox);
    _boxSubdomainStatus = _boxSubdomain->addTrailingAction(QIcon());
    _boxSubdomainLine = muted(_subdomainBox, *theme, theme->textTheme.bodySmall);
    _boxSubdomainLine->setObjectName(QStringLiteral("regBoxSubdomainLine"));
    box->addWidget(_boxSubdomain);
    box->addWidget(_boxSubdomainLine);
    _subdomainBox->hide();
    form->addWidget(_subdomainBox);

    auto *termsRow = new QHBoxLayout;
    termsRow->setSpacing(8);
    _terms = new QCheckBox(column);
    _terms->setObjectName(QStringLiteral("regTerms"));
    _termsText = new QLabel(column);
    _termsText->setObjectName(QStringLiteral("regTermsText"));
    _termsText->setCursor(Qt::PointingHandCursor);
    _termsText->setWordWrap(true);
    _termsText->installEventFilter(this);
    termsRow->addWidget(_terms, 0, Qt::AlignVCenter);
    termsRow->addWidget(_termsText, 1);
    form->addLayout(termsRow);

    _accountBanner = new AuthErrorBanner(column);
    _accountBanner->setObjectName(QStringLiteral("regAccountBanner"));
    form->addWidget(_accountBanner);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    _back = button(column, QStringLiteral("regBack"), "outlined", 52);
    _create = button(column, QStringLiteral("regCreate"), "filled", 52);
    _createRing = new BusyRing(20, _create);
    _createRing->hide();
    buttons->addWidget(_back, 1);
    buttons->addWidget(_create, 2);
    form->addSpacing(4);
    form->addLayout(buttons);

    connect(_fullName, &AuthFormField::submitted, _email->edit(), qOverload<>(&QWidget::setFocus));
    connect(_email, &AuthFormField::submitted, _password->edit(), qOverload<>(&QWidget::setFocus));
    connect(_password, &AuthFormField::submitted, _confirmation->edit(), qOverload<>(&QWidget::setFocus));
    connect(_passwordEye, &QAction::triggered, this, [this] {
        _passwordHidden = !_passwordHidden;
        _password->setHidden(_passwordHidden);
        _refreshStatusMarks();
    });
    connect(_confirmationEye, &QAction::triggered, this, [this] {
        _confirmationHidden = !_confirmationHidden;
        _confirmation->setHidden(_confirmationHidden);
        _refreshStatusMarks();
    });
    connect(_boxSubdomain, &AuthFormField::edited, this, &RegisterScreen::_onBoxSubdomainEdited);
    connect(_terms, &QCheckBox::toggled, this, [this](bool on) { _setTermsAccepted(on); });
    connect(_back, &QPushButton::clicked, this, &RegisterScreen::_handleBack);
    connect(_create, &QPushButton::clicked, this, &RegisterScreen::_handleContinue);
    return column;
}

bool RegisterScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _pagesHost && event->type() == QEvent::Resize)
        _layoutPages();
    if (watched == _termsText && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        _terms->setChecked(!_terms->isChecked());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void RegisterScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int side = ResponsiveContext(this).isTablet() ? 80 : 24;
    for (auto *l : _pageLayouts)
        l->setContentsMargins(side, 28, side, 28);
    if (_createRing)
        _createRing->move((_create->width() - _createRing->width()) / 2, (_create->height() - _createRing->height()) / 2);
}

void RegisterScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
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
    _businessPage->setGeometry(int(sign * (0 - _pageOffset) * w), 0, w, h);
    _accountPage->setGeometry(int(sign * (1 - _pageOffset) * w), 0, w, h);
    if (_createRing)
        _createRing->move((_create->width() - _createRing->width()) / 2, (_create->height() - _createRing->height()) / 2);
}

void RegisterScreen::_retranslate()
{
    if (!AppLocalizations::of(this))
        return;
    const ResponsiveContext ctx(this);
    _languageToggle->setLabel(_arabicFlag ? QStringLiteral("EN") : QStringLiteral("AR"));
    _steps->setLabels({ctx.text(QStringLiteral("Business Information"), QStringLiteral("معلومات النشاط")),
                       ctx.text(QStringLiteral("Account Information"), QStringLiteral("معلومات الحساب"))});
    _businessHeading->setText(ctx.text(QStringLiteral("Business Information"), QStringLiteral("معلومات النشاط")));
    _accountHeading->setText(ctx.text(QStringLiteral("Account Information"), QStringLiteral("معلومات الحساب")));
    const QString create = ctx.text(QStringLiteral("Create Your Account"), QStringLiteral("أنشئ حسابك"));
    _businessSubheading->setText(create);
    _accountSubheading->setText(create);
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
    _create->setText(_registering ? QString() : ctx.text(QStringLiteral("Create Account"), QStringLiteral("إنشاء حساب")));
    _subdomainBoxTitle->setText(RegisterForm::takenMessage(*ctx.l10n()));
    _refreshSubdomain();
}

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
    _boxSubdomainLine->setText(text.isEmpty() ? QString() : urlOf(text));
    for (QLabel *line : {_subdomainLine, _boxSubdomainLine, _termsText})
        alignToReadingStart(line);
    _boxSubdomainLine->setVisible(!text.isEmpty());

    const bool taken = _check->availability() == false;
    const QString takenText = RegisterForm::takenMessage(*l10n);
    // A taken mark from the last check of the form goes once the sub-domain is no longer taken.
    auto shown = [&](const std::optional<QString> &fromCheck) -> std::optional<QString> {
        if (fromCheck && (*fromCheck != takenText || taken))
            return fromCheck;
        return taken ? std::optional<QString>(takenText) : std::nullopt;
    };
    _subdomain->setError(shown(_subdomainFieldError));
    _boxSubdomain->setError(shown(_boxFieldError));

    if (_check->checking() && !_spin.isActive())
        _spin.start();
    else if (!_check->checking())
        _spin.stop();
    _refreshStatusMarks();
}

void RegisterScreen::_refreshStatusMarks()
{
    const auto theme = ResponsiveContext(this).theme();
    QIcon mark;
    QString status;
    if (_check->checking()) {
        mark = BusyRing::frame(_spinAngle, theme->colorScheme.primary, 20);
        status = QStringLiteral("checking");
    } else if (_check->availability() == true) {
        mark = materialIconImage(MaterialIcon::checkCircle, kAvailableGreen, 20);
        status = QStringLiteral("available");
    } else if (_check->availability() == false) {
        mark = materialIconImage(kCancelIcon, theme->colorScheme.error, 20);
        status = QStringLiteral("taken");
    }
    for (QAction *a : {_subdomainStatus, _boxSubdomainStatus}) {
        a->setIcon(mark);
        a->setVisible(!status.isEmpty());
        a->setProperty("status", status);
    }
    const QColor eye = theme->palette.textMuted;
    _passwordEye->setIcon(materialIconImage(_passwordHidden ? MaterialIcon::visibilityOff : MaterialIcon::visibility, eye));
    _confirmationEye->setIcon(
        materialIconImage(_confirmationHidden ? MaterialIcon::visibilityOff : MaterialIcon::visibility, eye));
}

void RegisterScreen::_goToStep(Step step)
{
    _step = step;
    _steps->setCurrentStep(step);
    _setMessage(std::nullopt);
    _businessPage->show();
    _accountPage->show();
    _slide.stop();
    _slide.setStartValue(_pageOffset);
    _slide.setEndValue(qreal(step));
    _slide.start();
}

void RegisterScreen::_handleContinue()
{
    if (_step == businessInfo) {
        if (_validateBusiness())
            _goToStep(accountInfo);
        return;
    }
    _handleRegister();
}

void RegisterScreen::_handleBack()
{
    if (_step == businessInfo)
        _leave(QStringLiteral("login"));
    else
        _goToStep(businessInfo);
}

bool RegisterScreen::_validateBusiness()
{
    const auto l10n = AppLocalizations::of(this);
    const auto company = RegisterForm::requiredError(_companyName->text(), *l10n);
    _subdomainFieldError = RegisterForm::subdomainError(_subdomain->text(), _check->availability(), *l10n);
    _companyName->setError(company);
    _refreshSubdomain();
    return !company && !_subdomainFieldError;
}

bool RegisterScreen::_validateAccount()
{
    const auto l10n = AppLocalizations::of(this);
    const auto name = RegisterForm::requiredError(_fullName->text(), *l10n);
    const auto email = RegisterForm::emailError(_email->text(), *l10n);
    const auto password = RegisterForm::passwordError(_password->text(), *l10n);
    const auto confirmation = RegisterForm::confirmationError(_confirmation->text(), _password->text(), *l10n);
    _fullName->setError(name);
    _email->setError(email);
    _password->setError(password);
    _confirmation->setError(confirmation);
    bool ok = !name && !email && !password && !confirmation;
    // While the sub-domain box is shown its field belongs to this form.
    if (_subdomainProblem) {
        _boxFieldError = RegisterForm::subdomainError(_boxSubdomain->text(), _check->availability(), *l10n);
        ok = ok && !_boxFieldError;
    }
    _refreshSubdomain();
    return ok;
}

QCoro::Task<void> RegisterScreen::_handleRegister()
{
    if (!_scope || _registering || !_validateAccount())
        co_return;
    const auto l10n = AppLocalizations::of(this);
    if (!_termsAccepted) {
        _setMessage(RegisterForm::termsSentence(*l10n));
        co_return;
    }
    _setRegistering(true);
    _setMessage(std::nullopt);
    QPointer<RegisterScreen> self(this);
    std::shared_ptr<RegisterRepository> repository = _scope->read(registerRepositoryProvider);
    auto request = repository->registerBusiness(_companyName->text().trimmed(), _subdomain->text().trimmed(),
                                                _fullName->text().trimmed(), _email->text().trimmed(), _password->text());
    const RegisterResult result = co_await request;
    if (!self || self->_left)
        co_return;
    self->_setRegistering(false);
    if (result.success) {
        const ResponsiveContext ctx(self);
        // The toast stays over the window while the sign-in screen replaces this one.
        VToast::show(self, ctx.text(QStringLiteral("Registration successful!"), QStringLiteral("تم التسجيل بنجاح!")),
                     {.kind = VToastKind::ok, .position = VToastPosition::bottomCenter});
        self->_leave(QStringLiteral("login"));
        co_return;
    }
    const QString message = result.message.value_or(QString());
    self->_setMessage(message);
    if (RegisterForm::isSubdomainProblem(message)) {
        self->_subdomainProblem = true;
        self->_boxSubdomain->setText(self->_subdomain->text());
        self->_subdomainBox->show();
        self->_check->markTaken();
    }
}

void RegisterScreen::_onCompanyNameChanged(const QString &text)
{
    const QString suggestion = RegisterForm::suggestSubdomain(text);
    _subdomain->setText(suggestion);
    _onSubdomainChanged(suggestion);
}

void RegisterScreen::_onSubdomainChanged(const QString &text)
{
    // The refusal was about the sub-domain as it stood; a changed one is checked afresh.
    if (_subdomainProblem) {
        _subdomainProblem = false;
        _subdomainBox->hide();
    }
    _boxSubdomain->setText(text);
    _check->textChanged(text);
}

void RegisterScreen::_onBoxSubdomainEdited(const QString &text)
{
    _subdomain->setText(text);
    _onSubdomainChanged(text);
    _setMessage(std::nullopt);
}

void RegisterScreen::_setMessage(std::optional<QString> message)
{
    if (message && message->isEmpty())
        message.reset();
    _message = std::move(message);
    _businessBanner->setMessage(_step == businessInfo ? _message.value_or(QString()) : QString());
    _accountBanner->setMessage(_step == accountInfo ? _message.value_or(QString()) : QString());
}

void RegisterScreen::_setTermsAccepted(bool accepted)
{
    _termsAccepted = accepted;
    if (_terms->isChecked() != accepted)
        _terms->setChecked(accepted);
    if (accepted)
        _setMessage(std::nullopt);
}

void RegisterScreen::_setRegistering(bool registering)
{
    _registering = registering;
    _back->setEnabled(!registering);
    _create->setEnabled(!registering);
    _createRing->setVisible(registering);
    _createRing->setColor(Qt::white);
    _retranslate();
}

void RegisterScreen::_toggleLocale()
{
    if (!_scope)
        return;
    const std::optional<Locale> current = _scope->read(localeProvider);
    const bool arabic = current && current->languageCode == QLatin1String("ar");
    _scope->notifier(localeProvider)->setLocale(Locale(arabic ? QStringLiteral("en") : QStringLiteral("ar")));
}

void RegisterScreen::_leave(const QString &routeName)
{
    _left = true;
    _check->textChanged(QString()); // a pending check is not sent any more
    Q_EMIT navigateRequested(routeName);
}

} // namespace velmora
