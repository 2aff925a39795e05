#include "QBCore/publish/QBBindDefaultConverter.hpp"

#include "QBCore/publish/QBMarkdownHTML.hpp"

namespace QBBindDefaultConverter {

std::string convert(std::string_view markdown, std::string_view idPrefix) {
    SharingOptions sharing;
    sharing.flattenBacklinks = true;
    sharing.attachmentHandling = AttachmentHandling::keepLinks;
    sharing.stripComments = false;  // the bind filter keeps or removes them as the spec says
    QBMarkdownToHTML::Options options;
    options.idPrefix = std::string(idPrefix);
    return QBMarkdownToHTML::convert(markdown, sharing, options);
}

QBBindConverter make() { return [](std::string_view markdown, std::string_view idPrefix) { return convert(markdown, idPrefix); }; }

}  // namespace QBBindDefaultConverter
