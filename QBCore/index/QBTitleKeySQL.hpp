#pragma once
// The title keys as SQL functions of one connection, so that link lookups compare titles in the
// store without copying every title out: qb_title_key(text) and qb_title_loose(text).
//
// They exist only on connections that called install() — never use them in the schema (an
// index or trigger would break every other connection that writes the table).
#include "QBCore/index/QBIndexContext.hpp"

namespace QBTitleKeySQL {
// Registers both functions once per connection; later calls are cheap. Throws QBSQLiteError.
void install(QBIndexContext& context);
}  // namespace QBTitleKeySQL
