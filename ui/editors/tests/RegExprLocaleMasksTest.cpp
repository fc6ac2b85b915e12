/*
 * Loads one locale after another into the global format settings and compiles the date and
 * date-time masks built from them; compile errors are gathered as text, so a failure shows the
 * locale, the mask and the messages.
 */
#include <gtest/gtest.h>

#include "LocaleFormats.h"
#include "uiFormats.h"
#include "uiRegExpr.h"

// Every regular-expression mask that the format controller builds from a real
// locale must compile.
TEST(RegExprLocaleMasksTest, MasksOfRealLocalesCompile) {
  const unsigned long Locales[] = {0x0409, 0x0407, 0x040C, 0x0C0A, 0x0419, 0x0411, 0x0412, 0x041E, 0x0404, 0x040D};
  const TFormatSettings Saved = FormatSettings();
  for (unsigned long Locale : Locales) {
    GetLocaleFormatSettings(Locale, FormatSettings());
    if (Locale == 0x0407) {
      EXPECT_EQ(FormatSettings().DateSeparator, '.');  // really another locale
    }
    // Created anew for each locale, after the settings are loaded, so nothing carries over from
    // the previous one.
    TuiFormatController Controller;
    for (const String& Mask : {Controller.GetDateRegExprMask(), Controller.GetDateTimeRegExprMask()}) {
      TuiRegExpr Expr;
      TStringStream Stream(Mask);
      String Errors;
      try {
        Expr.CompileFromStream(&Stream);
      } catch (const EuiRegExprError& E) {
        for (Integer i = 0; i < E.GetErrors()->GetCount(); ++i) Errors += E.GetErrors()->GetItem(i)->GetFullMessage() + "; ";
      }
      EXPECT_EQ(Errors, "") << std::hex << Locale << ": " << Mask;
    }
  }
  FormatSettings() = Saved;
}
