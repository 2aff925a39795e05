#pragma once
// Which editor features a document offers. A collection note has them all but the Bike-only ones;
// a markdown file opened from elsewhere gets what plain markdown can carry; a Bike outline keeps
// task attributes natively instead of as markers in its text.
#include <cstdint>
#include <optional>
#include <string_view>

enum class QBDocumentKind : std::uint8_t { collectionNote, externalMarkdown, externalBike };

std::string_view caseName(QBDocumentKind kind);
std::optional<QBDocumentKind> documentKindNamed(std::string_view name);

struct QBEditorCapabilities {
    bool collectionFeatures = true;
    bool tables = true;
    bool richTaskStates = true;
    bool taskDueAndPriority = true;
    bool footnotesAndComments = true;
    bool autoDoneTimestamp = false;
    bool nativeTaskAttributes = false;
    bool admonitions = true;
    bool attachments = true;

    // All switches given; `attachments` follows `collectionFeatures` when left out.
    static QBEditorCapabilities make(bool collectionFeatures, bool tables, bool richTaskStates, bool taskDueAndPriority,
                                     bool footnotesAndComments, bool autoDoneTimestamp, bool nativeTaskAttributes,
                                     bool admonitions, std::optional<bool> attachments = std::nullopt);

    // The predefined default set: the collection note's.
    static QBEditorCapabilities defaults() { return forKind(QBDocumentKind::collectionNote); }
    static QBEditorCapabilities forKind(QBDocumentKind kind);

    friend bool operator==(const QBEditorCapabilities&, const QBEditorCapabilities&) = default;
};
