#pragma once

#include <QIcon>
#include <QWidget>

#include <optional>

class QAction;
class QLabel;
class QLineEdit;

namespace velmora {

// The registration form's text field: the label inside the field while it is empty, floated onto
// its top edge once it holds text or has the focus; a leading icon; optional trailing actions; the
// validation message under it.
class AuthFormField : public QWidget {
    Q_OBJECT
public:
    AuthFormField(QChar glyph, const QString &objectName, QWidget *parent = nullptr);

    QLineEdit *edit() const { return _edit; }
    QString text() const;
    void setText(const QString &text);
    void setLabel(const QString &label);
    QString label() const { return _labelText; }
    // Shown inside the empty field while it has the focus.
    void setHint(const QString &hint);
    void setHidden(bool hidden);
    // Adds an action at the end of the field.
    QAction *addTrailingAction(const QIcon &icon);
    void setError(const std::optional<QString> &message);
    std::optional<QString> error() const;

Q_SIGNALS:
    // Typed or pasted by the user (not changed from code).
    void edited(const QString &text);
    void submitted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _refresh();
    void _applyTheme();

    QChar _glyph;
    QLineEdit *_edit;
    QLabel *_floating;
    QLabel *_error;
    QAction *_leading = nullptr;
    QString _labelText;
    QString _hint;
};

// Icons of the toolkit's icon font, in the theme's muted colour unless one is given.
struct AuthGlyphs {
    static constexpr char16_t store = 0xE8D1;
    static constexpr char16_t link = 0xE157;
    static constexpr char16_t person = 0xE7FD;
    static constexpr char16_t mail = 0xE158;
    static constexpr char16_t lock = 0xE897;
    static constexpr char16_t dns = 0xE875;
    static constexpr char16_t language = 0xE894;
    static constexpr char16_t visibility = 0xE8F4;
    static constexpr char16_t visibilityOff = 0xE8F5;
    static constexpr char16_t checkCircle = 0xE86C;
    static constexpr char16_t cancel = 0xE5C9;
    static constexpr char16_t warning = 0xE002;
    static constexpr char16_t errorOutline = 0xE001;

    static QIcon icon(QChar glyph, const QColor &color, int size = 20);
};

} // namespace velmora
