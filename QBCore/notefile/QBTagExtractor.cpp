#include "QBCore/notefile/QBTagExtractor.hpp"

#include "QBCore/platform/QBCollectionFolders.hpp"
#include "QBCore/notefile/QBDateOnly.hpp"
#include "QBCore/notefile/QBIndexedTokens.hpp"
#include "QBCore/notefile/QBLineBreaks.hpp"
#include "QBCore/notefile/QBTaskDue.hpp"
#include "QBCore/notefile/QBTaskMarker.hpp"
#include "QBCore/notefile/QBTaskPriority.hpp"
#include "QBCore/platform/QBDateFormat.hpp"
#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/text/QBLineSeparators.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace fs = std::filesystem;
using std::chrono::local_days;

namespace {


constexpr std::array<std::string_view, 35> kAttachmentExtensions = {
    // images
    "png", "jpg", "jpeg", "gif", "heic", "heif", "webp", "tiff", "tif", "svg",
    // documents
    "pdf", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "pages", "numbers", "key", "odt", "ods", "odp", "rtf", "txt", "csv",
    "epub",
    // audio
    "m4a", "mp3", "wav", "aac", "aiff", "aif", "qta", "caf"};


bool hasLeading(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

int statusOf(LTokenKind kind) {
    switch (kind) {
        case LTokenKind::inProgressTask: return 1;
        case LTokenKind::doneTask: return 2;
        case LTokenKind::cancelledTask: return 3;
        default: return 0;
    }
}

std::size_t leadingTabs(std::string_view line) {
    std::size_t n = 0;
    while (n < line.size() && line[n] == '\t') ++n;
    return n;
}

// ICU conversions are the expensive part of a task's dates, and a note names few distinct days:
// each is converted once per extraction.
class DayMoments {
public:
    explicit DayMoments(std::string_view zoneID) : zone_(zoneID) {}
    QBInstant startOf(local_days day) { return lookup(starts_, day, [&] { return QBDateFormat::startOfDay(day, zone_); }); }
    QBInstant dueMomentOf(local_days day) { return lookup(dues_, day, [&] { return QBTaskDue::dueMoment(day, zone_); }); }

private:
    template <class Make>
    static QBInstant lookup(std::vector<std::pair<local_days, QBInstant>>& memo, local_days day, Make make) {
        for (const auto& [d, moment] : memo)
            if (d == day) return moment;
        memo.emplace_back(day, make());
        return memo.back().second;
    }
    std::string_view zone_;
    std::vector<std::pair<local_days, QBInstant>> starts_, dues_;
};

class Walk {
public:
    Walk(const QBTagExtractor::Options& options, const QBProjectTermsSnapshot& terms)
        : options_(options), terms_(terms), moments_(options.zoneID) {}

    void visit(const LToken& t, std::size_t line) {
        switch (t.kind) {
            case LTokenKind::tag:
                if (t.text.size() > 1) result.tags.insert(t.text.substr(1));
                break;
            case LTokenKind::dateRef: {
                std::string_view key = t.text;
                if (hasLeading(key, "@")) key.remove_prefix(1);
                if (key.size() == 8) result.dateRefs.emplace(key);
                joinTaskText(t.text);
                break;
            }
            case LTokenKind::backLink: {
                std::string target = QBUnicode::trimmed(t.text);
                if (!target.empty()) result.backlinks.insert(std::move(target));
                joinTaskText(t.text);
                break;
            }
            case LTokenKind::image: attachment(t.text); break;
            case LTokenKind::url:
                if (QBTagExtractor::isAttachmentExtension(extensionOf(t.text))) attachment(t.text);
                break;
            case LTokenKind::task:
            case LTokenKind::doneTask:
            case LTokenKind::inProgressTask:
            case LTokenKind::cancelledTask: startTask(t.kind, line); break;
            case LTokenKind::taskMeta:
                if (inTask_) marker(t.text, t.value);
                break;
            case LTokenKind::string: joinTaskText(t.text); break;
            case LTokenKind::eol: endTask(); break;
            default: break;
        }
    }

    void finish(std::string_view body) {
        endTask();
        addDetails(body);
    }

    QBTagExtractor::ExtractionResult result;

private:
    static std::string extensionOf(std::string_view target) {
        std::string lower = QBUnicode::asciiLower(target.substr(0, target.find('#')));
        const std::size_t slash = lower.rfind('/');
        const std::size_t dot = lower.rfind('.');
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
        return lower.substr(dot + 1);
    }

    void attachment(std::string_view target) {
        auto name = QBTagExtractor::attachmentName(target);
        if (!name) return;
        if (options_.collectionFolder) {
            std::error_code ec;
            if (!fs::exists(*options_.collectionFolder / QBCollectionFolders::attachments / fs::path(*name), ec)) return;
        }
        result.imageAttachments.push_back(std::move(*name));
    }

    void startTask(LTokenKind kind, std::size_t line) {
        endTask();
        QBTagExtractor::TaskInfo task;
        task.statusRaw = statusOf(kind);
        task.isComplete = task.statusRaw >= 2;
        task.paragraphIndex = static_cast<int>(line);
        result.tasks.push_back(std::move(task));
        inTask_ = true;
    }

    void joinTaskText(std::string_view text) {
        if (inTask_) result.tasks.back().text.append(text);
    }

    void marker(const std::string& key, const std::string& value) {
        QBTagExtractor::TaskInfo& task = result.tasks.back();
        if (key == QBTaskMarker::kDue) {
            if (auto day = QBDateOnly::parseDay(value)) {
                task.dueDay = day;
                task.dueDate = moments_.startOf(*day);
            }
        } else if (key == QBTaskMarker::kDone) {
            if (auto day = QBDateOnly::parseDay(value)) {
                task.doneDay = day;
                task.doneDate = moments_.startOf(*day);
            }
        } else if (key == QBTaskMarker::kPriority) {
            task.priority = QBTaskPriority::fromMarkerValue(value);
        } else if (key == QBTaskMarker::kContext || key == QBTaskMarker::kContexts) {
            for (std::string& c : QBTaskMarker::contexts(value))
                if (std::find(task.contexts.begin(), task.contexts.end(), c) == task.contexts.end()) task.contexts.push_back(std::move(c));
        } else {
            const std::string lower = QBUnicode::toLower(key);
            const auto& words = terms_.metadataKeywords;
            if (std::find(words.begin(), words.end(), lower) != words.end()) task.project = value;
        }
    }

    void endTask() {
        if (!inTask_) return;
        inTask_ = false;
        QBTagExtractor::TaskInfo& task = result.tasks.back();
        task.text = QBUnicode::trimmed(task.text);
        if (task.isComplete) {
            ++result.doneTaskCount;
            return;
        }
        ++result.activeTaskCount;
        result.hasActiveTasks = true;
        if (task.dueDay && options_.now >= moments_.dueMomentOf(*task.dueDay)) {
            task.isOverdue = true;
            ++result.overdueTaskCount;
        }
    }

    // The quoted lines right under a task ("> text" or a bare ">"), indented relative to the task.
    void addDetails(std::string_view body) {
        if (result.tasks.empty()) return;
        const std::vector<QBLineBreaks::Line> lines = QBLineBreaks::split(body);
        auto lineText = [&](std::size_t i) { return body.substr(lines[i].start, lines[i].end - lines[i].start); };
        for (QBTagExtractor::TaskInfo& task : result.tasks) {
            const auto index = static_cast<std::size_t>(task.paragraphIndex);
            if (index >= lines.size()) continue;
            const std::size_t taskTabs = leadingTabs(lineText(index));
            std::string detail;
            bool any = false;
            for (std::size_t i = index + 1; i < lines.size(); ++i) {
                const std::string_view line = lineText(i);
                const std::string_view trimmed = QBLineBreaks::trimSpacesAndTabs(line);
                if (trimmed != ">" && !hasLeading(trimmed, "> ")) break;
                if (any) detail.push_back('\n');
                any = true;
                const std::size_t tabs = leadingTabs(line);
                detail.append(tabs > taskTabs ? tabs - taskTabs : 0, '\t');
                if (trimmed.size() > 2) detail.append(trimmed.substr(2));
            }
            if (any) task.detail = std::move(detail);
        }
    }

    const QBTagExtractor::Options& options_;
    const QBProjectTermsSnapshot& terms_;
    DayMoments moments_;
    bool inTask_ = false;
};

}  // namespace

bool QBTagExtractor::isAttachmentExtension(std::string_view extension) {
    return std::find(kAttachmentExtensions.begin(), kAttachmentExtensions.end(), extension) != kAttachmentExtensions.end();
}

std::optional<std::string> QBTagExtractor::attachmentName(std::string_view target) {
    const std::string lower = QBUnicode::asciiLower(target.substr(0, 8));
    if (hasLeading(lower, "http://") || hasLeading(lower, "https://")) return std::nullopt;
    std::string_view name = target;
    constexpr std::string_view attachments = QBCollectionFolders::attachments;
    if (hasLeading(name, attachments) && name.size() > attachments.size() && name[attachments.size()] == '/')
        name.remove_prefix(attachments.size() + 1);
    name = name.substr(0, name.find('#'));
    // Names are relative to the attachments folder: an absolute path or a ".." step would name a
    // file elsewhere on the disk, which is no attachment of the collection.
    if (name.empty() || name.front() == '/') return std::nullopt;
    for (const auto& part : fs::path(name))
        if (part == "..") return std::nullopt;
    return std::string(name);
}

namespace {

// Wiki links with the line each stands on.
class LinkCollector {
public:
    LinkCollector(std::string_view body, std::vector<QBTagExtractor::WikiLink>& out) : body_(body), out_(out) {}

