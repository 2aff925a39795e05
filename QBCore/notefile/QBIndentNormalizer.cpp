#include "QBCore/notefile/QBIndentNormalizer.hpp"

#include "QBCore/platform/QBUnicode.hpp"

bool QBIndentNormalizer::isFenceLine(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    return line.substr(i, 3) == "```";
}

std::string QBIndentNormalizer::normalize(std::string_view body) {
    if (body.find(' ') == std::string_view::npos || !QBUnicode::isValidUTF8(body)) return std::string(body);
    std::string out;
    out.reserve(body.size());
    bool insideFence = false;
    std::size_t pos = 0;
    for (;;) {
        std::size_t nl = body.find('\n', pos);
        const std::string_view line = body.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        const bool fence = isFenceLine(line);
        if (insideFence) {
            out.append(line);
            if (fence) insideFence = false;
        } else {
            // Each run of spaces inside the indentation becomes tabs; tabs already there stay.
            std::size_t i = 0;
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
                if (line[i] == '\t') {
                    out.push_back('\t');
                    ++i;
                    continue;
                }
                std::size_t run = 0;
                while (i < line.size() && line[i] == ' ') ++run, ++i;
                out.append((run < 4 ? 4 : run) / 4, '\t');
            }
            out.append(line.substr(i));
            if (fence) insideFence = true;
        }
        if (nl == std::string_view::npos) break;
        out.push_back('\n');
        pos = nl + 1;
    }
    return out;
}
