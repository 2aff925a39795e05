#pragma once
// The one way we write JSON: sorted keys (nlohmann's default object is an ordered map by key),
// two-space indentation, a final newline. Dates go in as ISO 8601 UTC strings (QBDateFormat).
#include <nlohmann/json.hpp>

#include <string>

namespace QBJSON {
inline std::string write(const nlohmann::json& value) { return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n"; }
// The same on one line: for answers a program reads, where an editing session's rows would
// otherwise be half indentation (a 1 MB note's session: 4.1 MB pretty, 2.3 MB without).
inline std::string writeCompact(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
}  // namespace QBJSON
