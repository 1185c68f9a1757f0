#pragma once

#include <QWidget>

class QLabel;

namespace velmora {

class VButton;

// The page shown for a location no route matches, in English in both languages.
class NotFoundScreen : public QWidget {
    Q_OBJECT
public:
    explicit NotFoundScreen(QString error, QWidget *parent = nullptr);

    QString message() const;
    VButton *homeButton() const { return _home; }

private:
    QLabel *_message;
    VButton *_home;
};

} // namespace velmora
