#pragma once
// A test's own engine settings: changes an engine's limits, options or server flag for the
// scope and puts back what it found at its end, even when the test fails half-way.
#include "engine/core/DataEngine.h"

class TScopedEngineSettings {
 public:
  explicit TScopedEngineSettings(TDataEngine& engine)
      : FEngine(engine),
        FLimits(engine.GetLimits()),
        FOptions(engine.GetOptions()),
        FServerEngine(engine.ServerEngine) {}
  ~TScopedEngineSettings() {
    FEngine.SetLimits(FLimits);
    FEngine.SetOptions(FOptions);
    FEngine.ServerEngine = FServerEngine;
  }
  TScopedEngineSettings(const TScopedEngineSettings&) = delete;
  TScopedEngineSettings& operator=(const TScopedEngineSettings&) = delete;

  // change(TEngineLimits&) edits the engine's current limits in place.
  template <class Change>
  TScopedEngineSettings& Limits(Change change) {
    TEngineLimits limits = FEngine.GetLimits();
    change(limits);
    FEngine.SetLimits(limits);
    return *this;
  }
  template <class Change>
  TScopedEngineSettings& Options(Change change) {
    TEngineOptions options = FEngine.GetOptions();
    change(options);
    FEngine.SetOptions(options);
    return *this;
  }
  TScopedEngineSettings& ServerEngine(bool value) {
    FEngine.ServerEngine = value;
    return *this;
  }

 private:
  TDataEngine& FEngine;
  const TEngineLimits FLimits;
  const TEngineOptions FOptions;
  const bool FServerEngine;
};
