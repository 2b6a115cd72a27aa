// Share counts of the class index: how many classes feed one index. A class may share an index
// that a superclass declares (a descriptor whose owner class is that superclass); the owner's
// descriptor then counts every class of its subtree that uses the index, itself included. A
// search or iteration of a shared index must test the class of each object it finds unless the
// walk covers every class that feeds the index; sharedIndexAncestor names the class to test
// against. The counts are kept in the descriptors (fShareCount) and worked out on demand.
//
// Descriptor 0, the object-ID index, is never shared: it keeps 0xFFFF, which reads as -1 when
// counts are compared as signed 16-bit values ("shared" means above 1). All operations work on
// the current database and restore the globals they change. One thread.
#pragma once

#include "odb_class.h"

// fShareCount of descriptor k of entry i, worked out first (computeShareCounts) when not
// counted yet.
uint16_t descriptorShareCount(COdbClass* node, int32_t i, int32_t k);
// Counts, for every descriptor of entry i from 1 on, the classes that use it: 1 for the entry's
// own class when it owns the descriptor, plus every class of its subclass tree whose descriptor
// names this class as owner with the same index class and key type.
void computeShareCounts(COdbClass* node, int32_t i);
// The share count of classID's descriptor with that index class and key type; -1 when the
// class has no entry or no such descriptor.
int16_t classIndexShareCount(int32_t classID, uint32_t indexClass, OdbTag keyType);
// The class under which every class that uses owner's index (indexClass, keyType) lies, on the
// deep walk from startClass: 0 when the walk reaches all of them (no class filter is needed),
// else the deepest class common to the paths of those it reached. shareCount -1 takes the count
// from owner's descriptor.
int32_t sharedIndexAncestor(int32_t startClass, int32_t owner, uint32_t indexClass, OdbTag keyType,
                            int32_t shareCount);
