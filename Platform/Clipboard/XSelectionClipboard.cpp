#include "Platform/Clipboard/Clipboard.h"

#include <chrono>

namespace vesk::platform {

namespace {
constexpr std::chrono::milliseconds kTimeout{3000};
}

XSelectionClipboard::XSelectionClipboard(std::shared_ptr<ProcessRunner> runner, std::filesystem::path executable)
    : runner_(std::move(runner)), executable_(std::move(executable)) {}

std::optional<ProcessResult> XSelectionClipboard::run(std::vector<std::string> arguments, std::string input) {
    if (!runner_ || !runner_->isExecutable(executable_)) return std::nullopt;
    ProcessRequest request;
    request.executable = executable_;
    request.arguments = std::move(arguments);
    request.standardInput = std::move(input);
    request.timeout = kTimeout;
    try {
        return runner_->run(request);
    } catch (const ProcessError&) {
        return std::nullopt;
    }
}

void XSelectionClipboard::clearContents() { run({"--clipboard", "--clear"}, {}); }

bool XSelectionClipboard::setString(const std::string& text) {
    const auto result = run({"--clipboard", "--input"}, text);
    return result && result->succeeded();
}

std::optional<std::string> XSelectionClipboard::string() {
    auto result = run({"--clipboard", "--output"}, {});
    if (!result || !result->succeeded() || result->standardOutputTruncated) return std::nullopt;
    return std::move(result->standardOutput);
}

} // namespace vesk::platform
