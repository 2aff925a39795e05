#include "QBCore/notefile/QBTaskEntries.hpp"

#include "QBCore/notefile/QBTaskHash.hpp"

#include <algorithm>
#include <unordered_map>

using QBTaskHash::Form;

std::vector<QBTaskEntries::LiveTask> QBTaskEntries::liveTasks(std::string_view body, const std::vector<std::string>& projectKeywords) {
    std::vector<LiveTask> out;
    std::size_t pos = 0;
    for (int index = 0;; ++index) {
        const std::size_t nl = body.find('\n', pos);
        const std::string_view line = body.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        if (QBTaskHash::isTaskLine(line)) {
            LiveTask t{index, {QBTaskHash::taskHash(line, projectKeywords, Form::primary)}};
            std::string legacy = QBTaskHash::taskHash(line, projectKeywords, Form::legacy);
            if (legacy != t.candidateHashes.front()) t.candidateHashes.push_back(std::move(legacy));
            out.push_back(std::move(t));
        }
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return out;
}

bool QBTaskEntries::hashesMatch(std::string_view a, std::string_view b) {
    return a.size() <= b.size() ? b.substr(0, a.size()) == a : a.substr(0, b.size()) == b;
}

TaskEntryMatch QBTaskEntries::match(const std::vector<TaskEntry>& previous, const std::vector<LiveTask>& live) {
    TaskEntryMatch result;
    std::unordered_map<int, std::size_t> byLine;                 // line index → position in `live`
    std::unordered_map<std::string, std::vector<std::size_t>> byKey;  // first four hash characters → lines in order
    for (std::size_t i = 0; i < live.size(); ++i) {
        byLine.emplace(live[i].lineIndex, i);
        std::vector<std::string> keys;
        for (const auto& h : live[i].candidateHashes) {
            std::string key = h.substr(0, 4);
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
        }
        for (auto& k : keys) byKey[k].push_back(i);
    }
    std::vector<bool> claimed(live.size(), false);
    auto matchesLine = [&](std::size_t i, const std::string& hash) {
        for (const auto& h : live[i].candidateHashes)
            if (hashesMatch(h, hash)) return true;
        return false;
    };
    auto assign = [&](std::size_t i, const TaskEntry& e) {
        claimed[i] = true;
        result.assignments.emplace_back(live[i].lineIndex, e);
    };

    // Entries with a hash: in place first, then wherever their words went.
    std::vector<const TaskEntry*> setAside;
    for (const auto& e : previous) {
        if (!e.hash || e.hash->empty()) continue;
        auto it = byLine.find(e.paragraphIndex);
        if (it != byLine.end() && !claimed[it->second] && matchesLine(it->second, *e.hash)) assign(it->second, e);
        else setAside.push_back(&e);
    }
    for (const TaskEntry* e : setAside) {
        const std::string& hash = *e->hash;
        bool found = false;
        if (hash.size() >= 4) {
            auto it = byKey.find(hash.substr(0, 4));
            if (it != byKey.end())
                for (std::size_t i : it->second)
                    if (!claimed[i] && matchesLine(i, hash)) {
                        assign(i, *e);
                        found = true;
                        break;
                    }
        } else {
            // Too short for the index; such a hash still matches by prefix.
            for (std::size_t i = 0; i < live.size() && !found; ++i)
                if (!claimed[i] && matchesLine(i, hash)) {
                    assign(i, *e);
                    found = true;
                }
        }
        if (!found) result.unmatched.push_back(*e);
    }
    // Entries without a hash keep their id by position only.
    for (const auto& e : previous) {
        if (e.hash && !e.hash->empty()) continue;
        auto it = byLine.find(e.paragraphIndex);
        if (it != byLine.end() && !claimed[it->second]) assign(it->second, e);
        else result.unmatched.push_back(e);
    }
    return result;
}

std::vector<TaskEntry> QBTaskEntries::entriesForBody(std::string_view body, const std::vector<TaskEntry>& previous,
                                                     const std::vector<std::string>& projectKeywords) {
    const auto live = liveTasks(body, projectKeywords);
    const TaskEntryMatch m = match(previous, live);
    std::unordered_map<int, QBUUID> ids;
    for (const auto& [line, entry] : m.assignments) ids.emplace(line, entry.id);
    std::vector<TaskEntry> out;
    out.reserve(live.size());
    for (const auto& t : live) {
        auto it = ids.find(t.lineIndex);
        out.push_back({t.lineIndex, it != ids.end() ? it->second : QBUUID::random(), t.candidateHashes.front()});
    }
    return out;
}

