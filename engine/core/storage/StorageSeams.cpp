/*
 * Keeps the one set of seams, built on the first call.
 */
#include "engine/core/storage/StorageSeams.h"

TStorageSeams& StorageSeams() {
  static TStorageSeams seams;
  return seams;
}
