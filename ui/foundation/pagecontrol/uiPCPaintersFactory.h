#pragma once
// The registry of page-control painter classes.
#include "uiPC.h"

class TuiPCPaintersFactory : public TObject {
 public:
  Integer Count() const { return static_cast<Integer>(FPainterClasses.size()); }
  const TuiPCPainterClass* GetPainterClass(Integer Index) const { return FPainterClasses.at(static_cast<size_t>(Index)); }
  // Adds the class unless it is already listed.
  void Register(const TuiPCPainterClass* PainterClass);
  void Unregister(const TuiPCPainterClass* PainterClass);
  // nullptr when no registered class answers.
  const TuiPCPainterClass* FindByStyleID(Integer StyleID) const;
  const TuiPCPainterClass* FindByStyleName(const String& StyleName) const;
  const TuiPCPainterClass* FindByStandardStyle(Integer StandardStyle) const;
  const TuiPCPainterClass* FindDefaultForLookAndFeel(TuiLookAndFeel* LookAndFeel) const;

 private:
  std::vector<const TuiPCPainterClass*> FPainterClasses;
};

// The registry while at least one class is registered; nullptr otherwise.
TuiPCPaintersFactory* PaintersFactory();
void RegisterPCPainterClass(const TuiPCPainterClass* PainterClass);
// The registry is freed when its last class goes.
void UnregisterPCPainterClass(const TuiPCPainterClass* PainterClass);
// Frees whatever is left.
void FinalizePCPaintersFactoryUnit();

// The names of the three standard styles.
inline constexpr const char* uiPCStandardStyleNames[3] = {"tsTabs", "tsButtons", "tsFlatButtons"};
