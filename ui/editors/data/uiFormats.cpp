/*
 * Turns the locale's date, time and currency settings into the formats, input masks and regular
 * expressions that editors use. A date or time format is first parsed into a list of typed items,
 * and the mask, expression and display builders walk that list, so they agree on the fields and
 * their order. A controller holds the results, and a locale broadcast or translation change
 * refreshes them before the listeners are told. Listeners are kept as plain pointers, so they have
 * to remove themselves before they die.
 */
#include "uiFormats.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "uiDateUtils.h"

#ifdef _WIN32
#include "Application.h"
#include "LocaleFormats.h"
#include "WndAlloc.h"
#endif

namespace {

TuiFormatController* gController = nullptr;

// ---------------------------------------------------------------- parsing

class TFormatParser {
 public:
  explicit TFormatParser(TuiDateTimeFormatInfo& Info) : FInfo(Info) {}

  // Walks the format one run of equal letters at a time and turns the runs into items. Level
  // counts the nesting of C, D and T, which parse a locale format in place; at level 2 the text is
  // dropped, so a locale format that itself holds C cannot recurse forever. False comes only from
  // an era letter and ends the outer levels too.
  bool Parse(const String& S, int Level) {
    if (S.empty() || Level == 2) return true;
    const TFormatSettings& fs = FormatSettings();
    bool hourSeen = false, amPmSeen = false;
    char lastLetter = ' ';
    size_t i = 0;
    while (i < S.size()) {
      const size_t start = i;
      const char c = S[i++];
      char uc = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
      int n = 1;
      const bool letter = uc >= 'A' && uc <= 'Z';
      if (letter) {
        // M means minutes when the last letter before it was an H, whatever separators stand
        // between. In "hh:mm" the colon does not touch lastLetter, so "mm" becomes minutes, while
        // in "dd/mm" it stays the month.
        if (uc == 'M' && lastLetter == 'H') uc = 'N';
        lastLetter = uc;
        while (i < S.size() && S[i] == c) {
          ++n;
          ++i;
        }
      }
      switch (uc) {
        case '"':
        case '\'': {
          // A quote without a partner takes the rest of the format as text.
          const size_t close = S.find(c, i);
          AddText(S.substr(i, close == String::npos ? String::npos : close - i));
          i = close == String::npos ? S.size() : close + 1;
          break;
        }
        case '/': AddItem(fikDateSeparator, String()); break;
        case ':': AddItem(fikTimeSeparator, String()); break;
        case 'A':
          // The run loop has passed only the leading A, so a designator is matched from the start
          // of the run and i is then set past its end.
          if (SameText(S.substr(start, 5), "AM/PM")) {
            AddItem(fikAmPm, S.substr(start, 5));
            amPmSeen = true;
            i = start + 5;
          } else if (SameText(S.substr(start, 3), "A/P")) {
            AddItem(fikAmPm, S.substr(start, 3));
            amPmSeen = true;
            i = start + 3;
          } else if (SameText(S.substr(start, 4), "AMPM")) {
            AddItem(fikAmPm, "AMPM");
            amPmSeen = true;
            i = start + 4;
          } else if (n == 4 || n == 3) {
            AddItem(fikDay, String(static_cast<size_t>(n), 'D'));
          } else {
            AddText(S.substr(start, static_cast<size_t>(n)));
          }
          break;
        case 'C':
          if (!Parse(fs.ShortDateFormat, Level + 1)) return false;
          AddText(" ");
          if (!Parse(fs.LongTimeFormat, Level + 1)) return false;
          break;
        case 'D':
          // Up to four letters are a field; five bring in the short date format, six or more the
          // long one.
          if (n <= 4) AddItem(fikDay, String(static_cast<size_t>(n), 'D'));
          else if (!Parse(n == 5 ? fs.ShortDateFormat : fs.LongDateFormat, Level + 1)) return false;
          break;
        case 'E':
        case 'Y': AddItem(fikYear, n > 2 ? "YYYY" : "YY"); break;
        case 'G': return false;
        case 'H':
          AddItem(fikHour, String(static_cast<size_t>(std::min(n, 2)), 'H'));
          hourSeen = true;
          break;
        case 'M': AddItem(fikMonth, String(static_cast<size_t>(std::min(n, 4)), 'M')); break;
        case 'N': AddItem(fikMinute, String(static_cast<size_t>(std::min(n, 2)), 'N')); break;
        case 'S': AddItem(fikSecond, String(static_cast<size_t>(std::min(n, 2)), 'S')); break;
        case 'T':
          if (!Parse(n == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, Level + 1)) return false;
          break;
        case 'Z': AddItem(fikMillisecond, String(static_cast<size_t>(std::min(n, 3)), 'Z')); break;
        default: AddText(S.substr(start, i - start)); break;
      }
    }
    // Set only by a level that has an hour itself, so an outer format that merely holds T keeps
    // what the nested time format found.
    if (hourSeen) FTwelveHour = amPmSeen;
    return true;
  }

