#include "QBCore/index/collection/QBFileAvailability.hpp"

bool QBFileAvailability::isDataless(const std::filesystem::path&) { return false; }
