/*
 * Keeps the painter classes in registration order and finds them by a linear search in which the
 * first match wins. The registry object appears with the first registration and goes with the last
 * unregistration; it stores plain pointers and does not own the classes.
 */
#include "uiPCPaintersFactory.h"

#include <algorithm>

namespace {
std::unique_ptr<TuiPCPaintersFactory> factory;
}

void TuiPCPaintersFactory::Register(const TuiPCPainterClass* PainterClass) {
  if (PainterClass == nullptr) return;
  // Compares addresses, so a descriptor registered twice keeps its first place and a single
  // Unregister removes it.
  if (std::find(FPainterClasses.begin(), FPainterClasses.end(), PainterClass) == FPainterClasses.end())
    FPainterClasses.push_back(PainterClass);
}

void TuiPCPaintersFactory::Unregister(const TuiPCPainterClass* PainterClass) {
  auto it = std::find(FPainterClasses.begin(), FPainterClasses.end(), PainterClass);
  if (it != FPainterClasses.end()) FPainterClasses.erase(it);
}

const TuiPCPainterClass* TuiPCPaintersFactory::FindByStyleID(Integer StyleID) const {
  for (const TuiPCPainterClass* c : FPainterClasses)
    if (c->GetStyleID() == StyleID) return c;
  return nullptr;
}

const TuiPCPainterClass* TuiPCPaintersFactory::FindByStyleName(const String& StyleName) const {
  for (const TuiPCPainterClass* c : FPainterClasses)
    if (c->GetStyleName() == StyleName) return c;
  return nullptr;
}

const TuiPCPainterClass* TuiPCPaintersFactory::FindByStandardStyle(Integer StandardStyle) const {
  for (const TuiPCPainterClass* c : FPainterClasses)
    if (c->GetStandardStyle() == StandardStyle) return c;
  return nullptr;
}

const TuiPCPainterClass* TuiPCPaintersFactory::FindDefaultForLookAndFeel(TuiLookAndFeel* LookAndFeel) const {
  for (const TuiPCPainterClass* c : FPainterClasses)
    if (c->IsDefaultForLookAndFeel(LookAndFeel)) return c;
  return nullptr;
}

TuiPCPaintersFactory* PaintersFactory() { return factory.get(); }

void RegisterPCPainterClass(const TuiPCPainterClass* PainterClass) {
  if (!factory) factory = std::make_unique<TuiPCPaintersFactory>();
  factory->Register(PainterClass);
}

void UnregisterPCPainterClass(const TuiPCPainterClass* PainterClass) {
  // Covers calls that come after FinalizePCPaintersFactoryUnit has freed the registry.
  if (!factory) return;
  factory->Unregister(PainterClass);
  // A pointer obtained earlier from PaintersFactory() dangles after this, so callers should fetch
  // it anew rather than keep it.
  if (factory->Count() == 0) factory.reset();
}

void FinalizePCPaintersFactoryUnit() { factory.reset(); }
