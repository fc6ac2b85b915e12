#pragma once
// The locale formats that date, time and currency editors use, kept up to
// date with the system's locale and time broadcasts.
#include <vector>

#include "platform/rtl/Lists.h"
#include "gxCore.h"
#include "uiClasses.h"

#ifdef _WIN32
#include "Messages.h"
#endif

enum TuiFormatItemKind : Byte {
  fikText,
  fikYear,
  fikMonth,
  fikDay,
  fikHour,
  fikMinute,
  fikSecond,
  fikMillisecond,
  fikAmPm,
  fikDateSeparator,
  fikTimeSeparator
};

struct TuiDateTimeFormatItem {
  TuiFormatItemKind Kind = fikText;
  // Literal text, the normalised letters of a field ("YYYY", "MM", "12HH"),
  // the AM/PM designator as written, or empty for a separator.
  String Text;
};

struct TuiDateTimeFormatInfo {
  bool DefinedKinds[11] = {};
  std::vector<TuiDateTimeFormatItem> Items;
};

struct IFormatChangeListener : public virtual IInterface {
  static constexpr TGUID IID = {0x7A31C0E2, 0x5D4B, 0x4F19, {0x8E, 0x22, 0x61, 0x0B, 0x93, 0xC4, 0x5A, 0x17}};
  virtual void FormatChanged() = 0;

 protected:
  ~IFormatChangeListener() = default;
};

struct ITimeChangeListener : public virtual IInterface {
  static constexpr TGUID IID = {0x0C96E4D8, 0x2B17, 0x4A3E, {0xB5, 0x4F, 0x1D, 0x82, 0x6E, 0x39, 0xA0, 0xC4}};
  virtual void TimeChanged() = 0;

 protected:
  ~ITimeChangeListener() = default;
};

class TuiFormatController : public TuiIUnknownObject, public IgxResourceStringsListener {
 public:
  // Computes the formats from the current settings; the first controller
  // made becomes the process-wide one.
  TuiFormatController();
  ~TuiFormatController() override;

  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    return InterfaceQuery<IgxResourceStringsListener>(this, IID, Obj);
  }

#ifdef _WIN32
  // The notify window's procedure.
  virtual void HandleMessage(TMessage& Message);
  HWND GetNotifyWindow() const { return FNotifyWindow; }
#endif
  // A listener is held once and without a reference. On Win32 the notify
  // window exists exactly while the list is not empty.
  virtual void AddListener(IFormatChangeListener* Listener);
  virtual void RemoveListener(IFormatChangeListener* Listener);
  Integer GetListenerCount() const { return FListenerSet.GetCount(); }

  // Recomputes every format from FormatSettings().
  void Refresh();
  void TranslationChanged() override;

  const String& GetCurrencyPattern() const { return FCurrencyPattern; }
  const String& GetDateInputFormat() const { return FDateInputFormat; }
  const String& GetDateMask() const { return FDateMask; }
  const TuiDateTimeFormatInfo& GetDateItems() const { return FDateItems; }
  const TuiDateTimeFormatInfo& GetDateTimeItems() const { return FDateTimeItems; }
  const TuiDateTimeFormatInfo& GetTimeItems() const { return FTimeItems; }
  const String& GetDateDisplayFormat() const { return FDateDisplayFormat; }
  const String& GetDateTimeDisplayFormat() const { return FDateTimeDisplayFormat; }
  const String& GetDateRegExprMask() const { return FDateRegExprMask; }
  const String& GetDateTimeRegExprMask() const { return FDateTimeRegExprMask; }
  const String& GetDateStandardMask() const { return FDateStandardMask; }
  const String& GetDateTimeStandardMask() const { return FDateTimeStandardMask; }

  // An empty format parses as "C"; one that cannot be parsed (era letters)
  // gives an info without items.
  static void ParseDateTimeFormat(const String& Format, TuiDateTimeFormatInfo& Info);
  // Mask becomes "(Mask)|(words)" followed by an optional signed offset of
  // one to four digits; an empty Mask gives the words alone.
  static void AppendDateWords(String& Mask, bool WithNow);
  // Apostrophes as \' and every other run of characters in single quotes.
  static String AppendQuotedWord(const String& Word);

  static String BuildCurrencyFormat();
  // TimePart False: the date items; True: the time items.
  static String BuildRegExprMask(const TuiDateTimeFormatInfo& Info, bool TimePart);
  static String BuildStandardMask(const TuiDateTimeFormatInfo& Info);
  static String BuildDisplayFormat(const TuiDateTimeFormatInfo& Info);

 private:
  void NotifyFormatChanged();

  String FCurrencyPattern;
  String FDateInputFormat;
  String FDateMask;
  TuiDateTimeFormatInfo FDateItems;
  TuiDateTimeFormatInfo FDateTimeItems;
  TList FListenerSet;
  String FDateDisplayFormat;
  String FDateTimeDisplayFormat;
  String FDateRegExprMask;
  String FDateTimeRegExprMask;
  String FDateStandardMask;
  String FDateTimeStandardMask;
  TuiDateTimeFormatInfo FTimeItems;
#ifdef _WIN32
  HWND FNotifyWindow = nullptr;
#endif
};

// The process-wide controller, created on first use.
TuiFormatController* GetFormatController();
// Frees the process-wide controller (the unit's finalization).
void FinalizeFormatsUnit();
