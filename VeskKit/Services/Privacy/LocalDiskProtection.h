#pragma once

#include <filesystem>
#include <string_view>

namespace vesk::kit {

/// Whether the disk that holds the user's data is encrypted at rest, for the
/// data settings card.
enum class LocalDiskProtection {
    enabled,
    disabled,
    unknown,
};

/// The state read from the disk-encryption status tool's output and exit
/// status: a non-zero status is `unknown`; otherwise the text trimmed of white
/// space and line breaks must be exactly "FileVault is On." (`enabled`) or
/// "FileVault is Off." (`disabled`); any other text, a longer report included,
/// is `unknown`.
LocalDiskProtection parseLocalDiskProtection(std::string_view text, int exitCode);

/// Whether the block device holding `dataRoot` (or its nearest existing
/// parent) sits on an encrypted device-mapper volume, directly or beneath
/// other mapped volumes such as LVM: the device's chain of `slaves` under
/// `<sysRoot>/dev/block/<major>:<minor>` reaches a volume whose dm/uuid begins
/// with "CRYPT-". `disabled` when the chain was read and holds none;
/// `unknown` when the device is not a block device the system lists (tmpfs,
/// network and overlay file systems, btrfs subvolumes) or sysfs cannot be
/// read. Never fails; blocking file reads only.
LocalDiskProtection checkLocalDiskProtection(const std::filesystem::path& dataRoot,
                                             const std::filesystem::path& sysRoot = "/sys");

} // namespace vesk::kit
