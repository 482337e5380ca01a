#pragma once

#include "Base/Core/Error.h"
#include "Platform/Bundle/Bundle.h"
#include "Platform/Paths/Paths.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vesk::kit {

/// The one case of VeskConfigError: the system names no Application Support
/// folder (no XDG data home and no home folder).
enum class VeskConfigErrorCase { noDataFolder };

inline constexpr std::pair<VeskConfigErrorCase, std::string_view> kVeskConfigErrorCaseRaw[] = {
    {VeskConfigErrorCase::noDataFolder, "no_data_folder"},
};

constexpr std::string_view toString(VeskConfigErrorCase errorCase) { return rawCode(kVeskConfigErrorCaseRaw, errorCase); }

/// The configuration could not be made.
class VeskConfigError : public vesk::CaseError<VeskConfigErrorCase> {
public:
    VeskConfigError(Case errorCase, const std::string& message) : CaseError(errorCase, message) {}
};

/// Where the user's data lives, the persistent identifier of this machine,
/// and the system's fixed tunables. The application runtime builds the live
/// configuration with `standard()` once, calls `ensureDirectories()`, opens
/// the memory database at `databaseURL()`, narrows the data root and
/// `cachesContainer()` to owner-only, removes the legacy folder, then hands
/// out copies. A plain value: copies are independent.
struct VeskConfig {
    /// The data root: "<Application Support>/Orvane".
    std::filesystem::path dataDirectory;
    /// The persistent identifier of this machine.
    std::string deviceId;
    std::int64_t frameTTLDays = 60;
    std::int64_t rawTextTTLDays = 90;
    std::int64_t voiceAudioTTLDays = 30;
    double importanceHalfLifeDays = 90.0;
    double idleSessionBoundarySeconds = 420.0;
    double heartbeatSeconds = 45.0;
    /// Heartbeat for apps whose accessibility text is poor.
    double axPoorHeartbeatSeconds = 20.0;
    std::int64_t focusSettleMilliseconds = 700;
    double distillIntervalSeconds = 900.0;
    /// Prompt token budgets.
    std::int64_t budgetSystemAndTools = 1500;
    std::int64_t budgetProfile = 2000;
    std::int64_t budgetNowContext = 2500;
    std::int64_t budgetRetrievedMemory = 3000;
    std::int64_t budgetThread = 2000;

    /// The given root and identifier, every other field at its default.
    VeskConfig(std::filesystem::path dataDirectory, std::string deviceId);

    /// The name of the device identifier file in the data root.
    static constexpr std::string_view kDeviceIdFileName = ".device-id";

    // Paths inside the data root, derived on each call.
    std::filesystem::path databaseURL() const { return dataDirectory / "vesk.db"; }
    std::filesystem::path framesDirectory() const { return dataDirectory / "frames"; }
    std::filesystem::path audioDirectory() const { return dataDirectory / "audio"; }
    std::filesystem::path exportsDirectory() const { return dataDirectory / "exports"; }
    std::filesystem::path appKnowledgeDirectory() const { return dataDirectory / "app-knowledge"; }
    std::filesystem::path personalSkillsDirectory() const { return dataDirectory / "personal-skills"; }
    /// A folder of an earlier layout, removed at start.
    std::filesystem::path legacySharedContextDirectory() const { return dataDirectory / "Shared Context"; }

    /// The live configuration: the data root in the user's Application
    /// Support folder and the identifier stored in its ".device-id" (made and
    /// stored owner-only when missing; a failure to store it is ignored and
    /// the next start makes another). Creates nothing else. Throws
    /// VeskConfigError "no_data_folder" when there is no Application Support
    /// folder.
    static VeskConfig standard(const platform::Paths& paths = platform::LinuxPaths{});

    /// A throwaway configuration: "vesk-test-<UUID>" in the temporary folder
    /// and the identifier "test-device". Creates nothing.
    static VeskConfig ephemeral(const platform::Paths& paths = platform::LinuxPaths{});

    /// Creates, each with missing parents and mode 0700, and narrows to 0700:
    /// the data root, "frames", "audio", "exports", "app-knowledge" and
    /// "personal-skills", in that order. The first failure stops and is thrown
    /// (PrivateFilesError). A data root that is a link the user made is
    /// resolved once, and the folder it names is the one protected.
    void ensureDirectories() const;

    /// The user's Caches folder, then the main bundle's identifier
    /// ("com.orvane.Vesk" when the bundle names none); nothing when the system
    /// names no Caches folder. Never the Caches folder itself.
    static std::optional<std::filesystem::path> cachesContainer(
        const platform::Paths& paths = platform::LinuxPaths{},
        const platform::BundleInfo& bundle = platform::LinuxBundleInfo{});
};

} // namespace vesk::kit
