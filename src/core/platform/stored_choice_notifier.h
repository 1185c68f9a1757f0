#pragma once

// A choice of one record by its id that outlives the program, kept in the preferences under a key
// of its own: this device's warehouse, the display currency. The stored id is read once, at once;
// until then the state is none, and a choice made before the read ends wins over what it finds.
// The id is not checked against any list: one that names no record stays until it is changed.

#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace velmora {

class StoredChoiceNotifier : public StateNotifier<std::optional<QString>> {
public:
    // A failed read is logged under `component`, after `readFailure`; the state then stays none.
    StoredChoiceNotifier(QString preferenceKey, QString component, QString readFailure);
    ~StoredChoiceNotifier() override;
    void dispose() override;

    // An empty id counts as none. The state changes at once; the task completes once the
    // preference is written (removed for none).
    QCoro::Task<void> set(std::optional<QString> id);

private:
    static QCoro::Task<void> _load(StoredChoiceNotifier *self, std::shared_ptr<bool> alive, QString component, QString readFailure);

    QString _key;
    bool _chosen = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace velmora
