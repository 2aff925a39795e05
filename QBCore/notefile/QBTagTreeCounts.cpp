#include "QBCore/notefile/QBTagTreeCounts.hpp"

std::map<std::string, int> QBTagTreeCounts::count(const std::vector<std::set<std::string>>& tagSetsPerNote) {
    std::map<std::string, int> counts;
    std::set<std::string> paths;
    for (const auto& tags : tagSetsPerNote) {
        paths.clear();
        for (const std::string& tag : tags) {
            if (tag.empty()) continue;
            for (std::size_t slash = tag.find('/', 1); slash != std::string::npos; slash = tag.find('/', slash + 1))
                paths.insert(tag.substr(0, slash));
            paths.insert(tag);
        }
        for (const std::string& path : paths) ++counts[path];
    }
    return counts;
}
