#pragma once

#include <QObject>
#include <QString>

namespace velmora {

// The text of an input, held by the screen so that it can read and set it. A text field or search
// bar given a controller keeps it in step with what the user types.
class VTextController : public QObject {
    Q_OBJECT
public:
    explicit VTextController(const QString &text = {}, QObject *parent = nullptr);

    QString text() const { return _text; }
    // Notifies only when the text changes.
    void setText(const QString &text);
    void clear() { setText(QString()); }

Q_SIGNALS:
    void changed();

private:
    QString _text;
};

} // namespace velmora
