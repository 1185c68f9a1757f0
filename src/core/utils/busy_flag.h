#pragma once

namespace velmora {

// Raises a busy flag for as long as it lives: the flag falls however the work it covers ends, an
// early return and a failure included. Whoever owns the flag must outlive it.
class BusyFlag {
public:
    explicit BusyFlag(bool &flag) : _flag(flag) { _flag = true; }
    ~BusyFlag() { _flag = false; }
    BusyFlag(const BusyFlag &) = delete;
    BusyFlag &operator=(const BusyFlag &) = delete;

private:
    bool &_flag;
};

} // namespace velmora
