// The schema of a new configuration database (ConfigSchema.sql, compiled in):
// the ten configuration tables, the application id and the schema version.
#pragma once

#include <cstdint>

// The SQL script that makes the tables of an empty configuration database.
const char* ConfigDatabaseSchema();

// PRAGMA application_id of a configuration database ("KVTC").
inline constexpr std::int32_t kConfigApplicationId = 0x4B565443;
// PRAGMA user_version of the schema above.
inline constexpr std::int32_t kConfigSchemaVersion = 2;
