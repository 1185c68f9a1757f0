#include "features/auth/ui/screens/login_screen.h"

#include "core/api/endpoints.h"
#include "core/auth/auth_repository.h"
#include "core/l10n/locale_provider.h"
#include "core/platform/debug_log.h"
#include "core/platform/provider_scope.h"
#include "features/auth/providers/login_form.h"
#include "features/auth/ui/widgets/auth_error_banner.h"
#include "shared/extensions/responsive_context.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora {

struct LoginScreen::Field {
    QWidget *box = nullptr;
    QLabel *label = nullptr;
    QLineEdit *edit = nullptr;
    QLabel *error = nullptr;

    void setError(const std::optional<QString> &message)
    {
        error->setText(message.value_or(QString()));
        error->setVisible(message.has_value());
    }
};

namespace {

std::unique_ptr<LoginScreen::Field> makeField(QWidget *parent, const QString &name)
{
    auto f = std::make_unique<LoginScreen::Field>();
    f->box = new QWidget(parent);
    auto *col = new QVBoxLayout(f->box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    f->label = new QLabel(f->box);
    f->label->setTextFormat(Qt::RichText);
    f->edit = new QLineEdit(f->box);
    f->edit->setObjectName(name);
    f->error = new QLabel(f->box);
    f->error->setObjectName(name + QStringLiteral("Error"));
    f->error->setWordWrap(true);
    f->error->setVisible(false);
    col->addWidget(f->label);
    col->addWidget(f->edit);
    col->addWidget(f->error);
    return f;
}

} // namespace

LoginScreen::LoginScreen(QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(this))
{
    setObjectName(QStringLiteral("loginScreen"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    root->addWidget(_scroll);

    auto *content = new QWidget;
    _outer = new QVBoxLayout(content);
    _outer->addStretch(1);
    auto *centring = new QHBoxLayout;
    _outer->addLayout(centring);
    _outer->addStretch(1);
    auto *column = new QWidget(content);
    column->setMaximumWidth(420);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centring->addStretch(0);
    centring->addWidget(column, 1);
    centring->addStretch(0);
    _scroll->setWidget(content);

    auto *form = new QVBoxLayout(column);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(16);

    _logo = new QWidget(column);
    _title = new QLabel(column);
    _title->setAlignment(Qt::AlignHCenter);
    _subtitle = new QLabel(column);
    _subtitle->setAlignment(Qt::AlignHCenter);
    form->addWidget(_logo, 0, Qt::AlignHCenter);
    form->addWidget(_title);
    form->addWidget(_subtitle);

    _domain = makeField(column, QStringLiteral("loginDomain"));
    _email = makeField(column, QStringLiteral("loginEmail"));
    _password = makeField(column, QStringLiteral("loginPassword"));
    _password->edit->setEchoMode(QLineEdit::Password);
    _eye = new QPushButton(_password->edit);
    _eye->setObjectName(QStringLiteral("loginPasswordEye"));
    form->addWidget(_domain->box);
    form->addWidget(_email->box);
    form->addWidget(_password->box);

    _forgot = new QPushButton(column);
    _forgot->setObjectName(QStringLiteral("loginForgotPassword"));
    _forgot->setFlat(true);
    form->addWidget(_forgot, 0, Qt::AlignTrailing);

    _error = new AuthErrorBanner(column);
    form->addWidget(_error);

    _signIn = new QPushButton(column);
    _signIn->setObjectName(QStringLiteral("loginSignIn"));
    form->addWidget(_signIn);

    auto *promptRow = new QHBoxLayout;
    promptRow->addStretch(1);
    _prompt = new QLabel(column);
    _createAccount = new QPushButton(column);
    _createAccount->setObjectName(QStringLiteral("loginCreateAccount"));
    _createAccount->setFlat(true);
    promptRow->addWidget(_prompt);
    promptRow->addWidget(_createAccount);
    promptRow->addStretch(1);
    form->addLayout(promptRow);

    _languageToggle = new QPushButton(this);
    _languageToggle->setObjectName(QStringLiteral("loginLanguageToggle"));

    // Keyboard: the first two fields move on, the password signs in (whatever the busy flag).
    connect(_domain->edit, &QLineEdit::returnPressed, _email->edit, qOverload<>(&QWidget::setFocus));
    connect(_email->edit, &QLineEdit::returnPressed, _password->edit, qOverload<>(&QWidget::setFocus));
    connect(_password->edit, &QLineEdit::returnPressed, this, [this] { _handleLogin(); });
    connect(_signIn, &QPushButton::clicked, this, [this] { _handleLogin(); });
    connect(_eye, &QPushButton::clicked, this, [this] {
        _passwordHidden = !_passwordHidden;
        _password->edit->setEchoMode(_passwordHidden ? QLineEdit::Password : QLineEdit::Normal);
        _retranslate();
    });
    connect(_createAccount, &QPushButton::clicked, this, [this] { _leave(QStringLiteral("register")); });
    connect(_languageToggle, &QPushButton::clicked, this, [this] { _toggleLocale(); });

    if (_scope) {
        _scope->watch(this, localeProvider, [this](const std::optional<Locale> &locale) {
            _arabicFlag = locale && locale->languageCode == QLatin1String("ar");
            _retranslate();
            _placeToggle();
        });
        _scope->watch(this, loginErrorProvider,
                      [this](const std::optional<QString> &message) { _error->setMessage(message.value_or(QString())); });
        _scope->watch(this, loginLoadingProvider, [this](bool loading) { _signIn->setEnabled(!loading); });
    }
    ResponsiveContext::watchL10n(this, [this](const AppLocalizations &) { _retranslate(); });
}

LoginScreen::~LoginScreen() = default;

void LoginScreen::_retranslate()
{
    const ResponsiveContext ctx(this);
    if (!AppLocalizations::of(this))
        return;
    auto required = [](const QString &label) -> QString {
        return label.toHtmlEscaped() + QStringLiteral("<span style='color:#B4503B'> *</span>");
    };
    _title->setText(ctx.text(QStringLiteral("Welcome Back"), QStringLiteral("مرحباً بعودتك")));
    _subtitle->setText(ctx.text(QStringLiteral("Login"), QStringLiteral("تسجيل الدخول")));
    _domain->label->setText(required(_arabicFlag ? QStringLiteral("اسم النطاق") : QStringLiteral("TENANT DOMAIN")));
    _domain->edit->setPlaceholderText(QStringLiteral("your-store"));
    _email->label->setText(required(ctx.text(QStringLiteral("EMAIL OR USERNAME"), QStringLiteral("البريد أو اسم المستخدم"))));
    _password->label->setText(required(ctx.text(QStringLiteral("PASSWORD"), QStringLiteral("كلمة المرور"))));
    _forgot->setText(ctx.text(QStringLiteral("Forgot Password?"), QStringLiteral("نسيت كلمة المرور؟")));
    _signIn->setText(ctx.text(QStringLiteral("Sign In"), QStringLiteral("تسجيل الدخول")));
    _prompt->setText(ctx.text(QStringLiteral("Don't have an account?"), QStringLiteral("ليس لديك حساب؟")));
    _createAccount->setText(ctx.text(QStringLiteral("Create Account"), QStringLiteral("إنشاء حساب")));
    _languageToggle->setText(_arabicFlag ? QStringLiteral("EN") : QStringLiteral("AR"));
}

void LoginScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const ResponsiveContext ctx(this);
    const int side = ctx.isTablet() ? 80 : 24;
    _outer->setContentsMargins(side, 32, side, 32);
    _placeToggle();
}

void LoginScreen::_placeToggle()
{
    _languageToggle->adjustSize();
    const int x = _arabicFlag ? 12 : width() - _languageToggle->width() - 12;
    _languageToggle->move(x, 12);
    _languageToggle->raise();
}

bool LoginScreen::_validate()
{
    const auto l10n = AppLocalizations::of(this);
    const auto domain = LoginForm::domainError(_domain->edit->text(), _arabicFlag);
    const auto email = LoginForm::emailOrUsernameError(_email->edit->text(), *l10n);
    const auto password = LoginForm::passwordError(_password->edit->text(), *l10n);
    _domain->setError(domain);
    _email->setError(email);
    _password->setError(password);
    return !domain && !email && !password;
}

QCoro::Task<void> LoginScreen::_handleLogin()
{
    if (!_scope || !_validate())
        co_return;
    QPointer<LoginScreen> self(this);
    auto error = _scope->notifier(loginErrorProvider);
    auto loading = _scope->notifier(loginLoadingProvider);
    error->set(std::nullopt);
    loading->set(true);
    std::shared_ptr<AuthRepository> repository = _scope->read(authRepositoryProvider);
    auto signIn = repository->login(_email->edit->text().trimmed(), _password->edit->text(), _domain->edit->text().trimmed());
    const LoginResult result = co_await signIn;
    loading->set(false);
    if (!self || self->_left)
        co_return;
    if (result.success) {
        self->_triggerInitialSync();
        self->_leave(QStringLiteral("dashboard"));
        co_return;
    }
    if (result.errorMessage)
        error->set(result.errorMessage);
}

void LoginScreen::_triggerInitialSync()
{
    debugLog(QStringLiteral("LoginScreen"), QStringLiteral("initial sync not available yet"));
}

void LoginScreen::_toggleLocale()
{
    if (!_scope)
        return;
    const std::optional<Locale> current = _scope->read(localeProvider);
    const bool arabic = current && current->languageCode == QLatin1String("ar");
    _scope->notifier(localeProvider)->setLocale(Locale(arabic ? QStringLiteral("en") : QStringLiteral("ar")));
}

void LoginScreen::_leave(const QString &routeName)
{
    _left = true;
    Q_EMIT navigateRequested(routeName);
}

} // namespace velmora
