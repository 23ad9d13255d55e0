#pragma once
// The provider-neutral quota form: a document whose `quota.windows` lists the
// provider's own windows. They are filtered by pool, model and account,
// checked, and summarised into the fields that replace the parser's.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "control/quota.hpp"

namespace hy::web::control::quota {

// New fields for the provider of pool `pool`, or nothing when the query
// filters and no window passed the filters (the provider is left out).
// `parsed` lends its token count and cost; `quota` is the document's
// `quota` object; `now` is in whole seconds since the epoch.
std::optional<QuotaFields> project_windows(const std::string& pool, const QuotaFields& parsed, const nlohmann::json& quota,
                                           const WindowQuery& query, std::int64_t now);

}  // namespace hy::web::control::quota
