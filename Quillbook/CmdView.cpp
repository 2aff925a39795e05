// quillbook view list | show | run | save | delete — the collection's database views.
//
// `run` reads the collection's index (refreshed first, as every listing does) and prints the
// view as a table: the header labels, the rows (grouped, with each group's total, when the view
// groups), and a summary row with the figures of aggregate columns. `--json` and `--csv` print
// the same table for other programs.
#include "Quillbook/QBCollectionFolder.hpp"
#include "Quillbook/QBCommand.hpp"
#include "Quillbook/QBIndexSession.hpp"

#include "QBCore/query/QBDatabaseViewEvaluator.hpp"
#include "QBCore/query/QBDatabaseViewJSON.hpp"
#include "QBCore/query/QBDatabaseViewStore.hpp"
#include "QBCore/query/QBPropertySchemaStore.hpp"
#include "QBCore/query/QBQueryCandidates.hpp"
#include "QBCore/platform/QBUnicode.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <iostream>

namespace QBCmdView {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using OptionalPath = std::optional<fs::path>;

// Terminal cells a text takes: wide East Asian characters take two, combining marks none.
std::size_t displayWidth(std::string_view text) {
    std::size_t width = 0;
    int32_t i = 0;
    const int32_t length = static_cast<int32_t>(text.size());
    while (i < length) {
        UChar32 c;
        U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, length, c);
        if (c < 0) { ++width; continue; }
        if (u_getCombiningClass(c) > 0 || u_charType(c) == U_NON_SPACING_MARK) continue;
        const auto eaw = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
        width += (eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH) ? 2 : 1;
    }
    return width;
}

// Cells longer than this are cut with "…" in the text table (never in JSON or CSV).
constexpr std::size_t kMaxCellWidth = 40;

std::string fitted(const std::string& text) {
    std::string oneLine = text;
    for (char& ch : oneLine)
        if (ch == '\n' || ch == '\r' || ch == '\t') ch = ' ';
    if (displayWidth(oneLine) <= kMaxCellWidth) return oneLine;
    std::string out;
    int32_t i = 0;
    const int32_t length = static_cast<int32_t>(oneLine.size());
    while (i < length) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(reinterpret_cast<const uint8_t*>(oneLine.data()), i, length, c);
        std::string next = out + oneLine.substr(start, i - start);
        if (displayWidth(next) > kMaxCellWidth - 1) break;
        out = std::move(next);
    }
    return out + "…";
}

std::string padded(const std::string& text, std::size_t width) {
    const std::size_t w = displayWidth(text);
    return text + std::string(width > w ? width - w : 0, ' ');
}

QBDatabaseView findView(const fs::path& root, const std::string& nameOrID) {
    const auto views = QBDatabaseViewStore(root).loadAll();
    if (auto id = QBUUID::parse(nameOrID)) {
        for (const auto& view : views)
            if (view.id == *id) return view;
    }
    std::vector<const QBDatabaseView*> found;
    for (const auto& view : views)
        if (QBUnicode::foldCase(view.name) == QBUnicode::foldCase(nameOrID)) found.push_back(&view);
    if (found.size() == 1) return *found[0];
    if (found.empty()) throw QBCommandError("No view named \"" + nameOrID + "\" in " + root.string() + " (quillbook view list shows them)");
    std::string ids;
    for (const auto* view : found) ids += "\n  " + view->id.string();
    throw QBCommandError("Several views are named \"" + nameOrID + "\"; name one by its id:" + ids);
}

void list(const OptionalPath& path, bool asJSON) {
    const auto views = QBDatabaseViewStore(resolveCollectionFolder(path)).loadAll();
    if (asJSON) {
        json out = json::array();
        for (const auto& view : views) out.push_back(QBDatabaseViewJSON::encode(view));
        return QBCLI::printJSON(out);
    }
    if (views.empty()) {
        std::cout << "No views yet (quillbook view save FILE.json adds one).\n";
        return;
    }
    for (const auto& view : views)
        std::cout << view.name << "  " << view.id.string() << "  " << view.columns.size() << " columns, "
                  << view.filterRules.size() + view.propertyFilterRules.size() << " filters\n";
}

