#include "Platform/Process/ProcessRunner.h"

namespace vesk::platform {

void FakeProcessRunner::enqueue(ProcessResult result) {
    std::lock_guard lock(mutex_);
    queued_.push_back(std::move(result));
}

void FakeProcessRunner::setHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void FakeProcessRunner::setExecutable(const std::filesystem::path& path, bool executable) {
    std::lock_guard lock(mutex_);
    if (executable) {
        executables_.insert(path);
    } else {
        executables_.erase(path);
    }
}

ProcessResult FakeProcessRunner::run(const ProcessRequest& request) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        if (!handler_) {
            if (queued_.empty()) {
                throw ProcessError(ProcessError::Case::notScripted,
                                   "No scripted result for " + request.executable.string());
            }
            ProcessResult result = std::move(queued_.front());
            queued_.pop_front();
            return result;
        }
        handler = handler_;
    }
    // Called without the lock, so a handler may use the runner itself.
    return handler(request);
}

bool FakeProcessRunner::isExecutable(const std::filesystem::path& path) const {
    std::lock_guard lock(mutex_);
    return executables_.contains(path);
}

std::vector<ProcessRequest> FakeProcessRunner::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

} // namespace vesk::platform
