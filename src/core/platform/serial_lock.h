#pragma once

#include <QCoroTask>
#include <QPromise>

#include <deque>
#include <memory>

namespace velmora {

// Lets asynchronous operations of one object run one after the other, in the order they asked.
// A holder resumes through the event loop, never inside the release of the one before it.
class SerialLock {
public:
    class Guard {
    public:
        Guard() = default;
        explicit Guard(SerialLock *lock) : _lock(lock) {}
        Guard(Guard &&other) noexcept : _lock(std::exchange(other._lock, nullptr)) {}
        Guard &operator=(Guard &&other) noexcept
        {
            if (this != &other) {
                release();
                _lock = std::exchange(other._lock, nullptr);
            }
            return *this;
        }
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;
        ~Guard() { release(); }

        void release()
        {
            if (auto *l = std::exchange(_lock, nullptr))
                l->_release();
        }

    private:
        SerialLock *_lock = nullptr;
    };

    SerialLock() = default;
    SerialLock(const SerialLock &) = delete;
    SerialLock &operator=(const SerialLock &) = delete;

    // The lock must outlive the guard: keep it in an object that the awaiting coroutine keeps alive.
    QCoro::Task<Guard> lock();
    bool isHeld() const { return _held; }

private:
    void _release();

    bool _held = false;
    std::deque<std::shared_ptr<QPromise<void>>> _waiting;
};

} // namespace velmora
