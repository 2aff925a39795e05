#include "Quillbook/QBLocalHistory.hpp"

#include "QBCore/index/history/QBHistoryWriter.hpp"
#include "QBCore/index/registry/QBCollectionStore.hpp"
#include "QBCore/index/sync/QBOwnNoteWrite.hpp"
#include "QBCore/platform/QBLog.hpp"

#include <map>
#include <mutex>

namespace fs = std::filesystem;

namespace {
std::mutex lock;
std::map<QBUUID, std::shared_ptr<QBNoteHistory>>& opened() {
    static std::map<QBUUID, std::shared_ptr<QBNoteHistory>> m;
    return m;
}
std::map<QBUUID, std::shared_ptr<QBHistoryWriter>>& writers() {
    static std::map<QBUUID, std::shared_ptr<QBHistoryWriter>> m;
    return m;
}

std::shared_ptr<QBHistoryWriter> writerOf(const QBUUID& collection) {
    std::lock_guard g(lock);
    auto& w = writers()[collection];
    if (!w) w = std::make_shared<QBHistoryWriter>(QBNoteHistory::fileFor(collection));
    return w;
}

bool contains(const fs::path& folder, const fs::path& file) {
    const fs::path relative = file.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && *relative.begin() != "..";
}
}  // namespace

std::shared_ptr<QBNoteHistory> QBHistoryOf(const QBCollectionRecord& collection) {
    std::shared_ptr<QBHistoryWriter> writer;
    {
        std::lock_guard g(lock);
        if (auto it = writers().find(collection.id); it != writers().end()) writer = it->second;
    }
    if (writer) writer->drain();
    std::lock_guard g(lock);
    auto& h = opened()[collection.id];
    if (!h) h = std::make_shared<QBNoteHistory>(QBNoteHistory::fileFor(collection.id));
    return h;
}

QBSyncConsumer::TextKeeper QBHistoryKeeper(const QBCollectionRecord& collection) {
    return [id = collection.id](std::vector<QBSyncConsumer::ReplacedText> texts) {
        std::vector<QBNoteHistory::Entry> entries;
        entries.reserve(texts.size());
        for (auto& t : texts)
            entries.push_back({t.noteID, std::move(t.title), std::move(t.text), std::move(t.tasks), QBNoteHistory::Source::outside});
        writerOf(id)->submit(std::move(entries));
    };
}

void QBKeepOwnSavesInHistory() {
    QBOwnNoteWrite::setSaveObserver([](const fs::path& url, const QBUUID& id, const std::string& title, std::string_view body) {
        std::optional<QBCollectionRecord> owner;
        auto& store = QBCollectionStore::shared();
        store.load();
        for (const auto& r : store.collections())
            if (contains(r.path, url) && (!owner || r.path.size() > owner->path.size())) owner = r;
        if (!owner) return;  // a file of no registered collection has no history to go to
        writerOf(owner->id)->submit({{id, title, std::string(body), {}, QBNoteHistory::Source::own}});
    });
}

void QBDrainHistories() {
    std::vector<std::shared_ptr<QBHistoryWriter>> all;
    {
        std::lock_guard g(lock);
        for (auto& [id, w] : writers()) all.push_back(w);
    }
    for (auto& w : all) w->drain();
}

void QBCloseHistories() {
    std::map<QBUUID, std::shared_ptr<QBHistoryWriter>> all;
    {
        std::lock_guard g(lock);
        all.swap(writers());
    }
    all.clear();  // each writer drains as it goes
}
