// quillbook props list | add | delete | set — the collection's property schema, and property
// values in note files.
//
// The schema is the collection's (--path DIR, or the active collection); `set` takes a note file,
// or a note's title or id looked up in the collection's index. Values are checked against the
// property's definition when it has one (a property without one is free text) and notes are only
// ever rewritten whole and atomically, never when their front matter does not read. Like every
// command that writes notes, these leave the index to catch up at its next refresh, which every
// listing runs first.
#include "Quillbook/QBCollectionFolder.hpp"
#include "Quillbook/QBCommand.hpp"
#include "Quillbook/QBIndexSession.hpp"

#include "QBCore/index/lookup/QBIndexListing.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/projects/QBProjectTerms.hpp"
#include "QBCore/query/QBMultiSelectValue.hpp"
#include "QBCore/query/QBNoteProperties.hpp"
#include "QBCore/query/QBPropertyDefinitionJSON.hpp"
#include "QBCore/query/QBPropertySchemaStore.hpp"
#include "QBCore/query/QBPropertyValue.hpp"
#include "QBCore/query/QBQueryValues.hpp"

#include <iostream>

namespace QBCmdProps {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using OptionalPath = std::optional<fs::path>;

std::string inQuotes(const std::string& s) { return "'" + s + "'"; }

std::string typeNames() {
    std::string out;
    for (auto type : QBPropertyTypeName::all()) out += (out.empty() ? "" : ", ") + std::string(QBPropertyTypeName::caseName(type));
    return out;
}

// MARK: list

void list(const OptionalPath& path, bool asJSON) {
    auto& store = QBPropertySchemaStore::forCollection(resolveCollectionFolder(path));
    const auto definitions = store.definitions();
    if (asJSON) {
        json out = json::array();
        for (const auto& d : definitions) out.push_back(QBPropertyDefinitionJSON::encode(d));
        return QBCLI::printJSON(out);
    }
    for (const auto& d : definitions) {
        std::cout << d.name << "  " << QBPropertyTypeName::label(d.type);
        if (!d.options.empty()) std::cout << "  " << QBMultiSelectValue::format(d.options, QBMultiSelectValue::Form::flow).value_or("");
        if (d.isRequired) std::cout << "  required";
        std::cout << "\n";
    }
}

// MARK: add

struct AddRequest {
    std::string name, type;
    std::optional<std::string> options, min, max;
    std::optional<std::int64_t> maxLength;
    bool required = false;
};

double limit(const std::string& flag, const std::string& text) {
    auto number = QBQueryValues::decimal(QBUnicode::trimmed(text));
    if (!number) throw QBCommandError(flag + " takes a number, not " + inQuotes(text) + ".");
    return *number;
}

void add(const OptionalPath& path, const AddRequest& r) {
    auto type = QBPropertyTypeName::parseLoose(r.type);
    if (!type) throw QBCommandError(inQuotes(r.type) + " is not a property type; use one of: " + typeNames() + ".");
    const bool select = *type == QBPropertyType::singleSelect || *type == QBPropertyType::multiSelect;
    const bool numeric = *type == QBPropertyType::number || *type == QBPropertyType::rating;
    const std::string typeName(QBPropertyTypeName::caseName(*type));
    if (r.options && !select) throw QBCommandError("--options is for singleSelect and multiSelect properties, not " + typeName + ".");
    if ((r.min || r.max) && !numeric) throw QBCommandError("--min and --max are for number and rating properties, not " + typeName + ".");
    if (r.maxLength && (select || numeric || *type == QBPropertyType::checkbox || *type == QBPropertyType::date ||
                        *type == QBPropertyType::dateTime))
        throw QBCommandError("--max-length is for text properties, not " + typeName + ".");
    if (r.maxLength && *r.maxLength < 1) throw QBCommandError("--max-length takes a whole number of at least 1.");

    QBPropertyDefinition d{.name = r.name, .type = *type};
    // The file keeps whole seconds; the definition in hand should equal the one read back.
    d.createdDate = std::chrono::floor<std::chrono::seconds>(QBNow());
    if (r.options) d.options = QBMultiSelectValue::parse(*r.options);
    if (r.min) d.minValue = limit("--min", *r.min);
    if (r.max) d.maxValue = limit("--max", *r.max);
    if (d.minValue && d.maxValue && *d.minValue > *d.maxValue) throw QBCommandError("--min is larger than --max.");
    d.maxLength = r.maxLength;
    d.isRequired = r.required;

    auto& store = QBPropertySchemaStore::forCollection(resolveCollectionFolder(path));
    QBCommandRefusing([&] { store.add(d); });
    std::cout << d.id.string() << "\n";
}

// MARK: delete

void remove(const OptionalPath& path, const std::string& name, bool cleanUp) {
    const fs::path root = resolveCollectionFolder(path);
    auto& store = QBPropertySchemaStore::forCollection(root);
    auto d = store.definition(name);
    if (!d) throw QBCommandError("No property named " + inQuotes(name) + " is defined.");
    QBCommandRefusing([&] { store.remove(d->id); });
    std::cout << "Deleted the definition of " << inQuotes(d->name) << ".\n";
    if (!cleanUp) return;
    const auto report = QBNoteProperties::removeEverywhere(root, d->name, QBProjectTerms::of(root)->snapshot()->metadataKeywords);
    for (const auto& [file, why] : report.skipped) std::cerr << "quillbook: skipped " << file.string() << ": " << why << "\n";
    const std::size_t n = report.cleaned.size();
    std::cout << "Removed " << inQuotes(d->name) << " from " << n << (n == 1 ? " note" : " notes") << ".\n";
    if (!report.skipped.empty())
        throw QBCommandError(std::to_string(report.skipped.size()) + (report.skipped.size() == 1 ? " note still has " : " notes still have ") +
                             inQuotes(d->name) + "; see above.");
}

// MARK: set

struct NoteInCollection {
    fs::path file;
    OptionalPath root;  // none: the file belongs to no collection, so no schema applies
};

NoteInCollection findNote(const OptionalPath& path, const std::string& note) {
    std::error_code ec;
    if (fs::is_regular_file(note, ec)) return {fs::absolute(note), path ? OptionalPath(resolveCollectionFolder(path)) : collectionFolderOf(note)};
    QBIndexSession session(path);
    session.refresh();
    const QBNote found = QBCommandRefusing([&] { return QBIndexListing::findNote(session.context(), note); });
    if (!found.fileURL) throw QBCommandError("The note " + inQuotes(found.title) + " has no file.");
    return {*found.fileURL, fs::path(session.record().path)};
}

void set(const OptionalPath& path, const std::string& noteName, const std::string& name, const std::string& value) {
    if (auto problem = QBPropertySchemaStore::propertyKeyProblem(name)) throw QBCommandError(*problem);
    const NoteInCollection note = findNote(path, noteName);
    std::optional<QBPropertyDefinition> definition;
    if (note.root) definition = QBPropertySchemaStore::forCollection(*note.root).definition(name);
    const auto keywords = projectTermsOf(note.file)->metadataKeywords;
    const auto change = QBCommandRefusing([&] {
        return QBNoteProperties::set(note.file, definition ? definition->name : name,
                                     [&](const std::optional<std::string>& current) -> std::optional<std::string> {
                                         if (definition) {
                                             std::optional<std::string_view> existing;
                                             if (current) existing = *current;
                                             return QBPropertyValue::checked(*definition, value, existing);
                                         }
                                         std::string text = QBUnicode::trimmed(value);
                                         if (text.empty()) return std::nullopt;
                                         return text;
                                     },
                                     keywords);
    });
    std::cout << note.file.filename().string() << ": " << change.key;
    if (!change.written) std::cout << " unchanged\n";
    else if (change.value) std::cout << ": " << *change.value << "\n";
    else std::cout << " removed\n";
}

QBCommandRegistration registration(220, [](CLI::App& app) {
    auto* props = app.add_subcommand("props", "The collection's property definitions, and property values in notes");
    props->require_subcommand(1);

    auto* l = props->add_subcommand("list", "List the property definitions, the built-in first");
    auto listPath = std::make_shared<OptionalPath>();
    auto asJSON = std::make_shared<bool>(false);
    QBCLI::addPathOption(l, listPath);
    l->add_flag("--json", *asJSON, "Print JSON with the schema file's field names");
    l->callback([=] { list(*listPath, *asJSON); });

    auto* a = props->add_subcommand("add", "Define a property; prints its id");
    auto addPath = std::make_shared<OptionalPath>();
    auto request = std::make_shared<AddRequest>();
    QBCLI::addPathOption(a, addPath);
    a->add_option("NAME", request->name, "The front matter key")->required();
    a->add_option("TYPE", request->type, "The type: " + typeNames() + " (or its label, such as \"Multi Select\")")->required();
    a->add_option_function<std::string>("--options", [request](const std::string& v) { request->options = v; },
                                        "The choices of a select property: a,b,c (or [a, \"b, c\"] for choices with commas)");
    a->add_flag("--required", request->required, "A note's value cannot be empty");
    a->add_option_function<std::string>("--min", [request](const std::string& v) { request->min = v; }, "Smallest number accepted")
        ->type_name("N");
    a->add_option_function<std::string>("--max", [request](const std::string& v) { request->max = v; }, "Largest number accepted")
        ->type_name("N");
    a->add_option_function<std::int64_t>("--max-length", [request](std::int64_t v) { request->maxLength = v; },
                                         "Longest text accepted, in characters (Unicode scalars)")
        ->type_name("N");
    a->callback([=] { add(*addPath, *request); });

    auto* d = props->add_subcommand("delete", "Delete a property definition, and with --clean-up its values in every note");
    auto deletePath = std::make_shared<OptionalPath>();
    auto deleteName = std::make_shared<std::string>();
    auto cleanUp = std::make_shared<bool>(false);
    QBCLI::addPathOption(d, deletePath);
    d->add_option("NAME", *deleteName, "The property's name (letter case ignored)")->required();
    d->add_flag("--clean-up", *cleanUp, "Also remove the property from every note that has it");
    d->callback([=] { remove(*deletePath, *deleteName, *cleanUp); });

    auto* s = props->add_subcommand("set", "Set a property of a note; an empty VALUE removes it");
    auto setPath = std::make_shared<OptionalPath>();
    auto note = std::make_shared<std::string>(), name = std::make_shared<std::string>(), value = std::make_shared<std::string>();
    QBCLI::addPathOption(s, setPath);
    s->add_option("NOTE", *note, "A note file, or a note's title or id in the collection")->required();
    s->add_option("NAME", *name, "The property")->required();
    s->add_option("VALUE", *value, "The value; a list for multi-select (a, b or [a, \"b, c\"])")->required();
    s->callback([=] { set(*setPath, *note, *name, *value); });
});

}  // namespace

}  // namespace QBCmdProps