  // Runs after a successful parse, since the clock is known only when the whole format has been
  // read. The hour item gets it as a prefix: "h:nn am/pm" gives "12H" and "hh:nn" gives "24HH".
  // Without an hour the AM/PM item has no meaning and is taken out together with its flag.
  void Finish() {
    auto hour = std::find_if(FInfo.Items.begin(), FInfo.Items.end(),
                             [](const TuiDateTimeFormatItem& it) { return it.Kind == fikHour; });
    if (hour != FInfo.Items.end()) {
      hour->Text = (FTwelveHour ? "12" : "24") + hour->Text;
      return;
    }
    auto amPm = std::find_if(FInfo.Items.begin(), FInfo.Items.end(),
                             [](const TuiDateTimeFormatItem& it) { return it.Kind == fikAmPm; });
    if (amPm != FInfo.Items.end()) {
      FInfo.Items.erase(amPm);
      FInfo.DefinedKinds[fikAmPm] = false;
    }
  }

 private:
  void AddItem(TuiFormatItemKind Kind, const String& Text) {
    // The first field of a kind wins and later ones are dropped, while texts and separators may
    // repeat.
    if (Kind != fikText && Kind != fikDateSeparator && Kind != fikTimeSeparator && FInfo.DefinedKinds[Kind]) return;
    FInfo.DefinedKinds[Kind] = true;
    FInfo.Items.push_back({Kind, Text});
  }

  void AddText(const String& Text) {
    if (Text.empty()) return;
    if (!FInfo.Items.empty() && FInfo.Items.back().Kind == fikText) FInfo.Items.back().Text += Text;
    else AddItem(fikText, Text);
  }

  TuiDateTimeFormatInfo& FInfo;
  bool FTwelveHour = false;
};

// Doubles a d or M that stands alone and leaves longer runs as they are: "d/M/yyyy" becomes
// "dd/MM/yyyy", and "d MMM" becomes "dd MMM".
String DoubleIsolated(const String& Format) {
  String result;
  for (size_t i = 0; i < Format.size(); ++i) {
    const char c = Format[i];
    const bool isolated = (c == 'd' || c == 'M') && (i == 0 || Format[i - 1] != c) &&
                          (i + 1 == Format.size() || Format[i + 1] != c);
    result += c;
    if (isolated) result += c;
  }
  return result;
}

// A separator in the regular-expression syntax: a quoted space, an escaped
// character, or nothing for none.
String SeparatorExpr(char Separator) {
  if (Separator == 0) return String();
  if (Separator == ' ') return "' '";
  return String("\\") + Separator;
}

String Quoted(const String& Text) { return TuiFormatController::AppendQuotedWord(Text); }

// A literal of a display format: quoted with the kind of quote it does not contain.
String DisplayLiteral(const String& Text) {
  const char quote = Text.find('\'') == String::npos ? '\'' : '"';
  return quote + Text + quote;
}

}  // namespace

// ---------------------------------------------------------------- controller

TuiFormatController::TuiFormatController() {
  // Also claims the process-wide slot if it is free, which is why GetFormatController can ignore
  // the result of new.
  Refresh();
  GetResourceStringsRepository()->AddListener(this);
}

TuiFormatController::~TuiFormatController() {
  GetResourceStringsRepository()->RemoveListener(this);
#ifdef _WIN32
  if (FNotifyWindow != nullptr) DeallocateHWnd(FNotifyWindow);
#endif
  if (gController == this) gController = nullptr;
}

void TuiFormatController::AddListener(IFormatChangeListener* Listener) {
  if (Listener == nullptr || FListenerSet.IndexOf(Listener) >= 0) return;
#ifdef _WIN32
  if (FListenerSet.GetCount() == 0) FNotifyWindow = AllocateHWnd([this](TMessage& Message) { HandleMessage(Message); });
#endif
  // Stored as an untyped pointer to the IFormatChangeListener part; the notifying loops cast back
  // to exactly that type, so no other pointer may go into this list.
  FListenerSet.Add(Listener);
}

