/*
 * Builds the sign-in form and carries a sign-in through to the dashboard. Texts, the error banner
 * and the button's busy state follow values watched in the provider scope, so the sign-in code
 * writes to those values and not to the widgets. _handleLogin validates the inputs, waits for the
 * repository, has _claimDatabase settle which tenant the local database belongs to, and then
 * starts syncing before it leaves. That order matters: no sync may start until the database is
 * known to suit the tenant. The work is done in coroutines, so the screen can disappear at each
 * wait and is checked again afterwards.
 */
#include "features/auth/ui/screens/login_screen.h"

#include "core/api/endpoints.h"
#include "core/auth/auth_repository.h"
#include "core/l10n/locale_provider.h"
#include "core/platform/debug_log.h"
#include "core/platform/provider_scope.h"
#include "core/sync/engine/sync_providers.h"
#include "core/sync/engine/tenant_binding.h"
#include "core/theme/app_colors.h"
#include "features/auth/providers/login_form.h"
#include "features/auth/ui/widgets/auth_page_parts.h"
#include "features/auth/ui/widgets/locale_toggle.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_error_panel.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_logo_dot.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/v_text_field_addon.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The server icon of the tenant field.

VTextField *makeField(const QString &name, VTextFieldOptions options, QWidget *parent)
{
    // Set here for all the fields, whatever options the caller passes. The field and its inner
    // editor get related names, such as "loginEmailField" and "loginEmail".
    options.required = true;
    auto *field = new VTextField(options, parent);
    field->setObjectName(name + QStringLiteral("Field"));
    field->editor()->setObjectName(name);
    return field;
}

} // namespace

