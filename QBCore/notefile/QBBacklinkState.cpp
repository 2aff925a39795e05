#include "QBCore/notefile/QBBacklinkState.hpp"

std::string_view caseName(QBBacklinkState::Kind kind) {
    switch (kind) {
        case QBBacklinkState::Kind::verified: return "verified";
        case QBBacklinkState::Kind::noTarget: return "noTarget";
        case QBBacklinkState::Kind::multipleTargets: return "multipleTargets";
        case QBBacklinkState::Kind::trashed: return "trashed";
        case QBBacklinkState::Kind::unknown: return "unknown";
    }
    return "unknown";
}