void TuiFormatController::RemoveListener(IFormatChangeListener* Listener) {
  if (FListenerSet.Remove(Listener) < 0) return;
#ifdef _WIN32
  if (FListenerSet.GetCount() == 0 && FNotifyWindow != nullptr) {
    DeallocateHWnd(FNotifyWindow);
    FNotifyWindow = nullptr;
  }
#endif
}

// Parses the items before building the masks and display formats from them. It tells no one; a
// caller that wants the listeners informed follows it with NotifyFormatChanged.
void TuiFormatController::Refresh() {
  if (gController == nullptr) gController = this;
  const TFormatSettings& fs = FormatSettings();
  FCurrencyPattern = BuildCurrencyFormat();
  FDateInputFormat = DoubleIsolated(fs.ShortDateFormat);
  ParseDateTimeFormat(fs.ShortDateFormat, FDateItems);
  ParseDateTimeFormat(fs.LongTimeFormat, FTimeItems);
  ParseDateTimeFormat(fs.ShortDateFormat + " " + fs.LongTimeFormat, FDateTimeItems);
  FDateMask = BuildStandardMask(FDateItems);
  FDateStandardMask = FDateMask;
  FDateRegExprMask = BuildRegExprMask(FDateItems, false);
  // Comes last, because it wraps the finished mask as one alternative beside the date words;
  // anything appended later would belong to the words alone.
  AppendDateWords(FDateRegExprMask, false);
  FDateTimeRegExprMask = BuildRegExprMask(FDateItems, false);
  const String timePart = BuildRegExprMask(FTimeItems, true);
  if (!timePart.empty()) FDateTimeRegExprMask += " ' '(" + timePart + ")?";
  AppendDateWords(FDateTimeRegExprMask, true);
  FDateTimeStandardMask = BuildStandardMask(FDateTimeItems);
  FDateDisplayFormat = BuildDisplayFormat(FDateItems);
  FDateTimeDisplayFormat = BuildDisplayFormat(FDateTimeItems);
}

void TuiFormatController::TranslationChanged() {
  Refresh();
  NotifyFormatChanged();
}

void TuiFormatController::NotifyFormatChanged() {
  // A listener may leave the list while it is told.
  const std::vector<void*> listeners = FListenerSet.List();
  // The copy may still hold listeners that have left meanwhile; the check against the live list
  // keeps them from being called.
  for (void* p : listeners)
    if (FListenerSet.IndexOf(p) >= 0) static_cast<IFormatChangeListener*>(p)->FormatChanged();
}

#ifdef _WIN32
// Handles two broadcasts and passes other messages to the default procedure. A settings change
// counts only with a zero WParam, the area "intl" and an application, if there is one, that lets
// its formats follow the system. Exceptions must not leave a window procedure, so they end here
// and go to the application, or are dropped when there is none.
void TuiFormatController::HandleMessage(TMessage& Message) {
  try {
    switch (Message.Msg) {
      case WM_SETTINGCHANGE: {
        const char* area = reinterpret_cast<const char*>(Message.LParam);
        const bool update = Application == nullptr || Application->GetUpdateFormatSettings();
        if (Message.WParam == 0 && area != nullptr && std::strcmp(area, "intl") == 0 && update) {
          // The settings are reloaded first, then the formats derived from them, and only then are
          // the listeners told; in another order they would read stale formats.
          GetFormatSettings();
          Refresh();
          NotifyFormatChanged();
          Message.Result = 0;
          return;
        }
        break;
      }
      case WM_TIMECHANGE: {
        const std::vector<void*> listeners = FListenerSet.List();
        for (void* p : listeners) {
          if (FListenerSet.IndexOf(p) < 0) continue;
          if (auto* time = Supports<ITimeChangeListener>(static_cast<IFormatChangeListener*>(p))) time->TimeChanged();
        }
        Message.Result = 0;
        return;
      }
      default:
        break;
    }
    Message.Result = DefWindowProcA(FNotifyWindow, Message.Msg, Message.WParam, Message.LParam);
  } catch (...) {
    if (Application != nullptr) Application->HandleException(this);
  }
}
#endif

// ---------------------------------------------------------------- formats

void TuiFormatController::ParseDateTimeFormat(const String& Format, TuiDateTimeFormatInfo& Info) {
  Info = TuiDateTimeFormatInfo();
  TFormatParser parser(Info);
  if (parser.Parse(Format.empty() ? String("C") : Format, 0)) parser.Finish();
  else Info = TuiDateTimeFormatInfo();
}

