#pragma once

#include "shared/widgets/v_text.h"

#include <optional>

namespace velmora {

// An amount as whole units with digit grouping ("1,235" for 1234.56), in the mono typeface,
// always left to right.
//
//     auto *due = new VAmountText(balance, VTextStyleOverride{.color = AppColors::errorDeep});
class VAmountText : public VText {
    Q_OBJECT
public:
    explicit VAmountText(double amount, std::optional<VTextStyleOverride> style = std::nullopt, QWidget *parent = nullptr);

    double amount() const { return _amount; }
    void setAmount(double amount);
    static QString format(double amount);

private:
    void _restyle();
    double _amount;
    std::optional<VTextStyleOverride> _override;
};

} // namespace velmora
