/*
 * Reads a run of consecutive records with one file access, deciphers the whole images and marks
 * those that the cache holds, so that callers take them from there. The marks are set after the
 * read, by whichever search is shorter.
 */
#include "engine/cursor/RecordImageRead.h"

#include <algorithm>

#include "engine/core/file/Buffer.h"
#include "engine/core/storage/DataFile.h"
#include "engine/core/storage/RecordsBitmap.h"

Integer ReadRecordImages(TDataFile& file, Integer first, Integer count, TUnclearedBytes& images,
                         std::vector<Byte>& servable, const TRecordsBitmap* view) {
  const Integer disk = file.GetDiskBufferSize();
  images.resize(size_t(count) * size_t(disk));
  // Record numbers start at 1, so record 1 lies at the first buffer offset itself.
  const Integer got =
      file.ReadAt(file.GetFirstBufferOffset() + Int64(first - 1) * disk, images.data(), count * disk, true);
  // Only whole images count; what the file does not hold yet is read through the cache.
  const Integer whole = std::clamp<Integer>(got, 0, count * disk) / disk;
  if (file.GetEncrypted())
    for (Integer i = 0; i < whole; ++i) file.Decipher(images.data() + size_t(i) * size_t(disk), disk);
  servable.assign(size_t(whole), 1);
  // With 10 cached buffers and 1000 images, one walk over the cache replaces 1000 look-ups. This
  // branch does not consult the view.
  if (file.GetCachedCount() < whole) {
    for (const TBuffer* b = file.GetMostRecent(); b != nullptr; b = b->GetNext())
      if (b->GetNumber() >= first && b->GetNumber() < first + whole) servable[size_t(b->GetNumber() - first)] = 0;
  } else {
    for (Integer i = 0; i < whole; ++i) {
      const Cardinal n = Cardinal(first + i);
      if ((view != nullptr && (n > view->GetCount() || !view->IsSet(n))) || file.FindBuffer(first + i) != nullptr)
        servable[size_t(i)] = 0;
    }
  }
  return whole;
}
