#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace velmora {

class VIcon;

// The kit's error panel: a full-width panel faintly tinted and edged in the theme's error colour,
// with the warning icon and the message in the error colour. Content a screen adds under the
// message (a field to correct, say) goes into body(). A panel that hides when empty is hidden
// while it has no message.
//
//     auto *error = new VErrorPanel(this);
//     error->setMessage(l10n->loginFailed());
class VErrorPanel : public QWidget {
    Q_OBJECT
public:
    explicit VErrorPanel(QWidget *parent = nullptr, bool hideWhenEmpty = true);

    // An empty message hides a panel that hides when empty.
    void setMessage(const QString &message);
    QString message() const;
    QLabel *messageLabel() const { return _text; }
    // The message in bold, for a panel whose message heads more content.
    void setStrong(bool strong);
    QVBoxLayout *body() const { return _body; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _applyTheme();
    bool _hideWhenEmpty;
    bool _strong = false;
    VIcon *_icon;
    QLabel *_text;
    QVBoxLayout *_body;
};

// Aligns a label's text to the layout's reading start, whatever the text's own direction.
void alignToReadingStart(QLabel *label);

} // namespace velmora
