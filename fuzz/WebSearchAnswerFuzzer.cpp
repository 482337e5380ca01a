// Feeds arbitrary bytes to the decoder of the hosted web-search answer, as the
// body of a 2xx reply. It must give an answer or a classified error; with
// results, no more than the limit asked and no URL twice.

#include "Base/Core/Error.h"
#include "ModelClients/WebSearch/AnthropicWebSearchProvider.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vesk::models::AnthropicWebSearchDecoder;
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const int limit = size == 0 ? 1 : static_cast<int>(data[0] % 12) - 1;
    for (const bool withServiceError : {false, true}) {
        AnthropicWebSearchDecoder::ServiceError serviceError;
        if (withServiceError) {
            serviceError = [](const vesk::json::Value&) {
                return std::make_exception_ptr(std::runtime_error("service error"));
            };
        }
        try {
            const auto answer = AnthropicWebSearchDecoder::decode(body, "query", limit, serviceError, vesk::Date());
            if (answer.results.size() > static_cast<std::size_t>(limit < 1 ? 1 : limit)) std::abort();
            std::set<std::string> urls;
            for (const auto& result : answer.results) {
                if (!urls.insert(result.url).second) std::abort();
            }
        } catch (const vesk::Error&) {
        } catch (const std::runtime_error& e) {
            if (!withServiceError || std::string_view(e.what()) != "service error") throw;
        }
    }
    return 0;
}
