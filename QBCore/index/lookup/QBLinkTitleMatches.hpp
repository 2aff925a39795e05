#pragma once
// The notes one link reference can mean. Only notes outside the trash count. A link resolves
// only when exactly one note is meant; two notes with one title leave it unresolved (the editor
// shows "several targets"), so a link never silently points at whichever row came first.
//
// Titles compare by QBTitleKey::key (NFC, case-insensitive, accents significant). A reference
// written with the file extension ("[[Plan.md]]") also means the note titled "Plan".
#include "QBCore/index/store/QBIndexContext.hpp"

#include <optional>
#include <string_view>
#include <vector>

struct QBLinkTitleMatches {
    std::vector<QBUUID> exact;          // title equals the reference
    std::vector<QBUUID> withExtension;  // title equals the reference without its trailing ".md"

    // One lookup in the store's title-key index (notes outside the trash).
    static QBLinkTitleMatches find(std::string_view reference, QBIndexContext& context);

    // The notes of both lists, each once (a copied file can put one id on two rows).
    std::vector<QBUUID> notes() const;
    // The note when exactly one is meant.
    std::optional<QBUUID> unique() const;

    friend bool operator==(const QBLinkTitleMatches&, const QBLinkTitleMatches&) = default;
};
