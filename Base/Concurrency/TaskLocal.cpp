#include "Base/Concurrency/TaskLocal.h"

#include <atomic>

namespace vesk {
namespace detail {

TaskLocalChain& currentTaskLocalChain() noexcept {
    thread_local TaskLocalChain chain;
    return chain;
}

std::uint64_t nextTaskLocalKey() noexcept {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

const void* findTaskLocal(std::uint64_t key) noexcept {
    for (const TaskLocalNode* node = currentTaskLocalChain().get(); node; node = node->outer.get()) {
        if (node->key == key) return node->value.get();
    }
    return nullptr;
}

TaskLocalPush::TaskLocalPush(std::uint64_t key, std::shared_ptr<const void> value)
    : saved_(currentTaskLocalChain()) {
    currentTaskLocalChain() = std::make_shared<const TaskLocalNode>(TaskLocalNode{key, std::move(value), saved_});
}

TaskLocalPush::~TaskLocalPush() { currentTaskLocalChain() = std::move(saved_); }

} // namespace detail

TaskContext::Scope::Scope(const TaskContext& context) : saved_(detail::currentTaskLocalChain()) {
    detail::currentTaskLocalChain() = context.chain_;
}

TaskContext::Scope::~Scope() { detail::currentTaskLocalChain() = std::move(saved_); }

} // namespace vesk
