#include "QBCore/notefile/SalvagedFields.hpp"

QBFileFrontMatter SalvagedFields::frontMatter(QBInstant fallbackCreated) const {
    QBFileFrontMatter fm;
    fm.id = id.value_or(QBUUID::random());
    fm.created = created.value_or(fallbackCreated);
    fm.contentHash = contentHash;
    fm.dailyDate = dailyDate;
    fm.cursorIndex = cursorIndex.value_or(0);
    fm.foldedIndices = foldedIndices.value_or(std::vector<int>{});
    fm.taskEntries = taskEntries.value_or(std::vector<TaskEntry>{});
    fm.nameLocked = nameLocked.value_or(false);
    fm.isFavourite = isFavourite.value_or(false);
    fm.isArchived = isArchived.value_or(false);
    fm.isBook = isBook.value_or(false);
    fm.userProperties = userProperties;
    fm.tagRanks = tagRanks;
    return fm;
}

std::string QBSalvageTexts::alertMessage(const std::vector<std::string>& noteNames) {
    std::string out;
    for (std::size_t i = 0; i < noteNames.size(); ++i) {
        if (i) out += ", ";
        out += noteNames[i];
    }
    return out + kAlertEnding;
}
