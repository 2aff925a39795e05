#include "QBCore/query/QBPropertySchemaError.hpp"

QBPropertySchemaError QBPropertySchemaError::protectedKeyCollision(std::string name) {
    QBPropertySchemaError e(Case::protectedKeyCollision, "'" + name + "' is a reserved system property and cannot be used.");
    e.name_ = std::move(name);
    return e;
}

QBPropertySchemaError QBPropertySchemaError::duplicateName(std::string name) {
    QBPropertySchemaError e(Case::duplicateName, "A property named '" + name + "' already exists.");
    e.name_ = std::move(name);
    return e;
}

QBPropertySchemaError QBPropertySchemaError::notFound(QBUUID id) {
    QBPropertySchemaError e(Case::notFound, "No property definition found with ID " + id.string() + ".");
    e.id_ = id;
    return e;
}

QBPropertySchemaError QBPropertySchemaError::builtInNotMutable(std::string name) {
    QBPropertySchemaError e(Case::builtInNotMutable,
                            "Built-in property" + (name.empty() ? std::string() : " '" + name + "'") + " cannot be modified or deleted.");
    e.name_ = std::move(name);
    return e;
}

QBPropertySchemaError QBPropertySchemaError::invalidName(std::string name, std::string reason) {
    QBPropertySchemaError e(Case::invalidName, "'" + name + "' cannot be a property name: " + reason + ".");
    e.name_ = std::move(name);
    return e;
}

QBPropertySchemaError QBPropertySchemaError::schemaFileUnusable(std::filesystem::path file, std::string problem) {
    QBPropertySchemaError e(Case::schemaFileUnusable, "The property schema “" + file.string() + "” " + problem +
                                                          "; it was left as it is and cannot be changed until it is repaired or removed.");
    e.file_ = std::move(file);
    return e;
}
