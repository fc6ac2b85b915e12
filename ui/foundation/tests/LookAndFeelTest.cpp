/*
 * Checks how a look and feel finds its kind, native style, skin and painter: a value assigned on
 * the object itself wins, otherwise the master supplies it, and without a master the root does.
 * Fake painters are put in the global painter slots so that a result can be recognised by its
 * address, and a Recorder collects the sets of values reported as changed. The root, the painter
 * slots, the skin registry and the theme state are shared by the whole process. The tests
 * therefore run inside a fixture that resets them and puts the library's painters back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "TestSeams.h"
#include "gxThemes.h"
#include "ui/foundation/tests/VisualStylesExpected.h"
#include "uiLookAndFeel.h"

namespace {

struct FakePainter : TuiCustomLookAndFeelPainter {
  explicit FakePainter(Integer AStyle) : Style(AStyle) {}
  Integer GetPainterStyle() const override { return Style; }
  Integer Style;
};

// gSkin has the same style as gStandard, so only the address tells them apart. That is why the
// tests compare painter pointers and not styles.
const FakePainter gFlat(uipsFlat), gStandard(uipsStandard), gUltraFlat(uipsUltraFlat), gOffice11(uipsOffice11),
    gNative(uipsWinXP), gSkin(uipsStandard);

// Installs the painters and leaves the root with nothing assigned.
class LookAndFeelTest : public ::testing::Test {
 protected:
  // The painters in place are saved before any is replaced. The root is reset last, so it starts
  // out with the fakes already installed.
  void SetUp() override {
    ASSERT_NE(GetRootLookAndFeel(), nullptr);
    for (TuiLookAndFeelKind k : {lfFlat, lfStandard, lfUltraFlat, lfOffice11}) saved[k] = GetLookAndFeelKindPainter(k);
    savedNative = GetNativeLookAndFeelPainter();
    SetLookAndFeelKindPainter(lfFlat, &gFlat);
    SetLookAndFeelKindPainter(lfStandard, &gStandard);
    SetLookAndFeelKindPainter(lfUltraFlat, &gUltraFlat);
    SetLookAndFeelKindPainter(lfOffice11, &gOffice11);
    SetNativeLookAndFeelPainter(&gNative);
    GetRootLookAndFeel()->Reset();
  }
  void TearDown() override {
    GetRootLookAndFeel()->Reset();
    // The library's own painters again, for the tests that follow.
    for (TuiLookAndFeelKind k : {lfFlat, lfStandard, lfUltraFlat, lfOffice11}) SetLookAndFeelKindPainter(k, saved[k]);
    SetNativeLookAndFeelPainter(savedNative);
    // The theme override is undone only if the test used it. It has to be cleared before
    // themeChanged, which makes the theme unit read the state again.
    if (forced) {
      ForceThemesEnabled(std::nullopt);
      themeChanged();
    }
  }
  // The theme unit reads the state again on a theme change.
  static void themeChanged() {
    if (HWND wnd = GetThemeChangedReceiverWindow()) SendMessageA(wnd, WM_THEMECHANGED, 0, 0);
  }
  // The flag is set first so that TearDown knows there is an override to remove.
  void forceThemes(bool On) {
    forced = true;
    ForceThemesEnabled(On);
    themeChanged();
  }
  bool forced = false;
  // Indexed by the kind itself, so the four kinds must have values from 0 to 3.
  TuiLookAndFeelPainterClass saved[4] = {};
  TuiLookAndFeelPainterClass savedNative = nullptr;
};

// Keeps each reported set in order of arrival, so a test can check both how many notices came and
// what they contained. Attaching replaces any handler already on the look and feel.
struct Recorder {
  std::vector<TuiLookAndFeelValues> changes;
  void attach(TuiLookAndFeel& LF) {
    LF.OnChangeNotify = [this](TuiLookAndFeel*, TuiLookAndFeelValues V) { changes.push_back(V); };
  }
};

TEST_F(LookAndFeelTest, NewLookAndFeelInheritsTheRootDefaults) {
  // Created without a master, it falls back to the root, which has nothing assigned after SetUp,
  // so the built-in defaults show through. The root itself has no master, which ends the chain.
  TuiLookAndFeel lf(nullptr);
  EXPECT_EQ(lf.GetKind(), lfUltraFlat);
  EXPECT_FALSE(lf.GetNativeStyle());
  EXPECT_EQ(lf.GetSkinName(), "");
  EXPECT_EQ(lf.GetPainter(), &gUltraFlat);
  EXPECT_TRUE(lf.GetAssignedValues().Empty());
  EXPECT_EQ(lf.GetEffectiveMaster(), GetRootLookAndFeel());
  EXPECT_EQ(GetRootLookAndFeel()->GetEffectiveMaster(), nullptr);
}

TEST_F(LookAndFeelTest, NativeStyleNeedsUsableThemes) {
  if (!IsUxThemeLoaded()) SKIP_ONLY_IF_VISUAL_STYLES_DECLARED_ABSENT("no visual-styles library");
  TuiLookAndFeel lf(nullptr);
  lf.SetKind(lfFlat);
  forceThemes(false);
  // The wish for native style is kept, but with themes off the painter falls back to the one for
  // the assigned kind.
  lf.SetNativeStyle(true);
  EXPECT_EQ(lf.GetPainter(), &gFlat);
  forceThemes(true);
  // Native style is already true at this point, so it is switched off and on again to make a real
  // change under the new theme state.
  lf.SetNativeStyle(false);
  lf.SetNativeStyle(true);
  EXPECT_EQ(lf.GetPainter(), &gNative);
  EXPECT_EQ(lf.GetPainterForThemeKinds(0), &gNative);
}

TEST_F(LookAndFeelTest, AssignedValuesIgnoreTheMaster) {
  TuiLookAndFeel master(nullptr), dependant(nullptr);
  dependant.SetMasterLookAndFeel(&master);
  // Only the kind is assigned here. The master's kind is therefore ignored without a report, while
  // its native style still comes through and is reported.
  dependant.SetKind(lfFlat);
  Recorder rec;
  rec.attach(dependant);

  master.SetKind(lfOffice11);
  EXPECT_EQ(dependant.GetKind(), lfFlat);
  EXPECT_TRUE(rec.changes.empty());

  master.SetNativeStyle(true);
  EXPECT_TRUE(dependant.GetNativeStyle());
  ASSERT_EQ(rec.changes.size(), 1u);
  EXPECT_EQ(rec.changes[0], TuiLookAndFeelValues{lfvNativeStyle});

  // Setting the resolved value: assigned and stored, nothing reported.
  TuiLookAndFeel plain(nullptr);
  Recorder quiet;
  quiet.attach(plain);
  EXPECT_FALSE(plain.IsKindStored());
  plain.SetKind(lfUltraFlat);
  EXPECT_TRUE(plain.GetAssignedValues().Contains(lfvKind));
  EXPECT_TRUE(plain.IsKindStored());
  EXPECT_TRUE(quiet.changes.empty());
  // The bit for lfvKind has the value 1, so this also proves that nothing else became assigned.
  EXPECT_EQ(plain.GetAssignedValues().Bits(), 1u);
}

TEST_F(LookAndFeelTest, PainterStyleSetsNativeOrKind) {
  forceThemes(true);
  TuiLookAndFeel lf(nullptr);
  lf.SetKind(lfFlat);
  // Style 3 turns native style on and leaves the kind at lfFlat. A style that stands for a kind,
  // such as 4 for lfOffice11 or 0 for lfFlat, sets that kind, and 4 is seen to turn native style
  // off again.
  lf.SetPainterStyle(3);
  EXPECT_TRUE(lf.GetNativeStyle());
  EXPECT_EQ(lf.GetKind(), lfFlat);
  lf.SetPainterStyle(4);
  EXPECT_FALSE(lf.GetNativeStyle());
  EXPECT_EQ(lf.GetKind(), lfOffice11);
  EXPECT_EQ(lf.GetPainter(), &gOffice11);
  lf.SetPainterStyle(0);
  EXPECT_EQ(lf.GetKind(), lfFlat);
}

TEST_F(LookAndFeelTest, LastControllerGoneResetsTheRoot) {
  TuiLookAndFeel lf(nullptr);
  Recorder rec;
  rec.attach(lf);
  auto first = std::make_unique<TuiLookAndFeelController>(nullptr);
  auto second = std::make_unique<TuiLookAndFeelController>(nullptr);
  // The counter covers the whole process, so the exact number holds only if no other controller is
  // alive.
  EXPECT_EQ(GetLookAndFeelControllerCount(), 2);
  // A controller passes the value on to the root, from where lf inherits it without being
  // connected to the controller.
  first->SetKind(lfStandard);
  EXPECT_EQ(GetRootLookAndFeel()->GetKind(), lfStandard);
  EXPECT_EQ(lf.GetKind(), lfStandard);
  EXPECT_EQ(lf.GetPainter(), &gStandard);
  EXPECT_TRUE(first->IsKindStored());

  first.reset();
  EXPECT_EQ(lf.GetKind(), lfStandard);  // one controller left
  // Drops the notices from SetKind above, so that what follows is due to the last controller
  // going.
  rec.changes.clear();
  second.reset();
  EXPECT_EQ(GetLookAndFeelControllerCount(), 0);
  EXPECT_TRUE(GetRootLookAndFeel()->GetAssignedValues().Empty());
  EXPECT_EQ(lf.GetKind(), lfUltraFlat);
  // The reset takes the kind from lfStandard back to lfUltraFlat. Native style and skin name
  // resolve as before, so the report names the kind alone.
  ASSERT_EQ(rec.changes.size(), 1u);
  EXPECT_EQ(rec.changes[0], TuiLookAndFeelValues{lfvKind});

  // RestoreDefaults assigns all three on the root.
  TuiLookAndFeelController c(nullptr);
  c.RestoreDefaults();
  EXPECT_EQ(GetRootLookAndFeel()->GetAssignedValues(), uiAllLookAndFeelValues);

  // Only the root takes controllers.
  TuiLookAndFeel other(nullptr);
  other.AddChangeSubscriber(&c);
  EXPECT_EQ(other.GetSubscriberCount(), 0);
}

TEST_F(LookAndFeelTest, DestroyedMasterHandsDependantsToTheRoot) {
  TuiLookAndFeel a(nullptr), b(nullptr);
  Recorder ra, rb;
  {
    TuiLookAndFeel master(nullptr);
    master.SetKind(lfFlat);
    // The same value the root resolves to. Moving the dependants to the root therefore leaves
    // native style unchanged, and the report for a holds only lfvKind.
    master.SetNativeStyle(false);
    a.SetMasterLookAndFeel(&master);
    b.SetMasterLookAndFeel(&master);
    b.SetKind(lfOffice11);
    EXPECT_EQ(a.GetKind(), lfFlat);
    EXPECT_EQ(master.GetSubscriberCount(), 2);
    // Attached after the setup, so the recorders see only what the master's destruction causes
    // when the block ends.
    ra.attach(a);
    rb.attach(b);
  }
  EXPECT_EQ(a.GetMasterLookAndFeel(), nullptr);
  EXPECT_EQ(a.GetEffectiveMaster(), GetRootLookAndFeel());
  EXPECT_EQ(a.GetKind(), lfUltraFlat);
  ASSERT_EQ(ra.changes.size(), 1u);
  EXPECT_EQ(ra.changes[0], TuiLookAndFeelValues{lfvKind});
  // b assigns its kind: nothing differs, an empty report stops early.
  EXPECT_TRUE(rb.changes.empty());
  EXPECT_EQ(b.GetKind(), lfOffice11);
}

TEST_F(LookAndFeelTest, MasterRefusals) {
  TuiLookAndFeel lf(nullptr);
  // A look and feel cannot be its own master and the root accepts none, so following masters
  // upwards comes to an end in both cases. The refused call must not leave a subscription behind
  // either.
  lf.SetMasterLookAndFeel(&lf);
  EXPECT_EQ(lf.GetMasterLookAndFeel(), nullptr);
  GetRootLookAndFeel()->SetMasterLookAndFeel(&lf);
  EXPECT_EQ(GetRootLookAndFeel()->GetEffectiveMaster(), nullptr);
  EXPECT_EQ(lf.GetSubscriberCount(), 0);
}

TEST_F(LookAndFeelTest, SkinNamesAndTheirStoredForm) {
  TuiLookAndFeel lf(nullptr);
  // No painter is registered under this name. The name is kept all the same, and the painter still
  // comes from the kind.
  lf.SetSkinName("Anything");
  EXPECT_EQ(lf.GetSkinName(), "Anything");
  EXPECT_EQ(lf.GetExtendedPainter(), nullptr);
  EXPECT_EQ(lf.GetPainter(), &gUltraFlat);
  EXPECT_FALSE(lf.HasSkinNameDefinedData());

  // Assigned and empty: only the defined property carries it.
  lf.SetSkinName("");
  EXPECT_TRUE(lf.IsSkinNameStored());
  EXPECT_TRUE(lf.HasSkinNameDefinedData());
  TuiLookAndFeel loaded(nullptr);
  // An empty name that was assigned differs from one never assigned. The loaded object must show
  // lfvSkinName as assigned, or it would go back to inheriting the name.
  loaded.ReadSkinNameDefinedData(lf.WriteSkinNameDefinedData());
  EXPECT_TRUE(loaded.GetAssignedValues().Contains(lfvSkinName));

  // A registered painter is found without case and followed by dependants.
  TuiExtendedStylePainters* registry = GetExtendedStylePainters();
  ASSERT_NE(registry, nullptr);
  // Given a value beforehand to show that a failed search leaves the caller's variable untouched.
  TuiLookAndFeelPainterClass found = &gFlat;
  EXPECT_FALSE(registry->FindPainterByName("Nothing", found));
  EXPECT_EQ(found, &gFlat);
  registry->AddPainter("Blue", &gSkin);
  TuiLookAndFeel master(nullptr), dependant(nullptr);
  dependant.SetMasterLookAndFeel(&master);
  master.SetSkinName("BLUE");
  EXPECT_EQ(master.GetPainter(), &gSkin);
  EXPECT_EQ(dependant.GetPainter(), &gSkin);
  // The master is subscribed to the registry while its skin painter comes from there, and leaves
  // once the name is cleared. The dependant gets the painter through its master.
  EXPECT_TRUE(registry->HasSubscriber(&master));
  master.SetSkinName("");
  EXPECT_EQ(master.GetPainter(), &gUltraFlat);
  EXPECT_FALSE(registry->HasSubscriber(&master));
  // The registry is shared, so the entry must not stay for later tests.
  registry->Clear();
}

TEST_F(LookAndFeelTest, AssignCopiesValuesAndMaster) {
  TuiLookAndFeel master(nullptr), source(nullptr), dest(nullptr);
  master.SetKind(lfFlat);
  source.SetMasterLookAndFeel(&master);
  source.SetNativeStyle(false);
  Recorder rec;
  rec.attach(dest);
  // Assign copies which values are assigned as well as the master. The source has only native
  // style assigned, so the kind of dest stays unassigned and is inherited as lfFlat from the new
  // master.
  dest.Assign(&source);
  EXPECT_EQ(dest.GetAssignedValues(), TuiLookAndFeelValues{lfvNativeStyle});
  EXPECT_EQ(dest.GetMasterLookAndFeel(), &master);
  EXPECT_EQ(dest.GetKind(), lfFlat);
  ASSERT_FALSE(rec.changes.empty());
  EXPECT_EQ(rec.changes.back(), TuiLookAndFeelValues{lfvKind});

  // A persistent object of an unrelated class cannot be assigned and must raise the conversion
  // error.
  struct Other : TPersistent {};
  Other other;
  EXPECT_THROW(dest.Assign(&other), EConvertError);
}

TEST_F(LookAndFeelTest, ColourChangeReachesCachesFirst) {
  std::vector<String> order;
  TuiSystemPaletteChangedNotifier cache(true);
  cache.OnColorsChanged = [&] { order.push_back("cache"); };
  TuiLookAndFeel lf(nullptr);
  std::vector<TuiLookAndFeelValues> seen;
  lf.OnChangeNotify = [&](TuiLookAndFeel*, TuiLookAndFeelValues V) {
    order.push_back("lf");
    seen.push_back(V);
  };
  ASSERT_NE(GetPaletteListener(), nullptr);
  SendMessageA(GetPaletteListener()->GetWindowHandle(), WM_SYSCOLORCHANGE, 0, 0);
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order.front(), "cache");
  // Once from its own notifier and once through the root it inherits from.
  ASSERT_FALSE(seen.empty());
  for (TuiLookAndFeelValues v : seen) EXPECT_EQ(v, TuiLookAndFeelValues{lfvNativeStyle});
}

TEST_F(LookAndFeelTest, SubscriberLeavingDuringNotificationSkipsNoOne) {
  TuiLookAndFeel master(nullptr), elsewhere(nullptr);
  TuiLookAndFeel d1(nullptr), d2(nullptr), d3(nullptr);
  for (TuiLookAndFeel* d : {&d1, &d2, &d3}) d->SetMasterLookAndFeel(&master);
  // d1 leaves the list of subscribers while the master is still walking it. A walk by plain index
  // would then step over d2, which moves into the freed place.
  d1.OnChangeNotify = [&](TuiLookAndFeel*, TuiLookAndFeelValues) { d1.SetMasterLookAndFeel(&elsewhere); };
  Recorder r2, r3;
  r2.attach(d2);
  r3.attach(d3);
  master.SetKind(lfFlat);
  EXPECT_EQ(r2.changes.size(), 1u);
  EXPECT_EQ(r3.changes.size(), 1u);
  // d1 has gone to its new master, so 3 - 1 = 2 are left.
  EXPECT_EQ(master.GetSubscriberCount(), 2);
}

// Subscribers that join or leave during their notice: every subscriber is
// told exactly once and the walk ends.
TEST_F(LookAndFeelTest, SubscribersJoiningOrLeavingDuringANoticeAreToldOnce) {
  TuiLookAndFeel master(nullptr), elsewhere(nullptr);
  TuiLookAndFeel d1(nullptr), d2(nullptr), d3(nullptr), joiner(nullptr);
  // Moving to it changes nothing once the master is lfStandard.
  elsewhere.SetKind(lfStandard);
  for (TuiLookAndFeel* d : {&d1, &d2, &d3}) d->SetMasterLookAndFeel(&master);
  Recorder r1, r2, r3, rj;
  r2.attach(d2);
  r3.attach(d3);
  rj.attach(joiner);
  // The first subscribes another one, and on its second notice leaves.
  Integer notices = 0;
  // The first notice adds a subscriber during the walk and the second removes the one being told,
  // so one handler covers both cases over two changes of kind.
  d1.OnChangeNotify = [&](TuiLookAndFeel*, TuiLookAndFeelValues V) {
    r1.changes.push_back(V);
    if (++notices == 1)
      joiner.SetMasterLookAndFeel(&master);
    else
      d1.SetMasterLookAndFeel(&elsewhere);
  };
  master.SetKind(lfFlat);
  EXPECT_EQ(r1.changes.size(), 1u);
  EXPECT_EQ(r2.changes.size(), 1u);
  EXPECT_EQ(r3.changes.size(), 1u);
  // The joiner inherits lfFlat as it joins; the walk then tells it once.
  EXPECT_EQ(rj.changes.size(), 2u);
  // The three original subscribers and the joiner.
  EXPECT_EQ(master.GetSubscriberCount(), 4);

  // Cleared so that the counts below cover the second walk only.
  for (Recorder* r : {&r1, &r2, &r3, &rj}) r->changes.clear();
  // This is the second notice for d1, so it moves to elsewhere. Both masters are now lfStandard,
  // so the move adds no further report, and 4 - 1 = 3 subscribers remain.
  master.SetKind(lfStandard);
  EXPECT_EQ(r1.changes.size(), 1u);
  EXPECT_EQ(r2.changes.size(), 1u);
  EXPECT_EQ(r3.changes.size(), 1u);
  EXPECT_EQ(rj.changes.size(), 1u);
  EXPECT_EQ(master.GetSubscriberCount(), 3);
}

TEST_F(LookAndFeelTest, ShutDownLeavesNoRoot) {
  // Without a root, a new look and feel must still work: it has no master to ask and falls back on
  // the built-in lfUltraFlat.
  FinalizeLookAndFeelUnit();
  EXPECT_EQ(GetRootLookAndFeel(), nullptr);
  {
    TuiLookAndFeel lf(nullptr);
    EXPECT_EQ(lf.GetKind(), lfUltraFlat);
    EXPECT_EQ(lf.GetEffectiveMaster(), nullptr);
  }
  // The root has to exist again before the test ends, because TearDown calls Reset on it and the
  // SetUp of later tests requires it.
  InitializeLookAndFeelUnit();
  EXPECT_NE(GetRootLookAndFeel(), nullptr);
  EXPECT_TRUE(GetRootLookAndFeel()->IsRoot());
}

}  // namespace
