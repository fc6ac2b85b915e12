#pragma once
// The engine's table of custom functions: the definitions the application declares, snapshotted
// by a loader when the engine becomes active and freed when it is deactivated. The expression
// engine finds entries by name; the engine only stores, finds and frees them.
#include <array>
#include <functional>
#include <memory>

#include "platform/rtl/Types.h"

inline constexpr Integer MaxCustomFunctions = 1023;
inline constexpr Integer MaxCustomFunctionParams = 64;
inline constexpr Integer MaxCustomFunctionNameLength = 128;

struct TCustomFunctionParam {
  Byte DataType = 0;
  Byte SubType = 0;
};

// One definition; the loader fills it, the table owns it.
struct TCustomFunctionDef {
  String Name;  // at most 128 characters
  Byte ResultType = 0;
  Byte ResultSubType = 0;
  Byte ParamCount = 0;  // at most 64
  std::array<TCustomFunctionParam, MaxCustomFunctionParams> Params{};
};

using TCustomFunctionEntries = std::array<std::unique_ptr<TCustomFunctionDef>, MaxCustomFunctions>;

// Writes up to capacity entries from index 0 and their count.
using TFunctionLoader = std::function<void(Word& count, TCustomFunctionEntries& entries, Integer capacity)>;

class TCustomFunctions {
 public:
  // Replaces the table with what the loader writes; an empty loader leaves it empty. A loader
  // that raises leaves the table empty and the exception reaches the caller.
  void Load(const TFunctionLoader& loader);
  void Free();

  Word GetCount() const { return FCount; }
  const TCustomFunctionDef* Items(Integer index) const;
  // The first entry, in table order, whose name equals the text ignoring case; nullptr if none.
  const TCustomFunctionDef* Find(const String& name) const;

 private:
  Word FCount = 0;
  TCustomFunctionEntries FEntries;
};
