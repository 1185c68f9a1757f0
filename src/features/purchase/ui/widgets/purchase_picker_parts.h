#pragma once

// What the purchase pickers and cards build alike: the round letter before a supplier's name, and
// a live read whose failure leaves a line in the log and shows the picker empty rather than
// waiting on it for ever.

#include "core/db/query_executor.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/utils/while_alive.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <utility>
#include <vector>

namespace velmora {

// A filled circle of `size` with the letter in its middle.
class LetterBadge : public QWidget {
public:
    LetterBadge(QString letter, QColor fill, QColor ink, QFont font, int size, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString _letter;
    QColor _fill, _ink;
    QFont _font;
};

// Follows the live read `watch(onRows, onError)` starts for `owner`: its rows go to `show` while
// the owner lives. A read that fails, or cannot start, logs its reason under `component` and shows
// no rows.
template <typename Row, typename Watch>
WatchSubscription followLogged(QObject *owner, const QString &component, Watch watch, std::function<void(std::vector<Row>)> show)
{
    try {
        return watch(whileAlive(owner, show), whileAlive(owner, [component, show](std::exception_ptr error) {
                         debugLog(component, exceptionText(error));
                         show({});
                     }));
    } catch (...) {
        debugLog(component, exceptionText(std::current_exception()));
        show({});
        return {};
    }
}

} // namespace velmora