// The word o'clock comes out as 'o'\''clock': the run before the apostrophe, the escaped
// apostrophe and the run after it. An empty word gives an empty result.
String TuiFormatController::AppendQuotedWord(const String& Word) {
  String result, run;
  auto flush = [&] {
    if (!run.empty()) result += "'" + run + "'";
    run.clear();
  };
  for (char c : Word) {
    if (c == '\'') {
      flush();
      result += "\\'";
    } else {
      run += c;
    }
  }
  flush();
  return result;
}

void TuiFormatController::AppendDateWords(String& Mask, bool WithNow) {
  LoadDateWords();
  String words;
  for (int i = 0; i < uiDateWordCount; ++i) {
    if (i == uiDateWordNow && !WithNow) continue;
    const String quoted = AppendQuotedWord(GetDateWord(i));
    if (quoted.empty()) continue;  // an empty alternative would not compile
    if (!words.empty()) words += "|";
    words += quoted;
  }
  // Belongs to the words only, as the bar splits the whole expression. It takes a sign and one to
  // four digits, so +7 and -1234 fit and +12345 does not. With no words at all Mask stays as it
  // was.
  const String offset = "((\\+|-)\\d(\\d(\\d\\d?)?)?)?";
  if (words.empty()) return;
  if (Mask.empty()) Mask = "(" + words + ")" + offset;
  else Mask = "(" + Mask + ")|(" + words + ")" + offset;
}

// Yields a positive and a negative section parted by a semicolon. With the symbol $, two decimals,
// CurrencyFormat 0 and NegCurrFormat 1 the result is $,0.00;-$,0.00.
String TuiFormatController::BuildCurrencyFormat() {
  const TFormatSettings& fs = FormatSettings();
  String n = ",0.";
  n.append(fs.CurrencyDecimals, '0');
  String sym;
  for (char c : fs.CurrencyString) {
    // A comma or point in the symbol would be read as part of the number pattern, so it is quoted:
    // Fr. becomes Fr'.'.
    if (c == ',' || c == '.') sym += String("'") + c + "'";
    else sym += c;
  }
  String positive;
  switch (fs.CurrencyFormat) {
    case 0: positive = sym + n; break;
    case 1: positive = n + sym; break;
    case 2: positive = sym + " " + n; break;
    default: positive = n + " " + sym; break;
  }
  String negative;
  switch (fs.NegCurrFormat) {
    case 0: negative = "(" + sym + n + ")"; break;
    case 1: negative = "-" + sym + n; break;
    case 2: negative = sym + "-" + n; break;
    case 3: negative = sym + n + "-"; break;
    case 4: negative = "(" + n + sym + ")"; break;
    case 5: negative = "-" + n + sym; break;
    case 6: negative = n + "-" + sym; break;
    case 7: negative = n + sym + "-"; break;
    case 8: negative = "-" + n + " " + sym; break;
    case 9: negative = "-" + sym + " " + n; break;
    case 10: negative = n + " " + sym + "-"; break;
    case 11: negative = sym + " " + n + "-"; break;
    case 12: negative = sym + " -" + n; break;
    case 13: negative = n + "- " + sym; break;
    case 14: negative = "(" + sym + " " + n + ")"; break;
    default: negative = "(" + n + " " + sym + ")"; break;
  }
  return positive + ";" + negative;
}

