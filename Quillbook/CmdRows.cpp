// quillbook rows FILE [--json]: the rows of a note's body as the editor classifies them.
#include "Quillbook/QBCommand.hpp"
#include "Quillbook/QBNoteBody.hpp"

#include "QBCore/platform/QBMemoryTextMutator.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/text/QBDocumentCore.hpp"

#include <cstdio>
#include <iostream>
#include <sstream>

namespace QBCmdRows {

namespace {

std::string typeLabel(const ParagraphType& type) {
    std::string label(caseName(type.kind));
    if (type.kind == ParagraphType::Kind::heading || type.kind == ParagraphType::Kind::ordered)
        label += "(" + std::to_string(type.payload) + ")";
    return label;
}

nlohmann::json typeJSON(const ParagraphType& type) {
    nlohmann::json payload = nlohmann::json::object();
    if (type.kind == ParagraphType::Kind::heading || type.kind == ParagraphType::Kind::ordered)
        payload["_0"] = type.payload;
    return {{std::string(caseName(type.kind)), payload}};
}

std::string visible(std::u16string_view line) {
    std::string text = QBUnicode::toUTF8(line);
    std::string out;
    for (char c : text) {
        if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

void printRows(const QBDocumentCore& core, bool json) {
    if (json) {
        nlohmann::json rows = nlohmann::json::array();
        for (std::size_t i = 0; i < core.paragraphs.size(); ++i) {
            const Paragraph& p = core.paragraphs[i];
            nlohmann::json row = {
                {"index", i},
                {"range", {{"location", p.range.location}, {"length", p.range.length}}},
                {"inCodeBlock", p.inCodeBlock},
                {"isUnpairedFence", p.isUnpairedFence},
                {"inTable", p.inTable},
                {"inComment", p.inComment},
                {"tableRole", std::string(caseName(p.tableRole))},
                {"tableID", p.tableID.string()},
                {"quoteLevel", p.quoteLevel},
                {"type", typeJSON(p.type)},
                {"id", p.id.string()},
                {"tabLevel", p.tabLevel},
                {"childTasks", p.childTasks},
                {"childTasksComplete", p.childTasksComplete},
                {"childTasksOverDue", p.childTasksOverDue},
                {"hasChildren", p.hasChildren},
                {"childrenAreFolded", p.childrenAreFolded},
                {"isLocked", p.isLocked},
                {"text", QBUnicode::toUTF8(core.rowText(i))},
            };
            if (p.tag) row["tag"] = *p.tag;
            rows.push_back(std::move(row));
        }
        QBCLI::printJSON(rows);
        return;
    }
    for (std::size_t i = 0; i < core.paragraphs.size(); ++i) {
        const Paragraph& p = core.paragraphs[i];
        std::ostringstream flags;
        if (p.inCodeBlock) flags << " inCodeBlock";
        if (p.isUnpairedFence) flags << " isUnpairedFence";
        if (p.inTable) flags << " inTable:" << caseName(p.tableRole);
        if (p.inComment) flags << " inComment";
        if (p.quoteLevel > 0) flags << " quoteLevel:" << p.quoteLevel;
        if (p.hasChildren) flags << " hasChildren";
        if (p.childTasks > 0)
            flags << " tasks:" << p.childTasks << "/" << p.childTasksComplete << "/" << p.childTasksOverDue;
        char head[64];
        std::snprintf(head, sizeof head, "%5zu  %-20s tab %-2d", i, typeLabel(p.type).c_str(), p.tabLevel);
        std::cout << head << flags.str() << "  | " << visible(core.lineText(i)) << "\n";
    }
}

QBCommandRegistration reg(20, [](CLI::App& app) {
    auto* cmd = app.add_subcommand("rows", "List the rows of a note's body with their classification and flags");
    auto file = std::make_shared<std::string>();
    auto json = std::make_shared<bool>(false);
    cmd->add_option("FILE", *file, "A markdown note")->required();
    cmd->add_flag("--json", *json, "Print the rows as JSON with the row field names");
    cmd->callback([file, json] {
        const std::string body = readNoteBody(*file);
        QBMemoryTextMutator mutator(QBUnicode::toUTF16(body));
        QBDocumentCore core(mutator);
        core.rebuildParagraphs();
        printRows(core, *json);
    });
});

}  // namespace

}  // namespace QBCmdRows
