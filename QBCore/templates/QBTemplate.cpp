#include "QBCore/templates/QBTemplate.hpp"

#include <algorithm>

const QBTemplateParameter* QBTemplate::parameter(const std::string& wanted) const {
    auto it = std::find_if(parameters.begin(), parameters.end(), [&](const auto& p) { return p.name == wanted; });
    return it == parameters.end() ? nullptr : &*it;
}
