#pragma once

#include <condition_variable>
#include <mutex>

namespace vesk::memory {

/// Lets any number of reads through at once, or one barrier alone. A barrier
/// that is waiting holds new reads back, so a steady stream of reads cannot
/// starve it; it runs once the reads already inside have left.
class ReadGate {
public:
    void enterRead() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !barrierWaiting_ && !barrierInside_; });
        ++readers_;
    }
    void leaveRead() {
        {
            std::lock_guard lock(mutex_);
            --readers_;
        }
        changed_.notify_all();
    }
    void enterBarrier() {
        std::unique_lock lock(mutex_);
        // One barrier at a time: the writer lock already serialises them.
        barrierWaiting_ = true;
        changed_.wait(lock, [&] { return readers_ == 0; });
        barrierWaiting_ = false;
        barrierInside_ = true;
    }
    void leaveBarrier() {
        {
            std::lock_guard lock(mutex_);
            barrierInside_ = false;
        }
        changed_.notify_all();
    }

    /// RAII forms.
    class Read {
    public:
        explicit Read(ReadGate& gate) : gate_(gate) { gate_.enterRead(); }
        ~Read() { gate_.leaveRead(); }
        Read(const Read&) = delete;
        Read& operator=(const Read&) = delete;

    private:
        ReadGate& gate_;
    };
    class Barrier {
    public:
        explicit Barrier(ReadGate& gate) : gate_(gate) { gate_.enterBarrier(); }
        ~Barrier() { gate_.leaveBarrier(); }
        Barrier(const Barrier&) = delete;
        Barrier& operator=(const Barrier&) = delete;

    private:
        ReadGate& gate_;
    };

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int readers_ = 0;
    bool barrierWaiting_ = false;
    bool barrierInside_ = false;
};

} // namespace vesk::memory
