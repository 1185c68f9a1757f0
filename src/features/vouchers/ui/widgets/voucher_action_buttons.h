#pragma once

// What can be done to a voucher from its detail: a draft is approved or deleted, an approved
// voucher reversed. A voucher that was reversed, or that reverses another, offers nothing, and
// neither does any other status.

#include <QString>
#include <QWidget>

#include <functional>

namespace velmora {

class VButton;

class VoucherActionButtons : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onApprove;
        std::function<void()> onReverse;
        std::function<void()> onDelete;
    };

    VoucherActionButtons(QString status, bool isLoading, bool isReversed, bool isReversal, Actions actions, QWidget *parent = nullptr);

    // Null when not offered.
    VButton *approveButton() const { return _approve; }
    VButton *deleteButton() const { return _delete; }
    VButton *reverseButton() const { return _reverse; }
    // The labels of the buttons shown, in order.
    QStringList shownLabels() const;

private:
    VButton *_approve = nullptr;
    VButton *_delete = nullptr;
    VButton *_reverse = nullptr;
};

} // namespace velmora