// Expects items that Finish has completed, as the hour case reads the clock prefix to choose
// between 1 to 12 and 0 to 23. Literal text is added for either part, fields of the other part are
// skipped, and milliseconds add nothing.
String TuiFormatController::BuildRegExprMask(const TuiDateTimeFormatInfo& Info, bool TimePart) {
  const TFormatSettings& fs = FormatSettings();
  String mask;
  for (const TuiDateTimeFormatItem& item : Info.Items) {
    if (item.Kind == fikText) {
      mask += Quoted(item.Text);
      continue;
    }
    if (!TimePart) {
      switch (item.Kind) {
        case fikYear: mask += item.Text == "YY" ? "\\d\\d" : "\\d\\d\\d\\d"; break;
        case fikMonth: {
          const String* names = item.Text == "MMMM" ? fs.LongMonthNames : fs.ShortMonthNames;
          String alternatives;
          for (int m = 0; m < 12; ++m) {
            const String quoted = Quoted(names[m]);
            if (quoted.empty()) continue;
            if (!alternatives.empty()) alternatives += "|";
            alternatives += quoted;
          }
          mask += "((0?[1-9]|1[012])";
          if (!alternatives.empty()) mask += "|(" + alternatives + ")";
          mask += ")";
          break;
        }
        // The first branch covers 1 to 29 except 10 and 20, with or without a leading zero; the
        // second adds 10, 20 and 30, the third 31.
        case fikDay: mask += "([012]?[1-9]|[123]0|31)"; break;
        case fikDateSeparator: mask += SeparatorExpr(fs.DateSeparator); break;
        default: break;
      }
      continue;
    }
    switch (item.Kind) {
      case fikHour: mask += item.Text.compare(0, 2, "12") == 0 ? "(0?[1-9]|1[012])" : "([01]?\\d|2[0-3])"; break;
      case fikMinute:
      case fikSecond: mask += "[0-5]?\\d"; break;
      case fikAmPm: {
        const String upper = UpperCase(item.Text);
        if (upper == "A/P") {
          mask += "(A|P)?";
        } else if (upper == "AM/PM") {
          mask += "(AM|PM)?";
        } else {
          const String am = Quoted(fs.TimeAMString), pm = Quoted(fs.TimePMString);
          // In the second branch at most one designator has text, so joining the two gives that
          // one alone and no empty alternative arises.
          if (!am.empty() && !pm.empty()) mask += "(" + am + "|" + pm + ")?";
          else if (!am.empty() || !pm.empty()) mask += "(" + am + pm + ")?";
        }
        break;
      }
      case fikTimeSeparator: mask += SeparatorExpr(fs.TimeSeparator); break;
      default: break;
    }
  }
  return mask;
}

// Gives each field a fixed width, so d and dd both take 99. The format dd/MM/yyyy becomes
// !99/99/9999;1; followed by a space. An info without items gives an empty mask, not the bare
// prefix and suffix.
String TuiFormatController::BuildStandardMask(const TuiDateTimeFormatInfo& Info) {
  if (Info.Items.empty()) return String();
  const TFormatSettings& fs = FormatSettings();
  String mask = "!";
  for (const TuiDateTimeFormatItem& item : Info.Items) {
    switch (item.Kind) {
      case fikText:
        for (char c : item.Text) mask += String("\\") + c;
        break;
      case fikYear: mask += item.Text == "YY" ? "99" : "9999"; break;
      case fikMonth:
      case fikDay: mask += item.Text.size() > 2 ? "lll" : "99"; break;
      case fikHour:
      case fikMinute:
      case fikSecond: mask += "99"; break;
      case fikAmPm:
        if (item.Text == "A/P") mask += "c";
        else if (item.Text == "AM/PM") mask += "cc";
        else mask.append(std::max(fs.TimeAMString.size(), fs.TimePMString.size()), 'c');
        break;
      case fikDateSeparator: mask += "/"; break;
      case fikTimeSeparator: mask += ":"; break;
      default: break;
    }
  }
  return mask + ";1; ";
}

// Writes fields at the widths the mask uses, so "h:mm AM/PM" becomes hh:nn' 'am/pm. The clock
// prefix of the hour is left out, and minutes are written as nn so that they cannot be taken for
// months.
String TuiFormatController::BuildDisplayFormat(const TuiDateTimeFormatInfo& Info) {
  String format;
  for (const TuiDateTimeFormatItem& item : Info.Items) {
    switch (item.Kind) {
      case fikText: format += DisplayLiteral(item.Text); break;
      case fikYear: format += LowerCase(item.Text); break;
      case fikMonth: format += item.Text.size() > 2 ? "mmm" : "mm"; break;
      case fikDay: format += item.Text.size() > 2 ? "ddd" : "dd"; break;
      case fikHour: format += "hh"; break;
      case fikMinute: format += "nn"; break;
      case fikSecond: format += "ss"; break;
      case fikAmPm: format += LowerCase(item.Text); break;
      case fikDateSeparator: format += "/"; break;
      case fikTimeSeparator: format += ":"; break;
      default: break;
    }
  }
  return format;
}

TuiFormatController* GetFormatController() {
  if (gController == nullptr) new TuiFormatController();  // becomes the process-wide one
  return gController;
}

// The destructor clears gController, so a second call deletes null, which does nothing, and a
// later GetFormatController makes a new controller.
void FinalizeFormatsUnit() { delete gController; }
