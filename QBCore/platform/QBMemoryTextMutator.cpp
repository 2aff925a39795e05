#include "QBCore/platform/QBMemoryTextMutator.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

QBMemoryTextMutator::QBMemoryTextMutator(std::u16string text) : text_(std::move(text)) {}

void QBMemoryTextMutator::endEditing() {
    if (editingDepth_ > 0) --editingDepth_;
}

void QBMemoryTextMutator::deleteCharacters(QBTextRange range) {
    if (range.location > text_.size() || range.length > text_.size() - range.location)
        throw std::out_of_range("deleteCharacters: range past the end of the text");
    text_.erase(range.location, range.length);
    if (selection_.location > text_.size()) selection_ = {text_.size(), 0};
    else selection_.length = std::min(selection_.length, text_.size() - selection_.location);
}

void QBMemoryTextMutator::insertText(std::u16string_view text, std::size_t location) {
    if (location > text_.size()) throw std::out_of_range("insertText: location past the end of the text");
    text_.insert(location, text);
}

void QBMemoryTextMutator::setSelection(QBTextRange range) {
    const auto location = std::min(range.location, text_.size());
    selection_ = {location, std::min(range.length, text_.size() - location)};
}

void QBMemoryTextMutator::setUndoActionName(std::string name) {
    if (open_) open_->name = std::move(name);
    else pendingName_ = std::move(name);
}

void QBMemoryTextMutator::openGroupIfNeeded() {
    if (open_) return;
    open_ = Group{};
    if (pendingName_) open_->name = std::move(*pendingName_);
    pendingName_.reset();
}

void QBMemoryTextMutator::registerUndo(std::function<void()> closure) {
    openGroupIfNeeded();
    open_->closures.push_back(std::move(closure));
}

void QBMemoryTextMutator::closeImplicitGroup() {
    if (explicitDepth_ > 0 || undoing_ || redoing_) return;
    if (open_ && !open_->closures.empty()) {
        undoStack_.push_back(std::move(*open_));
        redoStack_.clear();  // a fresh step forks history: what was undone cannot be redone
    }
    open_.reset();
    pendingName_.reset();
}

void QBMemoryTextMutator::endEvent() { closeImplicitGroup(); }

void QBMemoryTextMutator::beginUndoGrouping() {
    if (explicitDepth_ == 0 && !undoing_ && !redoing_) closeImplicitGroup();
    ++explicitDepth_;
    openGroupIfNeeded();
}

void QBMemoryTextMutator::endUndoGrouping() {
    if (explicitDepth_ == 0) throw std::logic_error("endUndoGrouping without beginUndoGrouping");
    if (--explicitDepth_ == 0 && !undoing_ && !redoing_) closeImplicitGroup();
}

bool QBMemoryTextMutator::canUndo() const {
    return !undoStack_.empty() || (open_ && !open_->closures.empty() && explicitDepth_ == 0);
}

std::string QBMemoryTextMutator::undoActionName() const {
    if (open_ && !open_->closures.empty() && explicitDepth_ == 0) return open_->name;
    return undoStack_.empty() ? std::string() : undoStack_.back().name;
}

void QBMemoryTextMutator::runGroup(Group group, bool asUndo) {
    // Closures registered while this runs form the opposite step, named like the one replayed.
    open_ = Group{group.name, {}};
    pendingName_.reset();
    (asUndo ? undoing_ : redoing_) = true;
    try {
        for (auto it = group.closures.rbegin(); it != group.closures.rend(); ++it) (*it)();
    } catch (...) {
        undoing_ = redoing_ = false;
        open_.reset();
        throw;
    }
    undoing_ = redoing_ = false;
    Group opposite = std::move(*open_);
    open_.reset();
    if (opposite.closures.empty()) return;
    (asUndo ? redoStack_ : undoStack_).push_back(std::move(opposite));
}

void QBMemoryTextMutator::undo() {
    if (explicitDepth_ > 0) throw std::logic_error("undo inside an open undo group");
    closeImplicitGroup();
    if (undoStack_.empty()) return;
    Group group = std::move(undoStack_.back());
    undoStack_.pop_back();
    runGroup(std::move(group), true);
}

void QBMemoryTextMutator::redo() {
    if (explicitDepth_ > 0) throw std::logic_error("redo inside an open undo group");
    closeImplicitGroup();
    if (redoStack_.empty()) return;
    Group group = std::move(redoStack_.back());
    redoStack_.pop_back();
    runGroup(std::move(group), false);
}

void QBMemoryTextMutator::removeAllActions() {
    undoStack_.clear();
    redoStack_.clear();
    open_.reset();
    pendingName_.reset();
    explicitDepth_ = 0;
}

void QBMemoryTextMutator::replace(QBTextRange range, std::u16string_view replacement) {
    text_.replace(range.location, range.length, replacement);
    selection_ = {range.location + replacement.size(), 0};
    if (onUserEdit)
        onUserEdit({range.location, replacement.size()},
                   static_cast<std::ptrdiff_t>(replacement.size()) - static_cast<std::ptrdiff_t>(range.length));
}

void QBMemoryTextMutator::userReplace(QBTextRange range, std::u16string_view replacement) {
    range.location = std::min(range.location, text_.size());
    range.length = std::min(range.length, text_.size() - range.location);
    const bool replaying = undoing_ || redoing_;
    if (!replaying) closeImplicitGroup();
    std::u16string old = text_.substr(range.location, range.length);
    replace(range, replacement);
    const QBTextRange inverse{range.location, replacement.size()};
    if (!replaying && explicitDepth_ == 0) setUndoActionName("Typing");
    registerUndo([this, inverse, old = std::move(old)] { userReplace(inverse, old); });
    if (!replaying) closeImplicitGroup();
}
