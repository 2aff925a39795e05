#pragma once
// One entry of the collection registry, and how it reads and writes as JSON: keys are the field
// names, dates ISO 8601, absent optionals omitted, bookmarkData as base64, mode by case name.
#include "QBCore/platform/QBClock.hpp"
#include "QBCore/platform/QBUUID.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

enum class QBCollectionMode { quillbook, compatible, readOnly };

namespace QBCollectionModeName {
std::string name(QBCollectionMode mode);
std::optional<QBCollectionMode> parse(const std::string& name);
}  // namespace QBCollectionModeName

struct QBCollectionRecord {
    QBUUID id = QBUUID::random();
    std::string name;
    std::optional<std::string> collectionDescription;
    std::string path;
    bool isCloudSynced = false;
    QBCollectionMode mode = QBCollectionMode::quillbook;
    std::optional<std::string> iconName;
    std::optional<std::string> tintColorHex;
    QBInstant createdDate = QBNow();
    QBInstant lastOpenedDate = createdDate;
    std::int64_t noteCount = 0;
    std::optional<std::string> bookmarkData;  // raw bytes of the access grant
    bool userAcceptedRisk = false;
    bool isDefault = false;

    nlohmann::json toJSON() const;
    // Throws QBCollectionRecordError naming the first field that is missing or of the wrong kind.
    static QBCollectionRecord fromJSON(const nlohmann::json& json);

    friend bool operator==(const QBCollectionRecord&, const QBCollectionRecord&) = default;
};

struct QBCollectionRecordError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