void show(const OptionalPath& path, const std::string& name) {
    std::cout << QBDatabaseViewJSON::text(findView(resolveCollectionFolder(path), name));
}

std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char ch : text) out += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return out + "\"";
}

void printTable(const QBDatabaseViewTable& table, bool taskItems) {
    const std::size_t n = table.columns.size();
    std::vector<std::size_t> widths(n, 0);
    for (std::size_t i = 0; i < n; ++i) widths[i] = displayWidth(fitted(table.columns[i].label));
    for (const auto& row : table.rows)
        for (std::size_t i = 0; i < n; ++i) widths[i] = std::max(widths[i], displayWidth(fitted(row.cells[i])));
    for (std::size_t i = 0; i < n; ++i)
        if (table.summary[i]) widths[i] = std::max(widths[i], displayWidth(*table.summary[i]));
    auto line = [&](const std::vector<std::string>& cells) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += (i ? "  " : "") + (i + 1 < n ? padded(fitted(cells[i]), widths[i]) : fitted(cells[i]));
        while (!out.empty() && out.back() == ' ') out.pop_back();
        std::cout << out << "\n";
    };
    std::vector<std::string> header;
    for (const auto& c : table.columns) header.push_back(c.label);
    line(header);
    std::size_t ruleWidth = 0;
    for (std::size_t i = 0; i < n; ++i) ruleWidth += widths[i] + (i ? 2 : 0);
    std::string rule;
    for (std::size_t i = 0; i < ruleWidth; ++i) rule += "─";
    std::cout << rule << "\n";
    if (table.groups.empty()) {
        for (const auto& row : table.rows) line(row.cells);
    } else {
        for (const auto& group : table.groups) {
            std::cout << "▸ " << (group.value.empty() ? "(empty)" : group.value) << "\n";
            for (std::size_t r : group.rows) line(table.rows[r].cells);
            std::cout << "  " << group.total << "\n";
        }
    }
    if (std::any_of(table.summary.begin(), table.summary.end(), [](const auto& s) { return s.has_value(); })) {
        std::cout << rule << "\n";
        std::vector<std::string> summary;
        for (const auto& s : table.summary) summary.push_back(s.value_or(""));
        line(summary);
    }
    std::cout << QBDatabaseViewEvaluator::totalLabel(table.rows.size(), taskItems) << "\n";
}

void run(const OptionalPath& path, const std::string& name, bool asJSON, bool asCSV) {
    QBIndexSession session(path);
    const fs::path root = session.record().path;
    const QBDatabaseView view = findView(root, name);
    session.refresh();
    const auto candidates = QBQueryCandidates::load(session.context(), QBDatabaseViewEvaluator::scanFor(view));
    QBDatabaseViewEvaluator::Settings settings;
    settings.multiSelectNames = QBPropertySchemaStore::forCollection(root).multiSelectNames();
    QBDatabaseViewTable table;
    try {
        table = QBDatabaseViewEvaluator::evaluate(view, candidates.all(), settings);
    } catch (const QBDatabaseViewUnsupported& e) {
        throw QBCommandError(e.what());
    }
    if (asJSON) {
        json out = {{"name", view.name}, {"id", view.id.string()}};
        json columns = json::array(), rows = json::array(), groups = json::array(), summary = json::object();
        for (const auto& c : table.columns) columns.push_back({{"key", c.key}, {"label", c.label}});
        for (const auto& row : table.rows) {
            json cells = json::object();
            for (std::size_t i = 0; i < table.columns.size(); ++i) cells[table.columns[i].key] = row.cells[i];
            json r = {{"note", row.note.string()}, {"cells", cells}};
            if (row.task) r["task"] = row.task->string();
            rows.push_back(r);
        }
        for (const auto& g : table.groups) groups.push_back({{"value", g.value}, {"rows", g.rows}, {"total", g.total}, {"count", g.rows.size()}});
        for (std::size_t i = 0; i < table.columns.size(); ++i)
            if (table.summary[i]) summary[table.columns[i].key] = *table.summary[i];
        out["columns"] = columns;
        out["rows"] = rows;
        if (!table.groups.empty()) out["groups"] = groups;
        if (!summary.empty()) out["summary"] = summary;
        return QBCLI::printJSON(out);
    }
    if (asCSV) {
        auto csvLine = [](const std::vector<std::string>& cells) {
            std::string out;
            for (std::size_t i = 0; i < cells.size(); ++i) out += (i ? "," : "") + csvField(cells[i]);
            std::cout << out << "\r\n";
        };
        std::vector<std::string> header;
        for (const auto& c : table.columns) header.push_back(c.label);
        csvLine(header);
        for (const auto& row : table.rows) csvLine(row.cells);
        return;
    }
    printTable(table, view.source == QBItemSource::noteTasks);
}

