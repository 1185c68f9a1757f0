#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace velmora {

// The page shown for a location no route matches, in English in both languages.
class NotFoundScreen : public QWidget {
    Q_OBJECT
public:
    explicit NotFoundScreen(QString error, QWidget *parent = nullptr);

    QString message() const;
    QPushButton *homeButton() const { return _home; }

private:
    QLabel *_message;
    QPushButton *_home;
};

} // namespace velmora
