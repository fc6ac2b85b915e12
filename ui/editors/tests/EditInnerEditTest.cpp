/*
 * Exercises the base editor's host-facing behaviour on small test editors: the keys it asks for,
 * its tie to an inner edit control, and the extra properties it offers for storing. Each test
 * builds its editors with a null owner, so nothing else frees them and the test does so through a
 * unique_ptr or an explicit delete.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ui/editors/tests/EditTestEditors.h"
#include "ui/editors/tests/EditorsTestSupport.h"

using namespace editors_test;

namespace {

TEST(EditInnerEditTest, InPlaceWantedKeysTakeTabOnlyWithoutInnerEdit) {
  struct TCase {
    bool InPlace, WithInner;
    TuiControlKeys Expected;
  };
  const TCase cases[] = {
      {false, false, TuiControlKeys{}},
      {false, true, TuiControlKeys{}},
      {true, false, TuiControlKeys{ckAll, ckArrows, ckTab}},
      {true, true, TuiControlKeys{ckAll, ckArrows}},
  };
  for (const TCase& c : cases) {
    // The cast gives both arms of the conditional the type TuiCustomEdit*, which the unique_ptr
    // then owns.
    std::unique_ptr<TuiCustomEdit> edit(c.WithInner ? static_cast<TuiCustomEdit*>(new TInnerEditTestEdit(nullptr, c.InPlace))
                                                    : new TTestEdit(nullptr, c.InPlace));
    EXPECT_EQ(edit->GetWantedKeys(), c.Expected) << c.InPlace << c.WithInner;
  }
}

TEST(EditInnerEditTest, InnerEditIsTheInnerControlAndFollowsReadOnly) {
  std::unique_ptr<TInnerEditTestEdit> edit(new TInnerEditTestEdit(nullptr));
  ASSERT_TRUE(edit->HasInnerEdit());
  EXPECT_FALSE(edit->LacksInnerEdit());
  TWinControl* inner = edit->GetInnerEdit()->GetControl();
  EXPECT_EQ(edit->GetInnerControl(), inner);
  EXPECT_EQ(inner->GetParent(), edit.get());
  EXPECT_TRUE(inner->GetControlStyle().Contains(csReplicatable));
  // The flag is set on the properties and read back from the inner edit. Going on and then off
  // shows that it follows both changes.
  edit->GetOwnProperties()->SetReadOnly(true);
  EXPECT_TRUE(edit->GetInnerEdit()->GetReadOnly());
  edit->GetOwnProperties()->SetReadOnly(false);
  EXPECT_FALSE(edit->GetInnerEdit()->GetReadOnly());
}

TEST(EditInnerEditTest, EditDataForgetsAFreedEditor) {
  // A raw pointer, because the editor has to die before data does: GetEdit must then return null,
  // not a dangling address.
  auto* edit = new TTestEdit(nullptr, true);
  TuiCustomEditData data(edit);
  EXPECT_TRUE(data.WasCleared);
  EXPECT_EQ(data.GetEdit(), edit);
  delete edit;
  EXPECT_EQ(data.GetEdit(), nullptr);
}

TEST(EditInnerEditTest, ExtraPropertiesFollowAutoSize) {
  std::unique_ptr<TTestEdit> edit(new TTestEdit(nullptr));
  // Standalone editors auto-size: their height is not written, their width
  // is unless the buttons-only layout fits it.
  EXPECT_FALSE(edit->IsExtraPropertyStored("Height"));
  EXPECT_TRUE(edit->IsExtraPropertyStored("Width"));
  edit->GetOwnProperties()->SetButtonsLayout(2);
  EXPECT_FALSE(edit->IsExtraPropertyStored("Width"));
  // Turning auto-size off stores both sizes, Width included, although the buttons layout is still
  // 2.
  edit->ApplyAutoSize(false);
  EXPECT_TRUE(edit->IsExtraPropertyStored("Height"));
  EXPECT_TRUE(edit->IsExtraPropertyStored("Width"));
  // The base editor keeps no anchor.
  EXPECT_FALSE(edit->IsExtraPropertyStored("AnchorX"));
  EXPECT_FALSE(edit->IsExtraPropertyStored("AnchorY"));
  edit->ReadExtraProperty("Width", 77);
  EXPECT_EQ(edit->WriteExtraProperty("Width"), 77);
}

TEST(EditInnerEditTest, ReadStateHoldsPropertyReportsUntilLoaded) {
  std::unique_ptr<TTestEdit> edit(new TTestEdit(nullptr));
  edit->ReadState([&] { EXPECT_FALSE(edit->GetOwnProperties()->OwnerChangedHandler); });
  EXPECT_FALSE(edit->GetOwnProperties()->OwnerChangedHandler);
}

}  // namespace