    void visit(const LToken& t, std::size_t line) {
        if (t.kind == LTokenKind::eol) {
            lineStart_ = t.location + t.length;
            return;
        }
        if (t.kind != LTokenKind::backLink) return;
        std::string reference = QBUnicode::trimmed(t.text);
        if (reference.empty()) return;
        const std::size_t end = QBLineSeparators::lineEnd(body_, lineStart_);
        out_.push_back({line, std::string(body_.substr(lineStart_, end - lineStart_)), std::move(reference)});
    }

private:
    std::string_view body_;
    std::vector<QBTagExtractor::WikiLink>& out_;
    std::size_t lineStart_ = 0;
};

}  // namespace

QBTagExtractor::ExtractionResult QBTagExtractor::extract(std::string_view body, const Options& options) {
    std::shared_ptr<const QBProjectTermsSnapshot> terms = QBProjectTermsSnapshot::orDefaults(options.terms);
    Walk walk(options, *terms);
    if (options.wikiLinks) {
        LinkCollector links(body, *options.wikiLinks);
        QBIndexedTokens::forEach(body, terms, [&](const LToken& t, std::size_t line) {
            walk.visit(t, line);
            links.visit(t, line);
        });
    } else {
        QBIndexedTokens::forEach(body, terms, [&](const LToken& t, std::size_t line) { walk.visit(t, line); });
    }
    walk.finish(body);
    return std::move(walk.result);
}

QBTagExtractor::ExtractionResult QBTagExtractor::extract(std::string_view body, const std::optional<fs::path>& collectionFolder,
                                                         QBInstant now) {
    Options options;
    options.collectionFolder = collectionFolder;
    options.now = now;
    return extract(body, options);
}

std::vector<QBTagExtractor::WikiLink> QBTagExtractor::wikiLinks(std::string_view body, std::shared_ptr<const QBProjectTermsSnapshot> terms) {
    std::vector<WikiLink> links;
    LinkCollector collector(body, links);
    QBIndexedTokens::forEach(body, std::move(terms), [&](const LToken& t, std::size_t line) { collector.visit(t, line); });
    return links;
}
