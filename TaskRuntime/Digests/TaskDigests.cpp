#include "TaskRuntime/Digests/TaskDigests.h"

#include "Base/Crypto/Digest.h"
#include "Base/Crypto/Hex.h"
#include "Base/Json/Writer.h"
#include "VeskKit/Policies/TaskAuthority/GeneralTaskAuthorityManifest.h"

namespace vesk::tasks {

std::string sha256Hex(std::string_view bytes) { return crypto::hexEncode(crypto::sha256(bytes)); }

std::string sha256Hex(crypto::ByteView bytes) { return crypto::hexEncode(crypto::sha256(bytes)); }

bool isLowerHexSHA256(std::string_view text) { return kit::GeneralTaskAuthorityManifest::isSHA256(text); }

std::string canonicalJSON(const json::Value& document) {
    return json::write(document, json::WriteOptions::canonicalUnescapedSlashes());
}

std::string canonicalSHA256(const json::Value& document) { return sha256Hex(canonicalJSON(document)); }

} // namespace vesk::tasks
