#include "QBCore/index/editor/QBBacklinkUpdate.hpp"

std::string_view caseName(QBBacklinkUpdateType type) {
    switch (type) {
    case QBBacklinkUpdateType::add: return "add";
    case QBBacklinkUpdateType::update: return "update";
    case QBBacklinkUpdateType::delete_: return "delete";
    case QBBacklinkUpdateType::load: return "load";
    case QBBacklinkUpdateType::unload: return "unload";
    case QBBacklinkUpdateType::titleUpdate: return "titleUpdate";
    }
    return "update";
}