// Builds the page from top to bottom and subscribes to the scope last, because the callbacks use
// the widgets made before. The scope may be null: then nothing is watched and _handleLogin returns
// at once.
LoginScreen::LoginScreen(QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(this))
{
    setObjectName(QStringLiteral("loginScreen"));
    const auto theme = ResponsiveContext(this).theme();
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    root->addWidget(_scroll);

    auto *content = new QWidget;
    _outer = new QVBoxLayout(content);
    // This stretch and the equal one below the form keep it vertically centred when the page is
    // taller than the form; on a shorter page the scroll area takes over.
    _outer->addStretch(1);
    auto *centring = new QHBoxLayout;
    _outer->addLayout(centring);
    _outer->addStretch(1);
    auto *column = new QWidget(content);
    // The column follows the window's width up to 420 and grows no further.
    column->setMaximumWidth(420);
    centring->addWidget(column, 1);
    _scroll->setWidget(content);

    _form = columnIn(column);

    _title = new VText({}, theme->textTheme.headlineMedium.withWeight(700), column);
    _title->setAlignment(Qt::AlignHCenter);
    _subtitle = new VText({}, theme->textTheme.bodyLarge.withColor(AppColors::muted), column);
    _subtitle->setAlignment(Qt::AlignHCenter);
    // The logo goes in front of the title (_placeLogo).
    _form->addSpacing(20);
    _form->addWidget(_title);
    _form->addSpacing(6);
    _form->addWidget(_subtitle);
    _form->addSpacing(32);

    // The base domain is displayed as an add-on beside the input. _handleLogin sends just the
    // typed text, trimmed, without that ending.
    _domain = makeField(QStringLiteral("loginDomain"),
                        {.hint = QStringLiteral("your-store"),
                         .prefixIcon = MaterialIcon::dns,
                         .addon = new VTextFieldAddon(QStringLiteral(".") + Endpoints::baseDomain()),
                         .keyboardType = VKeyboardType::url,
                         .textInputAction = VTextInputAction::next},
                        column);
    _email = makeField(QStringLiteral("loginEmail"),
                       {.prefixIcon = MaterialIcon::person,
                        .keyboardType = VKeyboardType::email,
                        .textInputAction = VTextInputAction::next},
                       column);
    // Made before the password field, which takes it as its suffix icon. The callback uses
    // _password, but runs on a press, when that pointer has long been set.
    _eye = new VIconButton(VIconData::eyeOff, [this] {
        _passwordHidden = !_passwordHidden;
        _password->setObscureText(_passwordHidden);
        _eye->setIcon(_passwordHidden ? VIconData::eyeOff : VIconData::eye);
    });
    _eye->setObjectName(QStringLiteral("loginPasswordEye"));
    _password = makeField(QStringLiteral("loginPassword"),
                          {.prefixIcon = MaterialIcon::lock,
                           .suffixIcon = _eye,
                           .obscureText = true,
                           .textInputAction = VTextInputAction::done,
                           // From the keyboard a sign-in starts whatever the busy flag.
                           .onSubmitted = [this](const QString &) { _handleLogin(); }},
                          column);
    // The validators read the flag or the text table when they run, not now, so a change of
    // language applies to the next check without setting them again.
    _domain->setValidator([this](const QString &t) { return LoginForm::domainError(t, _arabicFlag); });
    _email->setValidator([this](const QString &t) { return LoginForm::emailOrUsernameError(t, *AppLocalizations::of(this)); });
    _password->setValidator([this](const QString &t) { return LoginForm::passwordError(t, *AppLocalizations::of(this)); });
    // Submitting a field moves the focus on, from domain to e-mail to password; submitting the
    // password starts the sign-in. qOverload<> picks the setFocus slot that takes no arguments.
    connect(_domain, &VTextField::submitted, _email->editor(), qOverload<>(&QWidget::setFocus));
    connect(_email, &VTextField::submitted, _password->editor(), qOverload<>(&QWidget::setFocus));
    for (auto *f : {_domain, _email, _password}) {
        _form->addWidget(f);
        _form->addSpacing(f == _password ? 4 : 16);
    }

    _forgot = new VButton({}, [] {}, {.variant = VButtonVariant::ghost, .size = VButtonSize::sm, .color = AppColors::primary},
                          column);
    _forgot->setObjectName(QStringLiteral("loginForgotPassword"));
    _form->addWidget(_forgot, 0, Qt::AlignTrailing);
    _form->addSpacing(12);

    _error = authErrorBanner(column, QStringLiteral("authErrorBanner"));
    _form->addWidget(_error);
    _form->addSpacing(16);

    _signIn = new VButton({}, [this] { _handleLogin(); },
                          {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .expanded = true}, column);
    _signIn->setObjectName(QStringLiteral("loginSignIn"));
    _form->addWidget(_signIn);
    _form->addSpacing(24);

    auto *promptRow = rowIn(nullptr, {}, 2);
    promptRow->addStretch(1);
    _prompt = new VText({}, theme->textTheme.bodyMedium.withColor(AppColors::muted), column);
    _createAccount = new VButton({}, [this] { _leave(QStringLiteral("register")); },
                                 {.variant = VButtonVariant::ghost, .size = VButtonSize::sm, .color = AppColors::primary},
                                 column);
    _createAccount->setObjectName(QStringLiteral("loginCreateAccount"));
    promptRow->addWidget(_prompt, 0, Qt::AlignVCenter);
    promptRow->addWidget(_createAccount, 0, Qt::AlignVCenter);
    promptRow->addStretch(1);
    _form->addLayout(promptRow);

    // A child of the screen and not of the column, so it floats over the scroll area and does not
    // scroll along. No layout manages it, which is why _placeToggle must set its position.
    _languageToggle = new LocaleToggle(_scope, this);
    _languageToggle->setObjectName(QStringLiteral("loginLanguageToggle"));

    // Needs _form and _title to exist, as it inserts into the one and takes its parent from the
    // other.
    _placeLogo();
    if (_scope) {
        _scope->watch(this, localeProvider, [this](const std::optional<Locale> &locale) {
            // With no stored locale the flag is false and the English side applies. It is set
            // before the two calls below because both read it.
            _arabicFlag = locale && locale->languageCode == QLatin1String("ar");
            _retranslate();
            _placeToggle();
        });
        // No error becomes an empty text for the banner.
        _scope->watch(this, loginErrorProvider,
                      [this](const std::optional<QString> &message) { _error->setMessage(message.value_or(QString())); });
        _scope->watch(this, loginLoadingProvider, [this](bool loading) { _signIn->setLoading(loading); });
    }
    ResponsiveContext::watchL10n(this, [this](const AppLocalizations &) { _retranslate(); });
}

LoginScreen::~LoginScreen() = default;

void LoginScreen::_retranslate()
{
    // Without a text table the labels stay as they are.
    if (!AppLocalizations::of(this))
        return;
    const ResponsiveContext ctx(this);
    _title->setText(ctx.text(QStringLiteral("Welcome Back"), QStringLiteral("مرحباً بعودتك")));
    _subtitle->setText(ctx.text(QStringLiteral("Login"), QStringLiteral("تسجيل الدخول")));
    // The domain's label follows the stored language, not the table in use.
    _domain->setLabel(_arabicFlag ? QStringLiteral("اسم النطاق") : QStringLiteral("TENANT DOMAIN"));
    _email->setLabel(ctx.text(QStringLiteral("EMAIL OR USERNAME"), QStringLiteral("البريد أو اسم المستخدم")));
    _password->setLabel(ctx.text(QStringLiteral("PASSWORD"), QStringLiteral("كلمة المرور")));
    _forgot->setLabel(ctx.text(QStringLiteral("Forgot Password?"), QStringLiteral("نسيت كلمة المرور؟")));
    _signIn->setLabel(ctx.text(QStringLiteral("Sign In"), QStringLiteral("تسجيل الدخول")));
    _prompt->setText(ctx.text(QStringLiteral("Don't have an account?"), QStringLiteral("ليس لديك حساب؟")));
    _createAccount->setLabel(ctx.text(QStringLiteral("Create Account"), QStringLiteral("إنشاء حساب")));
    _placeToggle();
}

void LoginScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // On a page 360 wide that is not a tablet, the margins leave 360 - 2 * 24 = 312 for the
    // column.
    const int side = ResponsiveContext(this).isTablet() ? 80 : 24;
    _outer->setContentsMargins(side, 32, side, 32);
    _placeLogo();
    _placeToggle();
}

void LoginScreen::_placeLogo()
{
    const qreal size = ResponsiveContext(this).isTablet() ? 80 : 64;
    // Resize events come in quick succession, so the logo is rebuilt just when its size switches
    // between 64 and 80.
    if (_logo && _logo->dotSize() == size)
        return;
    // On the first call the pointer is null and the delete does nothing. Later, deleting the
    // widget also takes it out of the layout, so no empty place is left behind.
    delete _logo;
    _logo = new VLogoDot(size, VLogoTone::accent, QStringLiteral("ف"), _title->parentWidget());
    _logo->setObjectName(QStringLiteral("loginLogo"));
    // Index 0 puts it before the spacing of 20 that precedes the title, so a rebuilt logo returns
    // to the same place.
    _form->insertWidget(0, _logo, 0, Qt::AlignHCenter);
}

void LoginScreen::_placeToggle()
{
    // Must come before the position is worked out, which uses the toggle's width. On a screen 400
    // wide with a toggle of 60, the English position is 400 - 60 - 12 = 328.
    _languageToggle->adjustSize();
    // Over the content, 12 from the top: the right edge in English, the left one in Arabic.
    const int x = _arabicFlag ? 12 : width() - _languageToggle->width() - 12;
    _languageToggle->move(x, 12);
    // Keeps it above its sibling, the scroll area, which fills the whole screen.
    _languageToggle->raise();
}

// Runs as a coroutine whose callers do not wait for it. Up to the first co_await the screen surely
// exists; after that its members are reached through self, once self has been checked.
QCoro::Task<void> LoginScreen::_handleLogin()
{
    // A failed field ends the sign-in before the error and busy values are touched.
    if (!_scope || !VTextField::validateAll(this))
        co_return;
    QPointer<LoginScreen> self(this);
    // Both handles are fetched before the wait, so using them afterwards does not go through the
    // screen.
    auto error = _scope->notifier(loginErrorProvider);
    auto loading = _scope->notifier(loginLoadingProvider);
    error->set(std::nullopt);
    loading->set(true);
    std::shared_ptr<AuthRepository> repository = _scope->read(authRepositoryProvider);
    // The password is passed as typed, matching its check, which counts spaces. The other two are
    // trimmed.
    auto signIn = repository->login(_email->text().trimmed(), _password->text(), _domain->text().trimmed());
    const LoginResult result = co_await signIn;
    // Comes before the check of self, so the busy value is also reset for a sign-in whose screen
    // has gone.
    loading->set(false);
    // A sign-in the user walked away from is stored, but leads nowhere.
    if (!self || self->_left)
        co_return;
    if (result.success) {
        // Has to finish before _triggerInitialSync; otherwise another tenant's local data could be
        // synced under this sign-in.
        auto claim = _claimDatabase(self, self->_scope);
        const bool proceed = co_await claim;
        // Checked anew, because the claim may have waited for a dialog or a sign-out. When proceed
        // is false, neither the sync nor the move to the dashboard happens.
        if (!self || self->_left || !proceed)
            co_return;
        self->_triggerInitialSync();
        self->_leave(QStringLiteral("dashboard"));
        co_return;
    }
    if (result.errorMessage)
        error->set(result.errorMessage);
}

