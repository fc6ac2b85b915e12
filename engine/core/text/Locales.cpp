/*
 * Turns a fixed table of regional settings into the engine's locale list, character sort orders
 * and date, time and currency formats. LoadLocales builds the TDataLocale entries from the table;
 * lookups by name and the character orders go through that list, so they need LoadLocales first.
 * IsValidLocale and GetLocaleFormats read the table directly and work on an empty list too. An
 * entry builds its sort order on first request and keeps it, so its LocaleId must be final by
 * then.
 */
#include "engine/core/text/Locales.h"

#include <algorithm>
#include <numeric>

#include "engine/core/text/Collation.h"
#include "engine/core/text/LocaleCompare.h"
#include "platform/rtl/Strings.h"

namespace detail {
namespace {

// Month and day names of one language, space-separated, Sunday first.
struct LanguageNames {
  // Twelve words in calendar order. FillNames splits at single spaces, so no name may contain one.
  const char* ShortMonths;
  const char* LongMonths;
  const char* ShortDays;
  const char* LongDays;
};

// The texts below are written in UTF-8 and stored in Windows-1252.
const LanguageNames English{
    "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec",
    "January February March April May June July August September October November December",
    "Sun Mon Tue Wed Thu Fri Sat", "Sunday Monday Tuesday Wednesday Thursday Friday Saturday"};
const LanguageNames German{
    "Jan Feb Mrz Apr Mai Jun Jul Aug Sep Okt Nov Dez",
    "Januar Februar März April Mai Juni Juli August September Oktober November Dezember",
    "So Mo Di Mi Do Fr Sa", "Sonntag Montag Dienstag Mittwoch Donnerstag Freitag Samstag"};
// The periods belong to the abbreviations and reach the format settings as written.
const LanguageNames French{
    "janv. févr. mars avr. mai juin juil. août sept. oct. nov. déc.",
    "janvier février mars avril mai juin juillet août septembre octobre novembre décembre",
    "dim. lun. mar. mer. jeu. ven. sam.", "dimanche lundi mardi mercredi jeudi vendredi samedi"};
const LanguageNames Spanish{
    "ene feb mar abr may jun jul ago sep oct nov dic",
    "enero febrero marzo abril mayo junio julio agosto septiembre octubre noviembre diciembre",
    "dom lun mar mié jue vie sáb", "domingo lunes martes miércoles jueves viernes sábado"};
const LanguageNames Italian{
    "gen feb mar apr mag giu lug ago set ott nov dic",
    "gennaio febbraio marzo aprile maggio giugno luglio agosto settembre ottobre novembre dicembre",
    "dom lun mar mer gio ven sab", "domenica lunedì martedì mercoledì giovedì venerdì sabato"};
const LanguageNames Dutch{
    "jan feb mrt apr mei jun jul aug sep okt nov dec",
    "januari februari maart april mei juni juli augustus september oktober november december",
    "zo ma di wo do vr za", "zondag maandag dinsdag woensdag donderdag vrijdag zaterdag"};
// The hyphen keeps "segunda-feira" one word for FillNames; a space there would shift the days
// after it.
const LanguageNames Portuguese{
    "jan fev mar abr mai jun jul ago set out nov dez",
    "janeiro fevereiro março abril maio junho julho agosto setembro outubro novembro dezembro",
    "dom seg ter qua qui sex sáb",
    "domingo segunda-feira terça-feira quarta-feira quinta-feira sexta-feira sábado"};
const LanguageNames Danish{
    "jan feb mar apr maj jun jul aug sep okt nov dec",
    "januar februar marts april maj juni juli august september oktober november december",
    "sø ma ti on to fr lø", "søndag mandag tirsdag onsdag torsdag fredag lørdag"};
// The day names equal the Danish ones, but months differ: "mars", "mai" and "desember" against
// "marts", "maj" and "december".
const LanguageNames Norwegian{
    "jan feb mar apr mai jun jul aug sep okt nov des",
    "januar februar mars april mai juni juli august september oktober november desember",
    "sø ma ti on to fr lø", "søndag mandag tirsdag onsdag torsdag fredag lørdag"};
const LanguageNames Swedish{
    "jan feb mar apr maj jun jul aug sep okt nov dec",
    "januari februari mars april maj juni juli augusti september oktober november december",
    "sö må ti on to fr lö", "söndag måndag tisdag onsdag torsdag fredag lördag"};
// Long months are in the base form. The Finnish long date pattern puts the literal "ta" behind
// them, so January reads "tammikuuta" in a date.
const LanguageNames Finnish{
    "tammi helmi maalis huhti touko kesä heinä elo syys loka marras joulu",
    "tammikuu helmikuu maaliskuu huhtikuu toukokuu kesäkuu heinäkuu elokuu syyskuu lokakuu marraskuu joulukuu",
    "su ma ti ke to pe la", "sunnuntai maanantai tiistai keskiviikko torstai perjantai lauantai"};

// One row per locale, from which GetLocaleFormats copies. Name, Currency and Thousand pass through
// Ansi; the row's other texts are copied byte for byte, so they must stay plain ASCII.
struct BuiltInLocale {
  // Windows language identifier: the low ten bits are the language, the bits above them the
  // sublanguage. 0x0C07 is language 7, sublanguage 3.
  Cardinal Id;
  const char* Name;
  const char* Abbreviation;
  const char* Currency;
  Byte CurrencyFormat;
  Byte NegCurrFormat;
  const char* Thousand;  // one character, UTF-8
  char Decimal;
  Byte CurrencyDecimals;
  char DateSeparator;
  const char* ShortDate;
  const char* LongDate;
  char TimeSeparator;
  const char* AM;
  const char* PM;
  bool HourLeadingZero;
  // Appends " AMPM" to both time formats, independently of HourLeadingZero: Spanish (Mexico) sets
  // both flags and gets "hh:mm AMPM".
  bool Clock12;
  // Shared by the locales of one language. Must not be null, because GetLocaleFormats dereferences
  // it unchecked.
  const LanguageNames* Names;
};

// Each Id occurs once, as FindBuiltIn returns the first match. Row order shows in the list only
// between names that compare equal, because LoadLocales sorts by name. Locale 0 and the German
// phone-book sort have no row; LoadLocales adds both.
const BuiltInLocale BuiltIns[] = {
    {0x0409, "English (United States)", "ENU", "$", 0, 0, ",", '.', 2, '/', "M/d/yyyy", "dddd, MMMM dd, yyyy", ':', "AM", "PM", false, true, &English},
    {0x0809, "English (United Kingdom)", "ENG", "£", 0, 1, ",", '.', 2, '/', "dd/MM/yyyy", "dd MMMM yyyy", ':', "AM", "PM", true, false, &English},
    {0x0C09, "English (Australia)", "ENA", "$", 0, 1, ",", '.', 2, '/', "d/MM/yyyy", "dddd, d MMMM yyyy", ':', "AM", "PM", false, true, &English},
    {0x1009, "English (Canada)", "ENC", "$", 0, 1, ",", '.', 2, '/', "dd/MM/yyyy", "MMMM d, yyyy", ':', "AM", "PM", false, true, &English},
    {0x1409, "English (New Zealand)", "ENZ", "$", 0, 1, ",", '.', 2, '/', "d/MM/yyyy", "dddd, d MMMM yyyy", ':', "a.m.", "p.m.", false, true, &English},
    {0x1809, "English (Ireland)", "ENI", "€", 0, 1, ",", '.', 2, '/', "dd/MM/yyyy", "dd MMMM yyyy", ':', "AM", "PM", true, false, &English},
    {0x0407, "German (Germany)", "DEU", "€", 3, 8, ".", ',', 2, '.', "dd.MM.yyyy", "dddd, d. MMMM yyyy", ':', "", "", true, false, &German},
    {0x0807, "German (Switzerland)", "DES", "SFr.", 2, 2, "'", '.', 2, '.', "dd.MM.yyyy", "dddd, d. MMMM yyyy", ':', "", "", true, false, &German},
    {0x0C07, "German (Austria)", "DEA", "€", 2, 9, ".", ',', 2, '.', "dd.MM.yyyy", "dddd, dd. MMMM yyyy", ':', "", "", true, false, &German},
    {0x040C, "French (France)", "FRA", "€", 3, 8, "\xC2\xA0", ',', 2, '/', "dd/MM/yyyy", "dddd d MMMM yyyy", ':', "", "", true, false, &French},
    {0x080C, "French (Belgium)", "FRB", "€", 3, 8, ".", ',', 2, '/', "d/MM/yyyy", "dddd d MMMM yyyy", ':', "", "", false, false, &French},
    {0x0C0C, "French (Canada)", "FRC", "$", 3, 8, "\xC2\xA0", ',', 2, '-', "yyyy-MM-dd", "d MMMM yyyy", ':', "", "", true, false, &French},
    {0x100C, "French (Switzerland)", "FRS", "SFr.", 2, 2, "'", '.', 2, '.', "dd.MM.yyyy", "dddd, d. MMMM yyyy", ':', "", "", true, false, &French},
    {0x040A, "Spanish (Traditional Sort)", "ESP", "€", 3, 8, ".", ',', 2, '/', "dd/MM/yyyy", "dddd, dd' de 'MMMM' de 'yyyy", ':', "", "", false, false, &Spanish},
    {0x080A, "Spanish (Mexico)", "ESM", "$", 0, 1, ",", '.', 2, '/', "dd/MM/yyyy", "dddd, dd' de 'MMMM' de 'yyyy", ':', "a.m.", "p.m.", true, true, &Spanish},
    {0x0C0A, "Spanish (International Sort)", "ESN", "€", 3, 8, ".", ',', 2, '/', "dd/MM/yyyy", "dddd, dd' de 'MMMM' de 'yyyy", ':', "", "", false, false, &Spanish},
    {0x0410, "Italian (Italy)", "ITA", "€", 2, 9, ".", ',', 2, '/', "dd/MM/yyyy", "dddd d MMMM yyyy", ':', "", "", false, false, &Italian},
    {0x0413, "Dutch (Netherlands)", "NLD", "€", 2, 12, ".", ',', 2, '-', "d-M-yyyy", "dddd d MMMM yyyy", ':', "", "", false, false, &Dutch},
    {0x0813, "Dutch (Belgium)", "NLB", "€", 3, 8, ".", ',', 2, '/', "d/MM/yyyy", "dddd d MMMM yyyy", ':', "", "", false, false, &Dutch},
    {0x0416, "Portuguese (Brazil)", "PTB", "R$", 2, 9, ".", ',', 2, '/', "d/M/yyyy", "dddd, d' de 'MMMM' de 'yyyy", ':', "", "", false, false, &Portuguese},
    {0x0816, "Portuguese (Portugal)", "PTG", "€", 3, 8, ".", ',', 2, '-', "dd-MM-yyyy", "dddd, d' de 'MMMM' de 'yyyy", ':', "", "", false, false, &Portuguese},
    {0x0406, "Danish (Denmark)", "DAN", "kr", 2, 12, ".", ',', 2, '-', "dd-MM-yyyy", "d. MMMM yyyy", ':', "", "", true, false, &Danish},
    {0x0414, "Norwegian (Bokmål)", "NOR", "kr", 2, 12, "\xC2\xA0", ',', 2, '.', "dd.MM.yyyy", "d. MMMM yyyy", ':', "", "", true, false, &Norwegian},
    {0x041D, "Swedish (Sweden)", "SVE", "kr", 3, 8, ".", ',', 2, '-', "yyyy-MM-dd", "'den 'd MMMM yyyy", ':', "", "", true, false, &Swedish},
    {0x040B, "Finnish (Finland)", "FIN", "€", 3, 8, "\xC2\xA0", ',', 2, '.', "d.M.yyyy", "d. MMMM'ta 'yyyy", ':', "", "", false, false, &Finnish},
};

// UTF-8 to Windows-1252 for the Latin-1 range and the euro sign.
String Ansi(const char* utf8) {
  String out;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  while (*p != 0) {
    if (*p < 0x80) {
      out += static_cast<char>(*p++);
    } else if ((*p & 0xE0) == 0xC0 && p[1] != 0) {
      // Joins the five and six payload bits of a two-byte sequence. "å" is C3 A5, so (3 << 6) |
      // 0x25 gives 0xE5, its Windows-1252 code. The check for a second byte above keeps p from
      // stepping over the terminator.
      out += static_cast<char>(((p[0] & 0x1F) << 6) | (p[1] & 0x3F));
      p += 2;
    } else if (p[0] == 0xE2 && p[1] == 0x82 && p[2] == 0xAC) {
      // The euro is U+20AC, outside Latin-1, and has the code 0x80 in Windows-1252.
      out += '\x80';
      p += 3;
    } else {
      // One "?" per byte that fits no case, so another three-byte character yields three of them.
      out += '?';
      ++p;
    }
  }
  return out;
}

// Splits a name list into target, whose length N sets how many words are taken. The text needs at
// least N words: after the last one, start lies past the end of the text and another substr would
// be out of range.
template <size_t N>
void FillNames(String (&target)[N], const char* utf8) {
  const String all = Ansi(utf8);
  size_t start = 0;
  for (size_t k = 0; k < N; ++k) {
    size_t end = all.find(' ', start);
    // The last word has no space behind it and runs to the end of the text.
    if (end == String::npos) end = all.size();
    target[k] = all.substr(start, end - start);
    start = end + 1;
  }
}

// Null when no row has the identifier, which includes 0. The phone-book sort has no formats of its
// own, so it borrows the row of German (Germany).
const BuiltInLocale* FindBuiltIn(Cardinal id) {
  if (id == GermanPhoneBookLocale) id = 0x0407;
  for (const BuiltInLocale& l : BuiltIns)
    if (l.Id == id) return &l;
  return nullptr;
}

// Position k holds character k. The local static is built once, even with concurrent callers, and
// lives until the program ends, so its data pointer can be handed out.
const std::array<Byte, 256>& IdentityOrder() {
  static const std::array<Byte, 256> identity = [] {
    std::array<Byte, 256> t{};
    for (int k = 0; k < 256; ++k) t[k] = static_cast<Byte>(k);
    return t;
  }();
  return identity;
}

}  // namespace
}  // namespace detail

