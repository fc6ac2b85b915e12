#pragma once
// The engine's locales: "ANSI Standard" (identifier 0, byte order) and a
// fixed built-in list of Windows-1252 locales with their names, abbreviations
// and formats. The list is the same on every build and every machine.
#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Types.h"

class TDataEngine;

// Identifier of the German phone-book sort (language 7, sublanguage 1, sort 1).
inline constexpr Cardinal GermanPhoneBookLocale = 0x10407;

class TDataLocale {
 public:
  explicit TDataLocale(TDataEngine* engine) : engine(engine) {}
  TDataLocale(const TDataLocale&) = delete;
  TDataLocale& operator=(const TDataLocale&) = delete;

  // CharOrder[k] is the character at sort position k; built on first use.
  // Positions 0 to 30 are the identity; 31 to 255 hold the characters 31 to
  // 255 sorted by CompareLocaleChars (a stable sort: characters that compare
  // equal keep code order).
  const std::array<Byte, 256>& GetCharOrder();
  bool CharOrderBuilt() const { return FCharOrderBuilt; }

  TDataEngine* engine;
  Cardinal LocaleId = 0;
  String Name;
  String Abbreviation;

 private:
  std::array<Byte, 256> FCharOrder{};
  bool FCharOrderBuilt = false;
  std::once_flag FCharOrderOnce;
};

// The locale list of the engine object.
class TDataLocales {
 public:
  explicit TDataLocales(TDataEngine* engine = nullptr) : FEngine(engine) {}

  // Rebuilds the list: "ANSI Standard" first, then the built-in locales
  // sorted by Name (CompareLocaleNames).
  void LoadLocales();
  void FreeLocales() { FItems.clear(); }

  Integer Count() const { return static_cast<Integer>(FItems.size()); }
  TDataLocale* Items(Integer index) const { return FItems.at(static_cast<size_t>(index)).get(); }

  // 0 or a built-in locale.
  bool IsValidLocale(Cardinal localeId) const;
  // Names compare case-insensitively.
  bool LocaleExists(const String& name) const;
  Cardinal GetLocaleId(const String& name) const;  // 0 when no entry has the name
  // 256 bytes; the identity table for an identifier not in the list.
  const Byte* GetLocaleCharOrder(Cardinal localeId) const;
  // The locale's formats; fixed values for 0, defaults for an unknown one.
  TFormatSettings GetLocaleFormats(Cardinal localeId) const;

 private:
  TDataEngine* FEngine;
  std::vector<std::unique_ptr<TDataLocale>> FItems;
};

// Two one-character texts under a locale: string sort, accents ignored,
// case counting; byte order for locale 0. −1, 0 or 1.
int CompareLocaleChars(Cardinal localeId, char c1, char c2);
// The Names of two entries, locale-sensitive and case-sensitive.
int CompareLocaleNames(const TDataLocale* l1, const TDataLocale* l2);
