#pragma once
// What the server does so that its process returns to its idle size after a load: the memory
// that ended connections and sessions leave free goes back to the system. With the C library of
// Linux only; elsewhere these do nothing.

// Blocks of a packet buffer's size and more come from, and go straight back to, the system.
void KeepLargeBlocksOutOfTheHeap();
// Hands back the free pages of every heap.
void ReturnFreeMemoryToSystem();
