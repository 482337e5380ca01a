#include "Base/Concurrency/SerialExecutor.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vesk {

struct SerialExecutor::State {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> queue;
    bool accepting = true;
    bool stopping = false;
    std::thread::id workerId;
    std::thread worker;

    // The worker owns a reference to the state, so an executor destroyed from
    // its own thread (the thread is then detached) leaves nothing dangling.
    static void run(const std::shared_ptr<State>& state) {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(state->mutex);
                state->changed.wait(lock, [&] { return !state->queue.empty() || state->stopping; });
                if (state->queue.empty()) return;
                job = std::move(state->queue.front());
                state->queue.pop_front();
            }
            try {
                job();
            } catch (...) {
                // Documented: an exception escaping a submitted closure is discarded.
            }
        }
    }
};

SerialExecutor::SerialExecutor() : state_(std::make_shared<State>()) {
    std::lock_guard lock(state_->mutex);
    state_->worker = std::thread([state = state_] { State::run(state); });
    state_->workerId = state_->worker.get_id();
}

SerialExecutor::~SerialExecutor() { shutdown(Shutdown::drain); }

bool SerialExecutor::submit(std::function<void()> fn) {
    if (!fn) return false;
    auto job = [context = TaskContext::current(), fn = std::move(fn)] {
        TaskContext::Scope scope(context);
        fn();
    };
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->accepting) return false;
        state_->queue.emplace_back(std::move(job));
    }
    state_->changed.notify_one();
    return true;
}

bool SerialExecutor::isCurrent() const noexcept {
    std::lock_guard lock(state_->mutex);
    return state_->workerId == std::this_thread::get_id();
}

void SerialExecutor::shutdown(Shutdown mode) {
    std::deque<std::function<void()>> dropped; // destroyed unlocked: their destructors may fail waiters
    std::thread worker;
    const bool onWorker = isCurrent();
    {
        std::lock_guard lock(state_->mutex);
        state_->accepting = false;
        state_->stopping = true;
        if (mode == Shutdown::drop) dropped.swap(state_->queue);
        if (state_->worker.joinable()) worker = std::move(state_->worker);
    }
    state_->changed.notify_all();
    dropped.clear();
    if (!worker.joinable()) return;
    if (onWorker) {
        worker.detach();
    } else {
        worker.join();
    }
}

} // namespace vesk
