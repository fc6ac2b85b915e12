/*
 * Checks the toolbar's table of resource strings against the shared string repository. The first
 * test registers the table twice, looks each string up by identifier, then undoes the
 * registrations one at a time. The second reads texts directly from their string records, and
 * overrides and resets one of them. Both work on the repository returned by
 * GetResourceStringsRepository, so each has to undo what it changes there.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "gxBarStrs.h"
#include "gxCore.h"

TEST(BarStrs, RegistersEveryTextUnderItsProductOnce) {
  TgxResourceStringsRepository* repository = GetResourceStringsRepository();
  const auto strings = GetToolbarStrings();
  // Adding or removing a string means changing this count and the registered count below together.
  ASSERT_EQ(strings.size(), 182u);
  InitializeBarStrsUnit();
  InitializeBarStrsUnit();  // nested start-ups register once
  ASSERT_GE(repository->IndexOfProduct("Halvory"), 0);
  TgxProductResourceStrings* product = repository->GetProduct(repository->IndexOfProduct("Halvory"));
  EXPECT_EQ(product->GetResStringCount(), 182);
  Integer notPrefixed = 0;
  for (const TResString* res : strings) {
    // Compares addresses: the lookup must return the very record from the table, not one with
    // equal text.
    EXPECT_EQ(product->FindResString(res->Identifier), res) << res->Identifier;
    if (std::strncmp(res->Identifier, "gxSBAR_", 7) != 0) ++notPrefixed;
  }
  // The one identifier without the seven-character prefix is SBlob, looked up next.
  EXPECT_EQ(notPrefixed, 1);
  EXPECT_EQ(product->FindResString("SBlob"), &SBlob);
  // Same text, two identifiers.
  EXPECT_NE(product->FindResString("gxSBAR_TREEVIEWDIALOGCAPTION"), product->FindResString("gxSBAR_IMAGEDIALOGCAPTION"));
  // Start-ups are counted: two were made, so the first finalize leaves one and the product stays;
  // the second removes it.
  FinalizeBarStrsUnit();
  EXPECT_GE(repository->IndexOfProduct("Halvory"), 0);
  FinalizeBarStrsUnit();
  EXPECT_LT(repository->IndexOfProduct("Halvory"), 0);
  FinalizeBarStrsUnit();  // unmatched: nothing
  repository->UnregisterProduct("Halvory");
}

TEST(BarStrs, TextsKeepTheirBlanksAndTakeReplacements) {
  const struct {
    const TResString* Res;
    const char* Text;
  } cases[] = {
      {&gxSBAR_TABSHEET1, " Toolbars "},
      {&gxSBAR_DESCRIPTION, "Description  "},
      {&gxSBAR_TOOLBARNEWNAME, "Custom "},
      {&gxSBAR_CP_SINGLEVIEWLEVELITEMSUFFIX, " ONLY"},
      {&gxSBAR_BARMANAGERBADOWNER, "TgxBarManager should have TWinControl as its Owner"},
      {&gxSBAR_BARMANAGERMORETHANONE, "A control should contain only a single TgxBarManager"},
      {&gxSBAR_WANTTORESETUSAGEDATA,
       "This will delete the record of the commands you've used in this application and restore the default set of "
       "visible commands to the menus and toolbars. It will not undo any explicit customizations.   Are you sure you "
       "want to proceed?"},
      {&gxSBAR_MENUANIM5, "Fade"},
      {&gxSBAR_COLOR_STR_15, "White"},
      {&SBlob, "(Blob)"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetResourceStringText(c.Res), c.Text) << c.Res->Identifier;
  GetResourceStringsRepository()->SetStringValue(&gxSBAR_CAPTION, "Anpassen");
  EXPECT_EQ(GetResourceStringText(&gxSBAR_CAPTION), "Anpassen");
  // Drops the override so that the default text comes back.
  GetResourceStringsRepository()->ResetStringValue(&gxSBAR_CAPTION);
  EXPECT_EQ(GetResourceStringText(&gxSBAR_CAPTION), "Customize");
  EXPECT_EQ(gxBarButtonPaintStyleNames[2], &gxSBAR_CP_TEXTONLYINMENUS);
  EXPECT_EQ(gxBarDesignPopupNames[3], &gxSBAR_CP_DELETELINK);
}
