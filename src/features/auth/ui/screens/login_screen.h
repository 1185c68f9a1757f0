#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace velmora {

class AuthErrorBanner;
class ProviderScope;

// The sign-in screen: the tenant's domain, an e-mail address or user name and a password. It
// checks the three inputs, shows the sign-in's progress and error, and on success starts the first
// sync and change polling and opens the dashboard. The sign-in itself, and the wording of its
// errors, belong to AuthRepository::login.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(QWidget *parent = nullptr);
    ~LoginScreen() override;

    struct Field;

Q_SIGNALS:
    // Go to the route of this name, replacing this screen.
    void navigateRequested(const QString &routeName);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<void> _handleLogin();
    void _triggerInitialSync();
    void _toggleLocale();
    bool _validate();
    void _retranslate();
    void _placeToggle();
    void _leave(const QString &routeName);

    ProviderScope *_scope;
    bool _arabicFlag = false;
    bool _passwordHidden = true;
    bool _left = false;

    QScrollArea *_scroll = nullptr;
    QVBoxLayout *_outer = nullptr;
    QWidget *_logo = nullptr;
    QLabel *_title = nullptr;
    QLabel *_subtitle = nullptr;
    std::unique_ptr<Field> _domain, _email, _password;
    QPushButton *_eye = nullptr;
    QPushButton *_forgot = nullptr;
    AuthErrorBanner *_error = nullptr;
    QPushButton *_signIn = nullptr;
    QLabel *_prompt = nullptr;
    QPushButton *_createAccount = nullptr;
    QPushButton *_languageToggle = nullptr;
};

} // namespace velmora
