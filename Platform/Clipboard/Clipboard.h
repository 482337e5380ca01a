#pragma once

#include "Platform/Process/ProcessRunner.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vesk::platform {

/// The user's general clipboard, plain text only. Callers serialise their
/// clear-write-read sequences themselves; each call is safe on any thread.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    /// Empties the clipboard (best effort).
    virtual void clearContents() = 0;
    /// Puts `text` on the clipboard as plain text; whether it was accepted.
    virtual bool setString(const std::string& text) = 0;
    /// The plain text on the clipboard, or nothing when there is none or it
    /// cannot be read.
    virtual std::optional<std::string> string() = 0;
};

/// The X11 CLIPBOARD selection through `xsel` (run only when present at
/// `executable`). xsel keeps serving the selection from a detached process of
/// its own after it returns. Without the tool, or without a display, nothing
/// is accepted and nothing is read.
class XSelectionClipboard final : public Clipboard {
public:
    explicit XSelectionClipboard(std::shared_ptr<ProcessRunner> runner,
                                 std::filesystem::path executable = "/usr/bin/xsel");

    void clearContents() override;
    bool setString(const std::string& text) override;
    std::optional<std::string> string() override;

private:
    std::optional<ProcessResult> run(std::vector<std::string> arguments, std::string input);

    std::shared_ptr<ProcessRunner> runner_;
    std::filesystem::path executable_;
};

/// An in-memory clipboard for tests: records calls and can be told to refuse
/// writes or to change its contents between a write and the next read (as
/// another application would).
class FakeClipboard final : public Clipboard {
public:
    void clearContents() override;
    bool setString(const std::string& text) override;
    std::optional<std::string> string() override;

    /// Refuse (or accept again) every write.
    void setRefusesWrites(bool refuses);
    /// The next read finds `text` (or nothing) instead of what was written.
    void replaceBeforeNextRead(std::optional<std::string> text);
    /// What the clipboard holds now.
    std::optional<std::string> contents() const;
    /// "clear", "set", "read" for every call so far.
    std::vector<std::string> calls() const;

private:
    mutable std::mutex mutex_;
    std::optional<std::string> contents_;
    bool refusesWrites_ = false;
    std::optional<std::optional<std::string>> replacement_;
    std::vector<std::string> calls_;
};

} // namespace vesk::platform