int CompareLocaleChars(Cardinal localeId, char c1, char c2) { return LocaleCompareOneChar(localeId, c1, c2); }

// Compares under the user default locale, not under that of either entry, so one rule orders the
// whole list.
int CompareLocaleNames(const TDataLocale* l1, const TDataLocale* l2) {
  return CollateCompare(UserDefaultLocale, 0, l1->Name, l2->Name);
}

// Sorts the character codes by LocaleId as it stands at the first call; changing LocaleId later
// does not alter the table. With call_once, one thread builds while others wait, and then they
// read the same array.
const std::array<Byte, 256>& TDataLocale::GetCharOrder() {
  std::call_once(FCharOrderOnce, [this] {
    std::array<Byte, 256> order{};
    std::iota(order.begin(), order.end(), Byte{0});
    const Cardinal id = LocaleId;
    std::stable_sort(order.begin() + 31, order.end(), [id](Byte a, Byte b) {
      return CompareLocaleChars(id, static_cast<char>(a), static_cast<char>(b)) < 0;
    });
    // Stored only after the sort has finished. If the comparison throws, call_once does not count
    // the attempt and the next call starts again.
    FCharOrder = order;
    FCharOrderBuilt = true;
  });
  return FCharOrder;
}

// Destroys the old entries first, so pointers obtained from Items or GetLocaleCharOrder become
// invalid. The new list has 27 entries: 25 table rows, the phone-book sort and "ANSI Standard".
void TDataLocales::LoadLocales() {
  FItems.clear();
  auto add = [this](Cardinal id, const String& name, const String& abbreviation) {
    // Entries are held by pointer because a TDataLocale can be neither copied nor moved; the sort
    // below rearranges the pointers and leaves the objects in place.
    auto l = std::make_unique<TDataLocale>(FEngine);
    l->LocaleId = id;
    l->Name = name;
    l->Abbreviation = abbreviation;
    FItems.push_back(std::move(l));
  };
  for (const auto& b : detail::BuiltIns) {
    add(b.Id, detail::Ansi(b.Name), b.Abbreviation);
    // A separate entry with its own identifier, and therefore its own character order, although
    // its formats are the German ones.
    if (b.Id == 0x0407) add(GermanPhoneBookLocale, "German (German Phone Book)", "DEP");
  }
  std::stable_sort(FItems.begin(), FItems.end(),
                   [](const auto& a, const auto& b) { return CompareLocaleNames(a.get(), b.get()) < 0; });
  auto ansi = std::make_unique<TDataLocale>(FEngine);
  ansi->LocaleId = 0;
  ansi->Name = "ANSI Standard";
  ansi->Abbreviation = "ANSI";
  // Inserted after the sort, which would otherwise place it among the other names.
  FItems.insert(FItems.begin(), std::move(ansi));
}

