#include "QBCore/index/QBFileAvailability.hpp"

bool QBFileAvailability::isDataless(const std::filesystem::path&) { return false; }
