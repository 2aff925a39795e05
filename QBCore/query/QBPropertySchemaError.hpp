#pragma once
// Why the property schema refused a change. The first four cases are the schema's own rules; the
// messages are shown to the user as they stand. `invalidName` refuses a name no front matter line
// can carry; `schemaFileUnusable` refuses to rewrite a schema file that could not be read or
// decoded in full, since writing it would drop what could not be read.
#include "QBCore/platform/QBUUID.hpp"

#include <filesystem>
#include <stdexcept>
#include <string>

class QBPropertySchemaError : public std::runtime_error {
public:
    enum class Case { protectedKeyCollision, duplicateName, notFound, builtInNotMutable, invalidName, schemaFileUnusable };

    static QBPropertySchemaError protectedKeyCollision(std::string name);
    static QBPropertySchemaError duplicateName(std::string name);
    static QBPropertySchemaError notFound(QBUUID id);
    static QBPropertySchemaError builtInNotMutable(std::string name);
    static QBPropertySchemaError invalidName(std::string name, std::string reason);  // reason: "it contains ':'"
    static QBPropertySchemaError schemaFileUnusable(std::filesystem::path file, std::string problem);

    Case kind() const { return kind_; }
    const std::string& name() const { return name_; }  // the name, the reason's subject, or empty
    const QBUUID& id() const { return id_; }           // notFound only
    const std::filesystem::path& file() const { return file_; }  // schemaFileUnusable only

private:
    QBPropertySchemaError(Case kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Case kind_;
    std::string name_;
    QBUUID id_;
    std::filesystem::path file_;
};