// Decides whether this sign-in may use the local database. Any match but Other goes on at once.
// For Other the user is asked, and agreement moves the old data aside. An unreadable owner, a
// refusal and a failed move all end in the same sign-out at the bottom. It is static and works on
// self and scope, so nothing reaches through a screen that may be gone.
QCoro::Task<bool> LoginScreen::_claimDatabase(QPointer<LoginScreen> self, ProviderScope *scope)
{
    const AuthState auth = scope->read(authStateProvider);
    if (!auth.tenantDomain)
        co_return false;
    const QString tenant = *auth.tenantDomain;
    auto error = scope->notifier(loginErrorProvider);
    std::shared_ptr<TenantBinding> binding = scope->read(tenantBindingProvider);
    // Stays empty if the check throws, which keeps "owner unknown" apart from "owned by another
    // tenant".
    std::optional<TenantCheck> check;
    try {
        auto checking = binding->check(tenant);
        check = co_await checking;
    } catch (const std::exception &e) {
        // Unknown owner: nothing may be sent, so the sign-in does not go on.
        debugLog(QStringLiteral("LoginScreen"), QStringLiteral("could not read the database's tenant: ") + QString::fromUtf8(e.what()));
    }
    // A screen gone meanwhile (the program quitting) may have taken the scope with it.
    if (!self)
        co_return false;
    if (check && check->match != TenantMatch::Other)
        co_return true;
    // Empty when the owner is unknown; the choice of the final message depends on that.
    const QString owner = check && check->boundTenant ? *check->boundTenant : QString();
    bool setAside = false;
    // Without a check result there is no question to ask: setAside stays false and the code goes
    // on to the sign-out.
    if (check && self) {
        ResponsiveContext ctx(self);
        const QString body =
            ctx.text(QStringLiteral("This device holds the data of ") + owner + QStringLiteral(". To work with ") + tenant
                         + QStringLiteral(", that data will be kept in a file of its own beside the database and a new, empty "
                                          "database started. Nothing of ")
                         + owner + QStringLiteral(" is sent to ") + tenant + QStringLiteral("."),
                     QStringLiteral("يحتوي هذا الجهاز على بيانات ") + owner + QStringLiteral(". للعمل مع ") + tenant
                         + QStringLiteral(" ستُحفظ تلك البيانات في ملف مستقل بجانب قاعدة البيانات وتبدأ قاعدة بيانات جديدة فارغة. "
                                          "لن يُرسل شيء من ")
                         + owner + QStringLiteral(" إلى ") + tenant + QStringLiteral("."));
        const QString heading = ctx.text(QStringLiteral("Data of another business"), QStringLiteral("بيانات نشاط تجاري آخر"));
        VConfirmOptions options;
        // The cancel button is worded as a sign-out because that is what refusing leads to below.
        options.cancelLabel = ctx.text(QStringLiteral("Sign out"), QStringLiteral("تسجيل الخروج"));
        options.confirmLabel = ctx.text(QStringLiteral("Set aside and continue"), QStringLiteral("حفظ جانباً والمتابعة"));
        auto ask = VConfirmDialog::show(self, body, heading, options);
        setAside = co_await ask;
        // The dialog can stay open for a long time, and the screen may be gone when it closes.
        if (!self)
            co_return false;
    }
    if (setAside) {
        try {
            auto moving = TenantBinding::setAside(scope, tenant);
            co_await moving;
            // Reached when the move did not throw. After an exception the code falls through to
            // the sign-out, as if the user had refused.
            co_return true;
        } catch (const std::exception &e) {
            debugLog(QStringLiteral("LoginScreen"), QStringLiteral("could not set the data aside: ") + QString::fromUtf8(e.what()));
        }
    }
    // Signed out again: the old tenant's data stays where it is, and nothing of it was sent.
    auto logout = scope->notifier(authStateProvider)->logout();
    co_await logout;
    // The screen may have vanished during the sign-out; the message is then in English.
    const bool arabic = self && ResponsiveContext(self).isRtl();
    // With an owner "shop-a" the English text reads "This device holds the data of shop-a. You
    // were signed out." With no owner known it says that the data could not be checked.
    const QString message = owner.isEmpty()
        ? (arabic ? QStringLiteral("تعذر التحقق من بيانات هذا الجهاز. تم تسجيل الخروج.")
                  : QStringLiteral("The data on this device could not be checked. You were signed out."))
        : (arabic ? QStringLiteral("يحتوي هذا الجهاز على بيانات ") + owner + QStringLiteral(". تم تسجيل الخروج.")
                  : QStringLiteral("This device holds the data of ") + owner + QStringLiteral(". You were signed out."));
    error->set(message);
    co_return false;
}

void LoginScreen::_triggerInitialSync()
{
    if (!_scope)
        return;
    // The first cycle runs on while the dashboard opens; polling starts with its default interval.
    auto engine = _scope->read(syncEngineProvider);
    // The task captures the engine and not this, so the cycle does not depend on the screen, which
    // is left right afterwards.
    engine->startSessionTask(QStringLiteral("first sync cycle"), [engine] { return engine->fullSync(); });
    engine->startPeriodicSync();
}

void LoginScreen::_leave(const QString &routeName)
{
    // Set before the signal, whose receivers may act on it immediately. A sign-in still waiting
    // finds the flag when it resumes and goes no further, for example after "Create Account" was
    // pressed.
    _left = true;
    Q_EMIT navigateRequested(routeName);
}

} // namespace velmora
