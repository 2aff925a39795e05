#include "QBCore/text/QBEditorCapabilities.hpp"

std::string_view caseName(QBDocumentKind kind) {
    switch (kind) {
        case QBDocumentKind::collectionNote: return "collectionNote";
        case QBDocumentKind::externalMarkdown: return "externalMarkdown";
        case QBDocumentKind::externalBike: return "externalBike";
    }
    return "collectionNote";
}

std::optional<QBDocumentKind> documentKindNamed(std::string_view name) {
    for (auto k : {QBDocumentKind::collectionNote, QBDocumentKind::externalMarkdown, QBDocumentKind::externalBike})
        if (caseName(k) == name) return k;
    return std::nullopt;
}

QBEditorCapabilities QBEditorCapabilities::make(bool collectionFeatures, bool tables, bool richTaskStates,
                                                bool taskDueAndPriority, bool footnotesAndComments,
                                                bool autoDoneTimestamp, bool nativeTaskAttributes, bool admonitions,
                                                std::optional<bool> attachments) {
    QBEditorCapabilities c;
    c.collectionFeatures = collectionFeatures;
    c.tables = tables;
    c.richTaskStates = richTaskStates;
    c.taskDueAndPriority = taskDueAndPriority;
    c.footnotesAndComments = footnotesAndComments;
    c.autoDoneTimestamp = autoDoneTimestamp;
    c.nativeTaskAttributes = nativeTaskAttributes;
    c.admonitions = admonitions;
    c.attachments = attachments.value_or(collectionFeatures);
    return c;
}

QBEditorCapabilities QBEditorCapabilities::forKind(QBDocumentKind kind) {
    switch (kind) {
        case QBDocumentKind::collectionNote: return make(true, true, true, true, true, false, false, true);
        case QBDocumentKind::externalMarkdown: return make(false, true, false, false, true, false, false, true);
        case QBDocumentKind::externalBike: return make(false, false, true, false, false, true, true, true);
    }
    return make(true, true, true, true, true, false, false, true);
}
