#pragma once
// Renaming a tag inside note files. Only what extraction counts as that tag changes: a tag token
// of the lexer (a "#" where a tag may start), outside fenced code, inline code and hidden
// regions. So "https://x.org/#proj", "[[Plan#proj]]" and code samples keep their text, and the
// index, which reads tags the same way, sees exactly the tags that were renamed.
//
// Without descendants only the exact tag changes ("#proj", not "#proj/sub" nor "#project");
// with descendants the tag and every tag below it move ("#proj/sub" → "#client/sub").
#include "QBCore/notefile/QBFileFrontMatter.hpp"
#include "QBCore/projects/QBProjectTerms.hpp"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A rename that cannot be done as asked: an empty old name, or a new name that is no tag (the
// message is the one QBTagNameRules gives).
struct QBTagRenameError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

struct QBTagRewriter {
    struct TextResult {
        std::string text;
        std::size_t renamed = 0;               // tags changed
        std::vector<std::size_t> changedLines;  // line indices, ascending, each once
    };

    struct FileResult {
        std::size_t renamed = 0;  // 0: the file was left alone
        std::string fileDigest;   // of the file as written (or as read, when nothing changed)
    };

    // A rename read from a file and not yet written: what renameInFile does between its read and
    // its write, for callers that show the change first.
    struct FilePlan {
        std::filesystem::path url;
        std::string readDigest;  // the file as read; the write happens only while it still has it
        std::size_t renamed = 0;
        // With front matter: the front matter to write (task entries carried over, ranks moved)
        // and the new body. Without: `text` is the whole new file.
        std::optional<QBFileFrontMatter> frontMatter;
        std::string text;
        std::shared_ptr<const QBProjectTermsSnapshot> terms;  // the words the plan was made with
    };

    // The text with the tag renamed. `text` is a body (lines as QBLineBreaks counts them);
    // `terms` null: the default words. Throws QBTagRenameError.
    static TextResult renameInText(std::string_view text, std::string_view oldName, std::string_view newName, bool descendants,
                                   std::shared_ptr<const QBProjectTermsSnapshot> terms = nullptr);

    // Renames in one note file and writes it when anything changed: read (UTF-8 only), split
    // front matter and body, rename in the body, keep the ids of the task lines it changed, and
    // replace the file atomically only if it still holds what was read. A file whose front
    // matter does not read is renamed as plain text, front matter lines and all, and written back
    // with nothing added. Tag ranks of renamed tags move to the new names.
    // Throws QBTagRenameError, or QBSyncError (readFailed, writeFailed; the file is unchanged).
    // `terms` are the words of the collection the file belongs to: they decide which tags are
    // tags and the hashes of the task lines.
    static FileResult renameInFile(const std::filesystem::path& url, std::string_view oldName, std::string_view newName,
                                   bool descendants, std::shared_ptr<const QBProjectTermsSnapshot> terms);
    // The two halves of renameInFile. plan() only reads; `renamed` is 0 when no tag would change,
    // and such a plan must not be applied.
    static FilePlan plan(const std::filesystem::path& url, std::string_view oldName, std::string_view newName,
                         bool descendants, std::shared_ptr<const QBProjectTermsSnapshot> terms);
    static FileResult apply(const FilePlan& plan);
};
