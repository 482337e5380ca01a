#include "Memory/Export/FileError.h"

namespace vesk::memory {

FileError::FileError(Case errorCase, std::filesystem::path path)
    : CaseError(errorCase, std::string(toString(errorCase)) + ": " + path.string()), path_(std::move(path)) {}

} // namespace vesk::memory
