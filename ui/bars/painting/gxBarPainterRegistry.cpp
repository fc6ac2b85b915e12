/*
 * Keeps one table from paint style numbers to painter classes and their customization looks. Style
 * 0 must be registered before the first lookup of an unknown number, because the fallback asserts
 * that its row exists.
 */
#include "gxBarPainterRegistry.h"

#include <map>

#include "platform/rtl/Assert.h"
#include "platform/rtl/ClassRef.h"

namespace {

struct TPainterRow {
  const TMetaClass* PainterClass;
  TgxBarCustomizationLook Look;
};

std::map<Integer, TPainterRow>& painterRows() {
  static std::map<Integer, TPainterRow> rows;
  return rows;
}

}  // namespace

void RegisterPainterClass(Integer PaintStyle, const TMetaClass* PainterClass, TgxBarCustomizationLook Look) {
  ZDB_ASSERT(PainterClass != nullptr);
  painterRows()[PaintStyle] = TPainterRow{PainterClass, Look};
}

const TMetaClass* GetPainterClassOfPaintStyle(Integer PaintStyle) {
  const auto& rows = painterRows();
  if (auto it = rows.find(PaintStyle); it != rows.end()) return it->second.PainterClass;
  auto standard = rows.find(0);
  ZDB_ASSERT(standard != rows.end());
  return standard->second.PainterClass;
}

// The class itself is tried before its ancestors. If several styles share a class, the lowest
// number's Look wins, as the map iterates in key order.
TgxBarCustomizationLook GetCustomizationLookOfPainterClass(const TMetaClass* PainterClass) {
  // The nearest ancestor decides: Office 11 derives from flat.
  for (const TMetaClass* c = PainterClass; c != nullptr; c = c->ClassParent())
    for (const auto& [style, row] : painterRows())
      if (row.PainterClass == c) return row.Look;
  return bclStandard;
}