// Asks the table, not the list, so the answer does not depend on LoadLocales.
// GermanPhoneBookLocale is accepted through FindBuiltIn.
bool TDataLocales::IsValidLocale(Cardinal localeId) const {
  return localeId == 0 || detail::FindBuiltIn(localeId) != nullptr;
}

bool TDataLocales::LocaleExists(const String& name) const {
  for (const auto& l : FItems)
    if (AnsiSameText(l->Name, name)) return true;
  return false;
}

// 0 is also the identifier of "ANSI Standard", so telling a miss from that entry takes
// LocaleExists.
Cardinal TDataLocales::GetLocaleId(const String& name) const {
  for (const auto& l : FItems)
    if (AnsiSameText(l->Name, name)) return l->LocaleId;
  return 0;
}

// The first request for a locale runs the sort in GetCharOrder. The pointer leads into the entry's
// own array and lasts until the list is rebuilt or freed.
const Byte* TDataLocales::GetLocaleCharOrder(Cardinal localeId) const {
  for (const auto& l : FItems)
    if (l->LocaleId == localeId) return l->GetCharOrder().data();
  return detail::IdentityOrder().data();
}

TFormatSettings TDataLocales::GetLocaleFormats(Cardinal localeId) const {
  TFormatSettings f;
  if (localeId == 0) {
    f.CurrencyString = "";
    f.CurrencyFormat = 0;
    f.NegCurrFormat = 0;
    f.ThousandSeparator = ',';
    f.DecimalSeparator = '.';
    f.CurrencyDecimals = 2;
    f.DateSeparator = '-';
    f.ShortDateFormat = "yyyy-mm-dd";
    f.LongDateFormat = "dddd, mmmm dd, yyyy";
    f.TimeSeparator = ':';
    f.TimeAMString = "AM";
    f.TimePMString = "PM";
    // A 24-hour format without a marker, although the AM and PM texts are set.
    f.ShortTimeFormat = "hh:mm";
    f.LongTimeFormat = "hh:mm:ss";
    detail::FillNames(f.ShortMonthNames, detail::English.ShortMonths);
    detail::FillNames(f.LongMonthNames, detail::English.LongMonths);
    detail::FillNames(f.ShortDayNames, detail::English.ShortDays);
    detail::FillNames(f.LongDayNames, detail::English.LongDays);
    return f;
  }
  // Defaults where a locale has no value of its own.
  f.CurrencyString = "$";
  f.CurrencyFormat = 0;
  f.NegCurrFormat = 0;
  f.ThousandSeparator = ',';
  f.DecimalSeparator = '.';
  f.CurrencyDecimals = 2;
  f.DateSeparator = '/';
  f.ShortDateFormat = "M/d/yyyy";
  f.LongDateFormat = "dddd, MMMM dd, yyyy";
  f.TimeSeparator = ':';
  f.TimeAMString = "AM";
  f.TimePMString = "PM";
  const detail::LanguageNames* names = &detail::English;
  // An unknown locale keeps both false and gets "h:mm" and "h:mm:ss" with English names.
  bool leadingZero = false, clock12 = false;
  if (const detail::BuiltInLocale* b = detail::FindBuiltIn(localeId)) {
    f.CurrencyString = detail::Ansi(b->Currency);
    f.CurrencyFormat = b->CurrencyFormat;
    f.NegCurrFormat = b->NegCurrFormat;
    // Ansi turns the no-break space C2 A0 into the single byte 0xA0, so the first char is the
    // whole separator. An empty Thousand would leave nothing to take.
    f.ThousandSeparator = detail::Ansi(b->Thousand)[0];
    f.DecimalSeparator = b->Decimal;
    f.CurrencyDecimals = b->CurrencyDecimals;
    f.DateSeparator = b->DateSeparator;
    f.ShortDateFormat = b->ShortDate;
    f.LongDateFormat = b->LongDate;
    f.TimeSeparator = b->TimeSeparator;
    f.TimeAMString = b->AM;
    f.TimePMString = b->PM;
    names = b->Names;
    leadingZero = b->HourLeadingZero;
    clock12 = b->Clock12;
  }
  detail::FillNames(f.ShortMonthNames, names->ShortMonths);
  detail::FillNames(f.LongMonthNames, names->LongMonths);
  detail::FillNames(f.ShortDayNames, names->ShortDays);
  detail::FillNames(f.LongDayNames, names->LongDays);
  // 0x0409 has no leading zero and a 12-hour clock, giving "h:mm AMPM" and "h:mm:ss AMPM"; 0x0407
  // is the reverse, giving "hh:mm" and "hh:mm:ss".
  const String prefix = leadingZero ? "hh" : "h";
  const String suffix = clock12 ? " AMPM" : "";
  f.ShortTimeFormat = prefix + ":mm" + suffix;
  f.LongTimeFormat = prefix + ":mm:ss" + suffix;
  return f;
}
