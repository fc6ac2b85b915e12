/*
 * Checks when an editor's properties report a change to their owner, and where a value comes from
 * when nobody has set it on them. Each test builds a TReportedProperties and calls setters on it;
 * where reports matter, it compares the Reports count, and update locks gather several setters
 * into one report. Other tests attach a default values provider, whose answers hold until a setter
 * marks the value as assigned. Copying, a throwing handler and a provider that goes away first are
 * covered too.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "platform/rtl/ScopeExit.h"
#include "ui/editors/tests/EditTestEditors.h"
#include "uiEditProperties.h"

namespace {

// Counts the reports of one properties object. The handler captures this, so an instance has to
// stay where it was built: after a move the handler would still count into the old object.
struct TReportedProperties {
  std::unique_ptr<TuiCustomEditProperties> Properties{CreateProperties(TuiCustomEditProperties::StaticClass(), nullptr)};
  Integer Reports = 0;
  TReportedProperties() {
    Properties->OwnerChangedHandler = [this](TObject*) { ++Reports; };
  }
};

TEST(EditPropertiesTest, UpdateLockGathersSettersIntoOneReport) {
  TReportedProperties p;
  p.Properties->LockUpdates();
  p.Properties->SetAutoSelect(false);
  p.Properties->SetTransparent(true);
  p.Properties->SetButtonsLayout(2);
  p.Properties->SetMaxValue(10);
  // Four setters have run under the lock and none has reported yet; the unlock with true turns
  // them into a single report.
  EXPECT_EQ(p.Reports, 0);
  p.Properties->UnlockUpdates(true);
  EXPECT_EQ(p.Reports, 1);

  p.Properties->LockUpdates();
  p.Properties->SetAutoSelect(true);
  p.Properties->UnlockUpdates(false);
  EXPECT_EQ(p.Reports, 1);
  // An unlock with false raises no report but leaves the change marked as pending. The next
  // LockUpdates clears that mark, so the unlock with true after it has nothing to report and the
  // count stays at 1.
  EXPECT_TRUE(p.Properties->GetChangePending());
  p.Properties->LockUpdates();
  EXPECT_FALSE(p.Properties->GetChangePending());
  p.Properties->UnlockUpdates(true);
  EXPECT_EQ(p.Reports, 1);
  // An unbalanced unlock is ignored.
  p.Properties->UnlockUpdates(true);
  EXPECT_EQ(p.Properties->GetLockDepth(), 0);
}

TEST(EditPropertiesTest, AssignedSettersReportOnceAndUnchangedSettersNot) {
  TReportedProperties p;
  EXPECT_FALSE(p.Properties->GetAssignedValues()->GetReadOnly());
  // ReadOnly already reads as false here, yet the first assignment counts as a change because it
  // marks the value as assigned. Only the second, identical call is silent.
  p.Properties->SetReadOnly(false);
  EXPECT_TRUE(p.Properties->GetAssignedValues()->GetReadOnly());
  EXPECT_EQ(p.Reports, 1);
  p.Properties->SetReadOnly(false);
  EXPECT_EQ(p.Reports, 1);
  p.Properties->SetAutoSelect(true);  // already the default
  p.Properties->BeepOnError = true;   // plain field
  EXPECT_EQ(p.Reports, 1);
  p.Properties->SetMinValue(0);
  EXPECT_EQ(p.Reports, 2);
  EXPECT_TRUE(p.Properties->GetAssignedValues()->GetMinValue());
}

TEST(EditPropertiesTest, AlignmentDefaultsToProviderAndResets) {
  TReportedProperties p;
  // Declared after p and so destroyed before it; the properties must cope with losing their
  // provider while they still refer to it.
  TuiCustomEditDefaultValuesProvider provider(nullptr);
  p.Properties->SetDefaultValuesProvider(&provider);
  EXPECT_EQ(p.Properties->GetAlignment()->GetHorz(), taLeftJustify);
  // GetAlignment answers with the provider's value filled in, while GetStoredAlignment shows only
  // what was set on the properties themselves.
  EXPECT_FALSE(p.Properties->GetStoredAlignment()->GetHorzSet());

  p.Properties->GetAlignment()->SetHorz(taRightJustify);
  EXPECT_TRUE(p.Properties->GetStoredAlignment()->GetHorzSet());
  EXPECT_EQ(p.Properties->GetAlignment()->GetHorz(), taRightJustify);
  EXPECT_EQ(p.Reports, 1);

  p.Properties->ResetPropertiesToDefaults();
  EXPECT_FALSE(p.Properties->GetStoredAlignment()->GetHorzSet());
  EXPECT_EQ(p.Properties->GetAlignment()->GetHorz(), taLeftJustify);
}

TEST(EditPropertiesTest, CapabilityBitsFollowButtons) {
  TReportedProperties p;
  EXPECT_EQ(p.Properties->GetCapabilityBits(), 0);
  p.Properties->GetButtons()->Add();
  EXPECT_EQ(p.Properties->GetCapabilityBits(), 32);
  // A lower bound, since adding one button may report more than once.
  EXPECT_GE(p.Reports, 1);  // the buttons' change is a change of the properties
}

TEST(EditPropertiesTest, HandlerExceptionReleasesLockWithReport) {
  TReportedProperties p;
  p.Properties->OwnerChangedHandler = [&](TObject*) {
    ++p.Reports;
    EXPECT_TRUE(p.Properties->IsNotifying());
  };
  // The scope guard unlocks while the exception unwinds the block, so the report has already been
  // made when the throw is caught: the lock depth is back at 0 and the count is 1.
  EXPECT_THROW(
      {
        p.Properties->LockUpdates();
        TScopeExit unlock([&] { p.Properties->UnlockUpdates(true); });
        p.Properties->SetTransparent(true);
        throw std::runtime_error("handler");
      },
      std::runtime_error);
  EXPECT_EQ(p.Properties->GetLockDepth(), 0);
  EXPECT_EQ(p.Reports, 1);
  EXPECT_FALSE(p.Properties->IsNotifying());

  // A raising report leaves the notify depth balanced.
  p.Properties->OwnerChangedHandler = [](TObject*) { throw std::runtime_error("report"); };
  EXPECT_THROW(p.Properties->SetTransparent(false), std::runtime_error);
  EXPECT_FALSE(p.Properties->IsNotifying());
}

TEST(EditPropertiesTest, AssignCopiesSettingsAndEvents) {
  TReportedProperties a, b;
  a.Properties->SetReadOnly(true);
  a.Properties->SetMaxValue(7);
  a.Properties->GetAlignment()->SetHorz(taCenter);
  a.Properties->ImmediatePost = true;
  Integer changes = 0;
  a.Properties->OnChange = [&](TObject*) { ++changes; };
  b.Properties->Assign(a.Properties.get());
  // Assign changes several settings but reports once. MinValue was never assigned in the source,
  // so it must not turn up as assigned in the target, unlike MaxValue with its 7.
  EXPECT_EQ(b.Reports, 1);
  EXPECT_TRUE(b.Properties->GetReadOnly());
  EXPECT_DOUBLE_EQ(b.Properties->GetMaxValue(), 7);
  EXPECT_FALSE(b.Properties->GetAssignedValues()->GetMinValue());
  EXPECT_EQ(b.Properties->GetAlignment()->GetHorz(), taCenter);
  EXPECT_TRUE(b.Properties->ImmediatePost);
  // Calling the target's handler raises the counter captured in the source's lambda, which proves
  // that the event itself was copied.
  b.Properties->OnChange(nullptr);
  EXPECT_EQ(changes, 1);

  // CreateCopy hands over a new object that the caller has to free.
  std::unique_ptr<TuiCustomEditProperties> copy(a.Properties->CreateCopy());
  EXPECT_TRUE(copy->GetReadOnly());
  EXPECT_EQ(copy->ClassType(), a.Properties->ClassType());
}

TEST(EditPropertiesTest, ProviderFreedReleasesProperties) {
  TReportedProperties p;
  ASSERT_NE(GetLivePropertiesList(), nullptr);
  {
    // The inner block ends the provider's life before that of p. The properties have to drop their
    // pointer then, or it would dangle.
    TuiCustomEditDefaultValuesProvider provider(nullptr);
    p.Properties->SetDefaultValuesProvider(&provider);
  }
  EXPECT_EQ(p.Properties->GetDefaultValuesProvider(), nullptr);
}

}  // namespace

namespace {

// A provider whose data cannot be edited.
class TLockedProvider : public TuiCustomEditDefaultValuesProvider {
 public:
  using TuiCustomEditDefaultValuesProvider::TuiCustomEditDefaultValuesProvider;
  // Refuses editing and answers ReadOnly with true and MaxValue with 99, so each value shows
  // whether it came from here or from the properties.
  bool CanEditData() override { return false; }
  bool DefaultReadOnly() override { return true; }
  double DefaultMaxValue() override { return 99; }
};

TEST(EditPropertiesTest, CanEditAndProviderDefaults) {
  TReportedProperties p;
  TLockedProvider provider(nullptr);
  EXPECT_TRUE(p.Properties->CanEdit());
  p.Properties->SetDefaultValuesProvider(&provider);
  EXPECT_TRUE(p.Properties->GetReadOnly());  // from the provider while not assigned
  EXPECT_FALSE(p.Properties->CanEdit());
  EXPECT_DOUBLE_EQ(p.Properties->GetMaxValue(), 99);
  p.Properties->SetMaxValue(5);
  EXPECT_DOUBLE_EQ(p.Properties->GetMaxValue(), 5);
  p.Properties->SetReadOnly(false);  // an assigned False wins over the data
  EXPECT_TRUE(p.Properties->CanEdit());
  // Clearing the assigned marks is enough to bring the provider back: MaxValue goes from 5 to 99
  // again and editing is refused.
  p.Properties->GetAssignedValues()->ClearAll();
  EXPECT_FALSE(p.Properties->CanEdit());
  EXPECT_DOUBLE_EQ(p.Properties->GetMaxValue(), 99);
}

}  // namespace
