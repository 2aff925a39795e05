#include "Quillbook/QBCollectionFolder.hpp"

#include "Quillbook/QBCommand.hpp"

namespace fs = std::filesystem;

fs::path resolveCollectionFolder(const std::optional<fs::path>& path) {
    if (!path) throw QBCommandError("no collection folder given: pass --path DIR");
    std::error_code ec;
    const auto status = fs::status(*path, ec);
    if (ec || !fs::exists(status)) throw QBCommandError("“" + path->string() + "” does not exist");
    if (!fs::is_directory(status)) throw QBCommandError("“" + path->string() + "” is not a folder");
    fs::path absolute = fs::absolute(*path, ec).lexically_normal();
    if (!absolute.has_filename() && absolute.has_relative_path()) absolute = absolute.parent_path();
    return absolute;
}
