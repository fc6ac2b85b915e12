#pragma once
// The byte form in which expression trees cross the network.
#include <cstddef>
#include <vector>

#include "engine/expr/ExpTree.h"

// Peers at or below this version number use the legacy kind numbers.
constexpr Integer ExpTreeLegacyKindsVersion = 40500;
// Deepest tree ReadExpTree accepts.
constexpr Integer MaxExpTreeDepth = 1000;

// Writes the tree from offset 0 of `buffer` (resized to the written length) and returns the
// number of bytes; a nil tree writes nothing and returns 0. Stores each node's offsets.
Integer WriteExpTree(TExpToken* tree, std::vector<Byte>& buffer);

// Reads a tree from `count` untrusted bytes and returns the bytes consumed; nil bytes give 0
// and no tree. Any length, width, kind, shape, count or depth that does not fit raises engine
// error 10051 "invalid filter specified". With `legacyKinds` the kinds are checked in the
// numbering of old peers (and left as read: call DecodeLegacyTokenKinds next).
Integer ReadExpTree(const Byte* bytes, size_t count, TExpToken*& tree, bool legacyKinds = false);

// Renumber every node's kind in place for (or from) a peer at version 40500 or lower.
void EncodeLegacyTokenKinds(TExpToken* tree);
void DecodeLegacyTokenKinds(TExpToken* tree);