void save(const OptionalPath& path, const fs::path& file) {
    QBDatabaseView view;
    try {
        view = QBDatabaseViewJSON::parse(QBCLI::readTextFile(file));
    } catch (const QBCommandError&) {
        throw;
    } catch (const std::exception& e) {
        throw QBCommandError(file.string() + ": " + e.what());
    }
    try {
        QBDatabaseViewStore(resolveCollectionFolder(path)).save(view);
    } catch (const std::exception& e) {
        throw QBCommandError(e.what());
    }
    std::cout << view.id.string() << "\n";
}

void remove(const OptionalPath& path, const std::string& name) {
    const fs::path root = resolveCollectionFolder(path);
    const QBDatabaseView view = findView(root, name);
    QBDatabaseViewStore(root).remove(view.id);
    std::cout << "Deleted the view \"" << view.name << "\"\n";
}

QBCommandRegistration registration(222, [](CLI::App& app) {
    auto* view = app.add_subcommand("view", "The collection's database views: saved tables over its notes");
    view->require_subcommand(1);

    auto* l = view->add_subcommand("list", "List the views, oldest first");
    auto listPath = std::make_shared<OptionalPath>();
    auto listJSON = std::make_shared<bool>(false);
    QBCLI::addPathOption(l, listPath);
    l->add_flag("--json", *listJSON, "Print the views in their stored form");
    l->callback([=] { list(*listPath, *listJSON); });

    auto* s = view->add_subcommand("show", "Print a view in its stored form");
    auto showPath = std::make_shared<OptionalPath>();
    auto showName = std::make_shared<std::string>();
    QBCLI::addPathOption(s, showPath);
    s->add_option("NAME", *showName, "The view's name (letter case ignored) or id")->required();
    s->callback([=] { show(*showPath, *showName); });

    auto* r = view->add_subcommand("run", "Print a view's table: rows, groups with their totals, and the summary");
    auto runPath = std::make_shared<OptionalPath>();
    auto runName = std::make_shared<std::string>();
    auto runJSON = std::make_shared<bool>(false);
    auto runCSV = std::make_shared<bool>(false);
    QBCLI::addPathOption(r, runPath);
    r->add_option("NAME", *runName, "The view's name (letter case ignored) or id")->required();
    auto* jsonFlag = r->add_flag("--json", *runJSON, "Print the table as JSON");
    r->add_flag("--csv", *runCSV, "Print the table as CSV (header labels, then one line per row)")->excludes(jsonFlag);
    r->callback([=] { run(*runPath, *runName, *runJSON, *runCSV); });

    auto* v = view->add_subcommand("save", "Add or replace a view from a file in the stored form; prints its id");
    auto savePath = std::make_shared<OptionalPath>();
    auto saveFile = std::make_shared<std::string>();
    QBCLI::addPathOption(v, savePath);
    v->add_option("FILE", *saveFile, "A view as JSON")->required();
    v->callback([=] { save(*savePath, *saveFile); });

    auto* d = view->add_subcommand("delete", "Delete a view");
    auto deletePath = std::make_shared<OptionalPath>();
    auto deleteName = std::make_shared<std::string>();
    QBCLI::addPathOption(d, deletePath);
    d->add_option("NAME", *deleteName, "The view's name (letter case ignored) or id")->required();
    d->callback([=] { remove(*deletePath, *deleteName); });
});

}  // namespace

}  // namespace QBCmdView
