#pragma once

#include <QCoroTask>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace velmora {

class LocaleToggle;
class VErrorPanel;
class ProviderScope;
class VButton;
class VChip;
class VIconButton;
class VLogoDot;
class VText;
class VTextField;

// The sign-in screen: the tenant's domain, an e-mail address or user name and a password. It
// checks the three inputs, shows the sign-in's progress and error, and on success starts the first
// sync and change polling and opens the dashboard. The sign-in itself, and the wording of its
// errors, belong to AuthRepository::login.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(QWidget *parent = nullptr);
    ~LoginScreen() override;

Q_SIGNALS:
    // Go to the route of this name, replacing this screen.
    void navigateRequested(const QString &routeName);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<void> _handleLogin();
    // The database belongs to one tenant: a sign-in to another goes on only once the user has
    // agreed to set the old tenant's data aside. False when the user is signed out again.
    static QCoro::Task<bool> _claimDatabase(QPointer<LoginScreen> self, ProviderScope *scope);
    void _triggerInitialSync();
    void _retranslate();
    void _placeToggle();
    void _placeLogo();
    void _leave(const QString &routeName);

    ProviderScope *_scope;
    bool _arabicFlag = false;
    bool _passwordHidden = true;
    bool _left = false;

    QScrollArea *_scroll = nullptr;
    QVBoxLayout *_outer = nullptr;
    QVBoxLayout *_form = nullptr;
    VLogoDot *_logo = nullptr;
    VText *_title = nullptr;
    VText *_subtitle = nullptr;
    VTextField *_domain = nullptr;
    VTextField *_email = nullptr;
    VTextField *_password = nullptr;
    VIconButton *_eye = nullptr;
    VButton *_forgot = nullptr;
    VErrorPanel *_error = nullptr;
    VButton *_signIn = nullptr;
    VText *_prompt = nullptr;
    VButton *_createAccount = nullptr;
    LocaleToggle *_languageToggle = nullptr;
};

} // namespace velmora
