#pragma once

#include <string>

namespace vesk::memory {

/// One relation of a dossier subject: the edge's relation as stored, the
/// name of the entity at its other end, and whether the edge points away
/// from the subject.
struct RelatedSubject {
    std::string relation;
    std::string otherName;
    bool isOutgoing = false;

    bool operator==(const RelatedSubject&) const = default;
};

} // namespace vesk::memory
