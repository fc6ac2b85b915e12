/*
 * Checks the editors' resource string groups and colour name tables. A table describes each group
 * by its name, string getter, start-up and shut-down functions, and the count and end identifiers
 * expected of it. One test walks that table to drive registration in the shared repository,
 * another reads the same lists for missing texts, and the last compares the colour tables.
 * Start-up and shut-down calls must balance, as a group has to be gone from the repository when
 * its turn ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/rtl/Strings.h"

#include "gxCore.h"
#include "uiDataConsts.h"
#include "uiEditConsts.h"
#include "uiExtEditConsts.h"
#include "uiFilterConsts.h"
#include "uiFilterControlStrs.h"
#include "uiLibraryStrs.h"

namespace {

struct TGroup {
  const char* name;
  // std::function takes any getter whose result converts to this span, while the two plain
  // pointers below need an exact signature.
  std::function<std::span<const TResString* const>()> strings;
  void (*initialize)();
  void (*finalize)();
  size_t count;
  const char* first;
  const char* last;
};

const TGroup kGroups[] = {
    {uiDataConstsGroupName, GetDataConstsStrings, InitializeDataConstsUnit, FinalizeDataConstsUnit, 12,
     "uiSDataReadError", "uiSDBKeyFieldNotFound"},
    {uiLibraryStrsGroupName, GetLibraryStrsStrings, InitializeLibraryStrsUnit, FinalizeLibraryStrsUnit, 24,
     "suiCantCreateRegistryKey", "uiSDateNow"},
    {uiEditConstsGroupName, GetEditConstsStrings, InitializeEditConstsUnit, FinalizeEditConstsUnit, 103,
     "uiSEditButtonCancel", "uiSSpinEditInvalidNumericValue"},
    {uiFilterConstsGroupName, GetFilterConstsStrings, InitializeFilterConstsUnit, FinalizeFilterConstsUnit, 50,
     "uiSFilterOperatorEqual", "uiSFilterBoxNonBlanksCaption"},
    {uiExtEditConstsGroupName, GetExtEditConstsStrings, InitializeExtEditConstsUnit, FinalizeExtEditConstsUnit, 41,
     "suiSEditRepositoryColorComboBoxItem", "uiSEditRichEditSelectAllCaption"},
    {uiFilterControlStrsGroupName, GetFilterControlStrsStrings, InitializeFilterControlStrsUnit,
     FinalizeFilterControlStrsUnit, 35, "uiSFilterBoolOperatorAnd", "uiSFilterControlDialogFileFilter"},
};

}  // namespace

TEST(EditorStrings, EachGroupRegistersItsTextsOnce) {
  TgxResourceStringsRepository* repository = GetResourceStringsRepository();
  for (const TGroup& g : kGroups) {
    const auto strings = g.strings();
    // An assertion, because front() and back() below are undefined on an empty span. A failure
    // here also leaves the groups after this one untested.
    ASSERT_EQ(strings.size(), g.count) << g.name;
    EXPECT_STREQ(strings.front()->Identifier, g.first);
    EXPECT_STREQ(strings.back()->Identifier, g.last);

    g.initialize();
    g.initialize();  // nested start-ups register once
    ASSERT_GE(repository->IndexOfProduct(g.name), 0) << g.name;
    TgxProductResourceStrings* product = repository->GetProduct(repository->IndexOfProduct(g.name));
    EXPECT_EQ(product->GetResStringCount(), static_cast<Integer>(g.count));
    // This compares addresses, so a registered copy with the same identifier and text would still
    // fail.
    for (const TResString* res : strings) EXPECT_EQ(product->FindResString(res->Identifier), res) << res->Identifier;
    // Two start-ups need two shut-downs: the first must leave the product registered and the
    // second must remove it.
    g.finalize();
    EXPECT_GE(repository->IndexOfProduct(g.name), 0);
    g.finalize();
    EXPECT_LT(repository->IndexOfProduct(g.name), 0) << g.name;
  }
}

TEST(EditorStrings, TextsTheEditorsRead) {
  EXPECT_EQ(GetResourceStringText(&uiSDataReadError), "Stream read error");
  EXPECT_EQ(GetResourceStringText(&uiSEditCheckBoxGrayed), "");
  EXPECT_EQ(GetResourceStringText(&uiSRadioGroupDefaultCaption), "");
  EXPECT_EQ(GetResourceStringText(&suiRegExprIncorrectSpace), "The space character is not allowed after '\\'");
  EXPECT_EQ(GetResourceStringText(&suiCantCreateRegistryKey), "Can't create the registry key: \\%s");
  // The 14 characters are "The number" (10), the byte A0 (1) and "of " (3). The hex escape ends at
  // the "o", which is no hex digit.
  EXPECT_EQ(GetResourceStringText(&uiSCheckControlIncorrectItemCount).substr(0, 14), "The number\xA0of ");
  EXPECT_EQ(GetResourceStringText(&suiUDAssociated), " is already associated with ");
  EXPECT_EQ(GetResourceStringText(&uiSFilterOperatorNextTwoWeeks), "is next two weeks");
  EXPECT_EQ(GetResourceStringText(&suiSEditRepositoryDateItem), "DateEdit|Represents an edit control with a dropdown calendar");
  // Every text that is not meant to be empty has one.
  for (const TGroup& g : kGroups) {
    for (const TResString* res : g.strings()) {
      // The exceptions are matched by address and are the two strings the test above expects to be
      // empty.
      if (res != &uiSEditCheckBoxGrayed && res != &uiSRadioGroupDefaultCaption) {
        EXPECT_STRNE(res->Text, "") << res->Identifier;
      }
    }
  }
}

TEST(EditorStrings, ColourNameTables) {
  EXPECT_EQ(GetColorConstNames().size(), 52u);
  EXPECT_STREQ(GetColorConstNames().front(), "clBlack");
  EXPECT_STREQ(GetColorConstNames().back(), "clWindowText");
  EXPECT_EQ(GetHTMLColorNames().size(), 16u);
  EXPECT_STREQ(GetHTMLColorNames().back(), "Aqua");
  const auto web = GetWebColorNames(), hue = GetWebColorNamesByHue();
  ASSERT_EQ(web.size(), 140u);
  ASSERT_EQ(hue.size(), 140u);
  EXPECT_STREQ(web.front(), "AliceBlue");
  EXPECT_STREQ(web.back(), "YellowGreen");
  EXPECT_STREQ(hue.front(), "LightPink");
  EXPECT_STREQ(hue.back(), "Black");
  std::vector<String> a(web.begin(), web.end()), b(hue.begin(), hue.end());
  // Only the hue list is sorted, so the comparison also requires the other table to be in
  // CompareText order already.
  std::sort(b.begin(), b.end(), [](const String& x, const String& y) { return CompareText(x, y) < 0; });
  EXPECT_EQ(a, b);  // the same names in another order
}
