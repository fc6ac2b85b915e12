/*
 * Checks how a bar manager's layout is written to ini text, ini files and the registry, and how it
 * comes back into toolbars, item links, sub-items and dock controls. The fixtures build on
 * TLayoutForm, which supplies the form, the manager and helpers to add items and bars. Many tests
 * push text through SavedText and LoadText and compare either the text or the resulting links,
 * listed as names by TLayoutForm::Names. Others open the fixture in its loading state and set the
 * storage options before EndLoading, because that call is where the manager records the designed
 * layout and reads the stored one. Tests that create files or registry keys register their removal
 * with a scope exit, so a failed assertion leaves nothing behind.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gxBarCategories.h"
#include "gxBarControl.h"
#include "gxBarDockSites.h"
#include "gxBarItemLinks.h"
#include "gxBarItemRegistry.h"
#include "gxBarLayoutStorage.h"
#include "gxBarManager.h"
#include "gxBarSubItems.h"
#include "gxBarToolbars.h"
#include "Forms.h"
#include "RegistryIniFile.h"
#include "TestSeams.h"
#include "platform/rtl/IniFile.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "ui/bars/testsupport/BarLayoutTestSupport.h"
#include "ui/bars/testsupport/BarsTestSupport.h"

using namespace bars_test;

namespace {

// The text of the manager's layout as the ini store holds it.
String SavedText(TgxBarManager* Manager) {
  TStringStream stream;
  Manager->SaveToStream(&stream);
  return stream.DataString();
}

// Applies ini text to a manager whose items already exist. Stored links refer to items by name, so
// a name that the form doesn't have costs the link and creates no item.
void LoadText(TgxBarManager* Manager, const String& Text) {
  TStringStream stream(Text);
  Manager->LoadFromStream(&stream);
}

// Two toolbars, a sub-item with two links and one user-defined link.
struct TSmallLayout : TLayoutForm {
  // False means that the form isn't built in a loading state, so no EndLoading has to follow.
  TSmallLayout() : TLayoutForm(false) {
    // The style decides which keys are written. This one stores no use counts or recent indexes,
    // which keeps the expected text below free of them.
    Manager->SetStyle(bmsStandard);
    TTestBarItem* newItem = AddItem("btnNew");
    TTestBarItem* open = AddItem("btnOpen");
    TTestBarItem* save = AddItem("btnSave");
    TTestSubItem* sub = AddSubItem("subFile");
    sub->GetItemLinks()->AddItem(open);
    sub->GetItemLinks()->AddItem(save);
    // dsNone is what appears as DockingStyle=0 in the expected text. The four float values set
    // next appear there as they are, while the bar "File" sets none and shows zeros.
    TgxBar* standard = AddBar("Standard", dsNone);
    standard->SetFloatLeft(100);
    standard->SetFloatTop(120);
    standard->SetFloatClientWidth(200);
    standard->SetFloatClientHeight(30);
    standard->GetItemLinks()->AddItem(newItem);
    TgxBarItemLink* link = standard->GetItemLinks()->AddItem(open);
    link->SetBeginGroup(true);
    // Setting a user caption also marks it as user-defined: the link is stored with UserDefine=01
    // and a UserCaption key, where its neighbour has UserDefine=00 and no such key.
    link->SetUserCaption("Open...");
    AddBar("File", dsTop)->GetItemLinks()->AddItem(sub);
  }
};

// The comparison is exact, so the order of sections and keys, the CRLF ends and the blank line
// after a section all count. Links of a sub-item carry just three keys here, and their sections
// come before the section with the sub-item's link count. Toolbar links also store group,
// position, view levels and visibility; ViewLevels=0F is the set with all four level bits. Both
// bars have Visible=0 because the fixture never shows them.
const char* const kSmallLayoutText =
    "[MainForm.gxBarManager1.Main]\r\n"
    "Version=50\r\n"
    "LargeIcons=0\r\n"
    "MenuAnimations=0\r\n"
    "ShowHint=1\r\n"
    "ShowShortCutInHint=0\r\n"
    "BarCount=2\r\n"
    "\r\n"
    "[MainForm.gxBarManager1.Items]\r\n"
    "ItemCount=4\r\n"
    "btnNew=1\r\n"
    "btnOpen=1\r\n"
    "btnSave=1\r\n"
    "subFile=1\r\n"
    "\r\n"
    "[MainForm.gxBarManager1.Bar0]\r\n"
    "Caption=Standard\r\n"
    "DockedDockingStyle=2\r\n"
    "DockedLeft=0\r\n"
    "DockedTop=0\r\n"
    "DockingStyle=0\r\n"
    "FloatClientHeight=30\r\n"
    "FloatClientWidth=200\r\n"
    "FloatLeft=100\r\n"
    "FloatTop=120\r\n"
    "OneOnRow=0\r\n"
    "Row=0\r\n"
    "Visible=0\r\n"
    "ItemLinkCount=2\r\n"
    "\r\n"
    "[MainForm.gxBarManager1.Bar0.ItemLink0]\r\n"
    "ItemName=btnNew\r\n"
    "BeginGroup=0\r\n"
    "UserDefine=00\r\n"
    "ButtonGroup=0\r\n"
    "Position=0\r\n"
    "ViewLevels=0F\r\n"
    "Visible=1\r\n"
    "\r\n"
    "[MainForm.gxBarManager1.Bar0.ItemLink1]\r\n"
    "ItemName=btnOpen\r\n"
    "BeginGroup=1\r\n"
    "UserDefine=01\r\n"
    "UserCaption=Open...\r\n"
    "ButtonGroup=0\r\n"
    "Position=0\r\n"
    "ViewLevels=0F\r\n"
    "Visible=1\r\n"
    "\r\n"
    "[MainForm.gxBarManager1.Bar1]\r\n"
    "Caption=File\r\n"
    "DockedDockingStyle=2\r\n"
    "DockedLeft=0\r\n"
    "DockedTop=0\r\n"
    "DockingStyle=2\r\n"
    "FloatClientHeight=0\r\n"
    "FloatClientWidth=0\r\n"
    "FloatLeft=0\r\n"
    "FloatTop=0\r\n"
    "OneOnRow=0\r\n"
    "Row=0\r\n"
    "Visible=0\r\n"
    "ItemLinkCount=1\r\n"
    "\r\n"
    "[MainForm.gxBarManager1.Bar1.ItemLink0]\r\n"
    "ItemName=subFile\r\n"
    "BeginGroup=0\r\n"
    "UserDefine=00\r\n"
    "ButtonGroup=0\r\n"
    "Position=0\r\n"
    "ViewLevels=0F\r\n"
    "Visible=1\r\n"
    "\r\n"
    "[MainForm.gxBarManager1.SubItem_subFile.ItemLink0]\r\n"
    "ItemName=btnOpen\r\n"
    "BeginGroup=0\r\n"
    "UserDefine=00\r\n"
    "\r\n"
    "[MainForm.gxBarManager1.SubItem_subFile.ItemLink1]\r\n"
    "ItemName=btnSave\r\n"
    "BeginGroup=0\r\n"
    "UserDefine=00\r\n"
    "\r\n"
    "[MainForm.gxBarManager1.SubItem_subFile]\r\n"
    "ItemLinkCount=2\r\n"
    "\r\n";

TEST(BarLayoutStorage, SmallLayoutGivesTheExactText) {
  TSmallLayout f;
  // The base is the form's name and the manager's name with a closing dot. It is put in front of
  // every section name, which is how several managers can share one file.
  EXPECT_EQ(f.Manager->GetIniBaseName(), "MainForm.gxBarManager1.");
  EXPECT_EQ(SavedText(f.Manager), kSmallLayoutText);
}

// Uses a TgxBarSubItem in place of the test class of the other fixtures, so its own link storage
// is what gets written and read.
TEST(BarLayoutStorage, ARealSubItemKeepsItsMenuInItsOwnSection) {
  TLayoutForm f(false);
  TTestBarItem* open = f.AddItem("btnOpen");
  TTestBarItem* save = f.AddItem("btnSave");
  auto* sub = new TgxBarSubItem(f.Form);
  sub->SetName("subEdit");
  sub->GetItemLinks()->AddItem(open);
  sub->GetItemLinks()->AddItem(save);
  f.AddBar("Menu", dsTop)->GetItemLinks()->AddItem(sub);
  const String text = SavedText(f.Manager);
  // The search includes the line after the section head, so it fails if the count is missing or
  // isn't the first key of that section.
  EXPECT_NE(text.find("[MainForm.gxBarManager1.SubItem_subEdit]\r\nItemLinkCount=2\r\n"), String::npos);
  EXPECT_NE(text.find("[MainForm.gxBarManager1.SubItem_subEdit.ItemLink1]\r\nItemName=btnSave\r\n"), String::npos);

  // Without emptying the menu first, the two links found after loading could simply be the ones
  // that were there before.
  sub->GetItemLinks()->Clear();
  LoadText(f.Manager, text);
  ASSERT_EQ(sub->GetItemLinks()->GetCount(), 2);
  EXPECT_EQ(sub->GetItemLinks()->GetLink(1)->GetItem(), save);
}

TEST(BarLayoutStorage, FileAndStreamHoldTheSameTextAndSavingTwiceKeepsOneCopy) {
  TSmallLayout f;
  const String name = "bars-layout-test.ini";
  TScopeExit remove([&] { DeleteFileA(name.c_str()); });
  // Sections of another base stay; those of this base go, also of a toolbar
  // that no longer exists.
  {
    // Prepares a file with one section of a different form and one stale toolbar section, Bar7,
    // under the base that is about to be saved. The small layout has just Bar0 and Bar1, so Bar7
    // can disappear only if saving erases old sections of its base.
    TMemIniFile other(name);
    other.WriteString("OtherForm.gxBarManager1.Main", "Version", "50");
    other.WriteString("MainForm.gxBarManager1.Bar7", "Caption", "Gone");
    other.UpdateFile();
  }
  f.Manager->SaveToIniFile(name);
  f.Manager->SaveToIniFile(name);
  TStringList lines;
  lines.LoadFromFile(name);
  // The foreign section comes first because it was in the file already; after it follows exactly
  // one copy of the layout, although it was saved twice.
  EXPECT_EQ(lines.GetText(), String("[OtherForm.gxBarManager1.Main]\r\nVersion=50\r\n\r\n") + kSmallLayoutText);

  // A file and a stream read alike.
  TSmallLayout g;
  // Emptying the first toolbar makes the new form differ from the file, so the equal text below
  // has to come from reading it.
  g.Manager->GetBars()->GetBar(0)->GetItemLinks()->Clear();
  g.Manager->LoadFromIniFile(name);
  EXPECT_EQ(SavedText(g.Manager), kSmallLayoutText);
  f.Manager->SaveToIniFile(String());  // nothing without a name
}

// The program's designed layout, built the same way each time: three
// toolbars (two docked at the top, one floating) and a user dock site.
struct TDesigned : TLayoutForm {
  TgxBarDockControl* Dock;

  // Item c is linked on two bars and d on two others, so the same item has separate links with
  // separate settings. When Loading is set, the loading state has to end before the form is shown
  // and the bars are made visible.
  explicit TDesigned(bool Loading = false) : TLayoutForm(Loading) {
    Dock = new TgxBarDockControl(Form);
    Dock->SetName("Dock1");
    Dock->SetBarManager(Manager);
    Dock->SetParent(Form);
    Dock->SetDockAlign(dalBottom);
    TTestBarItem* a = AddItem("a");
    TTestBarItem* b = AddItem("b");
    TTestBarItem* c = AddItem("c");
    TTestBarItem* d = AddItem("d");
    TgxBar* standard = AddBar("Standard", dsTop);
    for (TTestBarItem* item : {a, b, c}) standard->GetItemLinks()->AddItem(item);
    TgxBar* format = AddBar("Format", dsTop);
    format->SetRow(1);
    for (TTestBarItem* item : {c, d}) format->GetItemLinks()->AddItem(item);
    TgxBar* tools = AddBar("Tools", dsNone);
    tools->SetFloatLeft(40);
    tools->SetFloatTop(50);
    tools->GetItemLinks()->AddItem(d);
    if (Loading) EndLoading();
    Form->Show();
    for (Integer i = 0; i < 3; ++i) Bar(i)->SetVisible(true);
    Pump();
  }
};

// Changes manager options, bar properties and link properties away from the design, saves them,
// destroys that form and loads the text into a second one built the same way. Nothing but the text
// passes between the two, so every changed value found in the second form was stored and read.
TEST(BarLayoutStorage, RoundTripRestoresToolbarsLinksAndOptions) {
  String text;
  {
    TDesigned f;
    TgxBarManager* m = f.Manager;
    m->SetShowHint(false);
    m->SetShowShortCutInHint(true);
    m->SetMenuAnimations(maFade);
    m->GetImageOptions()->SetLargeIcons(true);
    m->SetMenusShowRecentItemsFirst(false);
    m->SetShowFullMenusAfterDelay(false);
    TgxBar* standard = f.Bar(0);
    standard->SetCaption("Mine");
    standard->SetDockingStyle(dsBottom);
    standard->GetItemLinks()->Move(1, 0);  // b, a, c
    // After the move, index 0 is b, 1 is a and 2 is c. Each of the three links gets a different
    // group of settings, so a mix-up of links on loading shows as a wrong value.
    TgxBarItemLink* b = standard->GetItemLinks()->GetLink(0);
    b->SetBeginGroup(true);
    b->SetUserCaption("Bee");
    b->SetUserPaintStyle(psCaptionGlyph);
    b->SetUserWidth(77);
    TBitmap glyph;
    glyph.SetSize(4, 4);
    b->SetUserGlyph(&glyph);
    TgxBarItemLink* a = standard->GetItemLinks()->GetLink(1);
    a->SetButtonGroup(bgpStart);
    a->SetPosition(ipContinuesRow);
    a->SetViewLevels({ivlSmallIcon});
    a->SetVisible(false);
    TgxBarItemLink* c = standard->GetItemLinks()->GetLink(2);
    c->SetUseCount(7);
    // Puts c at the front of the recent list, which the saved text must show as RecentIndex=0.
    // UseCount=7 is expected beside it, so this call must not change the count set just before.
    c->TouchRecent(false);
    f.Bar(1)->SetDockControl(f.Dock);
    // The current dock control and the one remembered for docking are separate properties, and
    // both have to come back as the same Dock1 object of the new form.
    f.Bar(1)->SetDockedDockControl(f.Dock);
    f.Bar(1)->SetOneOnRow(true);
    TgxBar* tools = f.Bar(2);
    tools->SetVisible(false);
    tools->SetFloatLeft(300);
    tools->SetFloatTop(310);
    tools->SetFloatClientWidth(150);
    tools->SetFloatClientHeight(40);
    Pump();
    text = SavedText(m);
  }
  // What only a style with recent items stores.
  EXPECT_NE(text.find("MenusShowRecentItemsFirst=0"), String::npos);
  EXPECT_NE(text.find("RecentIndex=0"), String::npos);
  EXPECT_NE(text.find("UseCount=7"), String::npos);
  EXPECT_NE(text.find("DockControl=Dock1"), String::npos);

  TDesigned g;
  LoadText(g.Manager, text);
  Pump();
  TgxBarManager* m = g.Manager;
  EXPECT_FALSE(m->GetShowHint());
  EXPECT_TRUE(m->GetShowShortCutInHint());
  EXPECT_EQ(m->GetMenuAnimations(), maFade);
  EXPECT_TRUE(m->GetImageOptions()->GetLargeIcons());
  EXPECT_FALSE(m->GetMenusShowRecentItemsFirst());
  EXPECT_FALSE(m->GetShowFullMenusAfterDelay());
  TgxBar* standard = g.Bar(0);
  EXPECT_EQ(standard->GetCaption(), "Mine");
  EXPECT_EQ(standard->GetDockingStyle(), dsBottom);
  EXPECT_TRUE(standard->GetVisible());
  EXPECT_EQ(TLayoutForm::Names(standard->GetItemLinks()), "b,a,c");
  TgxBarItemLink* b = standard->GetItemLinks()->GetLink(0);
  EXPECT_TRUE(b->GetStoredBeginGroup());
  // Four user values were set on b, and each contributed its own member of the set. The set
  // decides which of the user values are in force.
  EXPECT_EQ(b->GetUserDefine(), (TgxBarUserDefines{udCaption, udGlyph, udPaintStyle, udWidth}));
  EXPECT_EQ(b->GetUserCaption(), "Bee");
  EXPECT_EQ(b->GetUserPaintStyle(), psCaptionGlyph);
  EXPECT_EQ(b->GetUserWidth(), 77);
  TgxBarItemLink* a = standard->GetItemLinks()->GetLink(1);
  EXPECT_EQ(a->GetButtonGroup(), bgpStart);
  EXPECT_EQ(a->GetPosition(), ipContinuesRow);
  EXPECT_EQ(a->GetViewLevels(), TgxBarItemViewLevels{ivlSmallIcon});
  EXPECT_FALSE(a->GetVisible());
  TgxBarItemLink* c = standard->GetItemLinks()->GetLink(2);
  EXPECT_EQ(c->GetUseCount(), 7u);
  // Index 0 is the most recent place; c was the one link touched before saving.
  EXPECT_EQ(c->RecentIndex(), 0);
  EXPECT_EQ(g.Bar(1)->GetDockControl(), g.Dock);
  EXPECT_EQ(g.Bar(1)->GetDockedDockControl(), g.Dock);
  EXPECT_TRUE(g.Bar(1)->GetOneOnRow());
  TgxBar* tools = g.Bar(2);
  EXPECT_FALSE(tools->GetVisible());
  EXPECT_EQ(tools->GetFloatLeft(), 300);
  EXPECT_EQ(tools->GetFloatTop(), 310);
  EXPECT_EQ(tools->GetFloatClientWidth(), 150);
  EXPECT_EQ(tools->GetFloatClientHeight(), 40);
  // Everything else stored comes back too: saving again gives the same text.
  EXPECT_EQ(SavedText(m), text);
}

// One toolbar "Standard" with the links of the given items.
struct TOneBar : TLayoutForm {
  // Items are created first and then linked by name, so each name in Linked has to occur in Items
  // as well. Items may hold more names than Linked, which lets a test load a link to an item that
  // exists but isn't on the bar.
  explicit TOneBar(std::initializer_list<const char*> Items, std::initializer_list<const char*> Linked)
      : TLayoutForm(false) {
    Manager->SetStyle(bmsStandard);
    for (const char* name : Items) AddItem(name);
    TgxBar* bar = AddBar("Standard", dsTop);
    for (const char* name : Linked) bar->GetItemLinks()->AddItem(Manager->GetItemByName(name));
  }
};

// The smallest head that makes the loader look at Bar0. It has no Version key, and the tests using
// it expect their sections to load all the same.
const char* const kMain = "[MainForm.gxBarManager1.Main]\r\nBarCount=1\r\n";

String Link(Integer I, const String& Keys) {
  return "[MainForm.gxBarManager1.Bar0.ItemLink" + IntToStr(I) + "]\r\n" + Keys;
}

// The items section records which items the program had when the layout was saved. A designed link
// whose item isn't listed there belongs to a newer program and survives loading, placed after the
// link that preceded it in the design. In the second case the design is a, n, b, c and the file
// has c, a, b: n follows a again, which gives c,a,n,b.
TEST(BarLayoutStorage, StoredLinksReplaceTheDesignedOnesAndLinksOfNewItemsStay) {
  // Leaves out n on purpose, which is what makes n count as new.
  const String itemsABC = "[MainForm.gxBarManager1.Items]\r\nItemCount=3\r\na=1\r\nb=1\r\nc=1\r\n";
  struct TCase {
    std::initializer_list<const char*> Linked;
    String Text;
    // The expected links as TLayoutForm::Names lists them, where a dash is a link without an item.
    const char* Expected;
  } cases[] = {
      // An older layout without the items section: all designed links go.
      {{"a", "n", "b"}, String(kMain) + "[MainForm.gxBarManager1.Bar0]\r\nItemLinkCount=1\r\n" + Link(0, "ItemName=c\r\n"),
       "c"},
      // n came after a and stays behind it.
      {{"a", "n", "b", "c"},
       String(kMain) + itemsABC + "[MainForm.gxBarManager1.Bar0]\r\nItemLinkCount=3\r\n" + Link(0, "ItemName=c\r\n") +
           Link(1, "ItemName=a\r\n") + Link(2, "ItemName=b\r\n"),
       "c,a,n,b"},
      // n was first and is first again.
      {{"n", "a", "b"},
       String(kMain) + itemsABC + "[MainForm.gxBarManager1.Bar0]\r\nItemLinkCount=2\r\n" + Link(0, "ItemName=b\r\n") +
           Link(1, "ItemName=a\r\n"),
       "n,b,a"},
      // Its predecessor is gone: it stays after the stored links.
      {{"c", "n"},
       String(kMain) + itemsABC + "[MainForm.gxBarManager1.Bar0]\r\nItemLinkCount=1\r\n" + Link(0, "ItemName=a\r\n"),
       "a,n"},
      // An unknown item drops its link; a section without a name leaves an
      // empty link.
      {{"a"},
       String(kMain) + "[MainForm.gxBarManager1.Bar0]\r\nItemLinkCount=3\r\n" + Link(0, "ItemName=zz\r\n") +
           Link(1, "BeginGroup=1\r\n") + Link(2, "ItemName=b\r\n"),
       "-,b"},
  };
  for (const TCase& c : cases) {
    // Every case starts from a fresh form, so links kept or dropped in one case can't affect the
    // next. All four items exist each time; just the designed links differ.
    TOneBar f({"a", "b", "c", "n"}, c.Linked);
    LoadText(f.Manager, c.Text);
    EXPECT_EQ(TLayoutForm::Names(f.Links(0)), c.Expected) << c.Text;
  }
}

// Sets are stored as bit masks. For user defines the bits are caption 1, glyph 2, paint style 4
// and width 8, so the old decimal 5 is 4 + 1, paint style and caption, and the hexadecimal 08 is
// the width alone. FF is cut to its low four bits, and ViewLevels=F1 likewise leaves 1, the first
// level. Enumerations aren't cut: a paint style of 9 or a position of 7 is ignored.
TEST(BarLayoutStorage, LinkValuesOfOlderAndHostileFiles) {
  struct TCase {
    // The keys that follow ItemName=a in the link's section; the members after this one are the
    // values expected once they are loaded. A key left out should leave the link's default, except
    // for the width as noted below.
    const char* Keys;
    TgxBarUserDefines Defines;
    TgxBarPaintStyle PaintStyle;
    Integer Width;
    TgxBarItemPosition Position;
    TgxBarButtonGroupPosition ButtonGroup;
    TgxBarItemViewLevels Levels;
  } cases[] = {
      // A one-character set is an older file's decimal number.
      {"UserDefine=5\r\nUserPaintStyle=2\r\n", {udCaption, udPaintStyle}, psCaptionInMenu, 0, ipBeginsNewRow, bgpNone,
       {ivlLargeIconWithText, ivlSmallIconWithText, ivlSmallIcon, ivlControlOnly}},
      // The width is 100 when missing.
      {"UserDefine=08\r\n", {udWidth}, psStandard, 100, ipBeginsNewRow, bgpNone,
       {ivlLargeIconWithText, ivlSmallIconWithText, ivlSmallIcon, ivlControlOnly}},
      // Out-of-range ordinals keep the value in force; sets keep their four bits.
      {"UserDefine=FF\r\nUserPaintStyle=9\r\nUserWidth=5\r\nPosition=7\r\nButtonGroup=-1\r\nViewLevels=F1\r\n",
       {udCaption, udGlyph, udPaintStyle, udWidth}, psStandard, 5, ipBeginsNewRow, bgpNone, {ivlLargeIconWithText}},
      {"Position=2\r\nButtonGroup=2\r\nViewLevels=04\r\n", {}, psStandard, 0, ipContinuesRow, bgpMember,
       {ivlSmallIcon}},
  };
  for (const TCase& c : cases) {
    TOneBar f({"a"}, {"a"});
    LoadText(f.Manager, String(kMain) + "[MainForm.gxBarManager1.Bar0]\r\nItemLinkCount=1\r\n" +
                            Link(0, String("ItemName=a\r\n") + c.Keys));
    // An assertion rather than an expectation, because the next line fetches link 0.
    ASSERT_EQ(f.Links(0)->GetCount(), 1) << c.Keys;
    TgxBarItemLink* link = f.Links(0)->GetLink(0);
    EXPECT_EQ(link->GetUserDefine(), c.Defines) << c.Keys;
    EXPECT_EQ(link->GetUserPaintStyle(), c.PaintStyle) << c.Keys;
    EXPECT_EQ(link->GetUserWidth(), c.Width) << c.Keys;
    EXPECT_EQ(link->GetPosition(), c.Position) << c.Keys;
    EXPECT_EQ(link->GetButtonGroup(), c.ButtonGroup) << c.Keys;
    EXPECT_EQ(link->GetViewLevels(), c.Levels) << c.Keys;
  }
}

// Counts taken from a file must not drive loops or allocations by themselves. BarCount and
// ItemLinkCount claim a million, yet the result is limited by the sections present. For Bar0 there
// are two link sections, so indexes 0 and 1 are read: 0 gives a, 1 has no section and becomes an
// empty link, and ItemLink5 is out of reach.
TEST(BarLayoutStorage, HostileCountsAndOrdinalsLoadOnlyWhatTheFileHolds) {
  TOneBar f({"a", "b"}, {"a"});
  f.Bar(0)->SetVisible(true);
  const String text = "[MainForm.gxBarManager1.Main]\r\nBarCount=1000000\r\nMenuAnimations=300\r\n"
                      "[MainForm.gxBarManager1.Bar0]\r\nRow=1000000000\r\nDockingStyle=9\r\nDockedDockingStyle=-3\r\n"
                      "Visible=1\r\nItemLinkCount=1000000\r\n" +
                      Link(0, "ItemName=a\r\n") + Link(5, "ItemName=b\r\n") +
                      "[MainForm.gxBarManager1.Bar3]\r\nCaption=Third\r\nRow=1000000000\r\nItemLinkCount=-5\r\n";
  // Sets a known value before loading, so that finding maSlide afterwards shows that the ordinal
  // 300 was ignored and not turned into some default.
  f.Manager->SetMenuAnimations(maSlide);
  LoadText(f.Manager, text);
  TgxBarManager* m = f.Manager;
  EXPECT_EQ(m->GetMenuAnimations(), maSlide);
  // Two bar sections: two toolbars; two link sections: two links (the one
  // numbered beyond the count of sections is never read).
  ASSERT_EQ(m->GetBars()->GetCount(), 2);
  EXPECT_EQ(TLayoutForm::Names(f.Links(0)), "a,-");
  // The stored 9 and -3 are outside the enumeration, so both properties keep the dsTop that the
  // fixture designed.
  EXPECT_EQ(f.Bar(0)->GetDockingStyle(), dsTop);
  EXPECT_EQ(f.Bar(0)->GetDockedDockingStyle(), dsTop);
  // The form was built with one bar, so the second was created by loading, and it takes its values
  // from the section numbered 3. Its negative link count is read as no links.
  EXPECT_EQ(f.Bar(1)->GetCaption(), "Third");
  EXPECT_EQ(f.Links(1)->GetCount(), 0);
  TgxDockControl* top = m->GetBars()->GetDockControl(dsTop);
  // Both bars ask for row 1000000000. Two bars can fill at most two rows, so the row numbers have
  // to be packed and no empty rows made up to the stored number.
  EXPECT_LE(top->RowCount(), 2);
  EXPECT_LE(f.Bar(0)->GetRow(), 2);
}

TEST(BarLayoutStorage, AUserGlyphThatIsNoBitmapLeavesTheLinkWithoutOne) {
  // Only the registry stores glyphs; the ini store's reading never looks.
  TOneBar f({"a"}, {"a"});
  // An ini file in memory with registry-style section names lets the test feed ToolbarLayoutRead
  // directly, without touching a real key.
  TMemIniFile ini("");
  ini.WriteString("\\Software\\T\\Bar0", "ItemLinkCount", "1");
  ini.WriteString("\\Software\\T\\Bar0\\ItemLink0", "ItemName", "a");
  ini.WriteString("\\Software\\T\\Bar0\\ItemLink0", "UserDefine", "03");
  ini.WriteString("\\Software\\T\\Bar0\\ItemLink0", "UserCaption", "x");
  ini.WriteString("\\Software\\T\\Bar0\\ItemLink0", "UserGlyph", "0102030405");
  f.Bar(0)->ToolbarLayoutRead(&ini, "\\Software\\T\\", false, true, 0);
  ASSERT_EQ(f.Links(0)->GetCount(), 1);
  // UserDefine=03 announces caption and glyph. The five glyph bytes can't be read as a bitmap, so
  // the glyph bit must go from the set while the caption, read from the same section, stays.
  EXPECT_EQ(f.Links(0)->GetLink(0)->GetUserDefine(), TgxBarUserDefines{udCaption});
  EXPECT_EQ(f.Links(0)->GetLink(0)->GetUserCaption(), "x");
}

TEST(BarLayoutStorage, AToolbarWhoseReadingRaisesStaysVisibleAndTheRestLoads) {
  TOneBar f({"a", "b"}, {"a"});
  f.AddBar("Second", dsTop)->GetItemLinks()->AddItem(f.Manager->GetItemByName("b"));
  f.Form->Show();
  f.Bar(0)->SetVisible(true);
  f.Bar(1)->SetVisible(true);
  // Raises just for the bar still called "Standard" at the moment it is hidden. The section also
  // renames that bar, so the handler can fire only if visibility is applied while the old caption
  // is in place; a reader that set the caption first would hide the bar without an exception.
  f.Manager->OnBarVisibleChange = [](TgxBarManager*, TgxBar* Bar) {
    if (Bar->GetCaption() == "Standard" && !Bar->GetVisible()) throw EgxException("refused");
  };
  LoadText(f.Manager, "[MainForm.gxBarManager1.Main]\r\nBarCount=2\r\n"
                      "[MainForm.gxBarManager1.Bar0]\r\nCaption=Renamed\r\nVisible=0\r\nItemLinkCount=0\r\n"
                      "[MainForm.gxBarManager1.Bar1]\r\nCaption=Other\r\nVisible=0\r\nItemLinkCount=0\r\n");
  // The first bar keeps both its visibility and its caption, so the exception ended the reading of
  // that bar before the rename. The second bar takes all its values, which shows that the
  // exception didn't leave the loop over the bars.
  EXPECT_TRUE(f.Bar(0)->GetVisible());
  EXPECT_EQ(f.Bar(0)->GetCaption(), "Standard");
  EXPECT_EQ(f.Bar(1)->GetCaption(), "Other");
  EXPECT_FALSE(f.Bar(1)->GetVisible());
}

TEST(BarLayoutStorage, MergedToolbarsAndLinksAndUnnamedItemsAreNotWritten) {
  TOneBar f({"a", "b"}, {"a"});
  // Without a name the item couldn't be found again on loading. In the lists below it appears as
  // an empty entry between commas.
  auto* unnamed = new TTestBarItem(f.Form);
  f.Links(0)->AddItem(unnamed);
  TgxBar* child = f.AddBar("Child", dsTop);
  child->GetItemLinks()->AddItem(f.Manager->GetItemByName("b"));
  child->SetVisible(true);
  TgxBar* made = f.AddBar("Made", dsTop);
  // Sets the mark by hand so that the bar counts as made by a merge, which excludes it from
  // saving.
  made->GetMergeData()->CreatedByMerge = true;
  // Merging appends the child's links to Standard and hides the child. Both effects are temporary
  // and must not reach the stored layout.
  f.Bar(0)->Merge(child);
  EXPECT_EQ(TLayoutForm::Names(f.Links(0)), "a,,b");
  EXPECT_FALSE(child->GetVisible());
  TMemIniFile ini("");
  f.Manager->BarLayoutSave(&ini, "X.", false);
  // Of the three bars, Standard and Child are counted and Made is not, so there is no Bar2
  // section. Of the three links on Standard, the unnamed one and the merged one are left out,
  // which leaves a count of 1.
  EXPECT_EQ(ini.ReadInteger("X.Main", "BarCount", 0), 2);
  EXPECT_FALSE(ini.SectionExists("X.Bar2"));
  EXPECT_EQ(ini.ReadInteger("X.Bar0", "ItemLinkCount", 0), 1);
  // Merged into Standard, Child stores its visibility from before.
  EXPECT_TRUE(ini.ReadBool("X.Bar1", "Visible", false));
  // Takes back just the merged link and the hiding; the unnamed link was Standard's own and
  // remains.
  f.Bar(0)->UnMerge(child);
  EXPECT_EQ(TLayoutForm::Names(f.Links(0)), "a,");
  EXPECT_TRUE(child->GetVisible());
}

// A dock control that belongs to the manager's form is stored by its bare name. One owned by a
// frame needs the path of form, frame and control, since its name is unique only within the frame.
TEST(BarLayoutStorage, ADockControlOnAFrameIsStoredByItsFormAndFrame) {
  TOneBar f({"a"}, {"a"});
  auto* frame = new TFrame(f.Form);
  frame->SetName("Frame1");
  frame->SetParent(f.Form);
  frame->SetBounds(0, 200, 300, 100);
  auto* dock = new TgxBarDockControl(frame);
  dock->SetName("Dock1");
  dock->SetBarManager(f.Manager);
  dock->SetParent(frame);
  auto* local = new TgxBarDockControl(f.Form);
  local->SetName("Dock2");
  local->SetBarManager(f.Manager);
  local->SetParent(f.Form);
  EXPECT_EQ(gxBarDockControlPath(f.Manager, dock), "MainForm.Frame1.Dock1");
  EXPECT_EQ(gxBarDockControlPath(f.Manager, local), "Dock2");
  EXPECT_EQ(gxBarFindDockControl(f.Manager, "MainForm.Frame1.Dock1"), dock);
  // The form's part of the path is matched without regard to case.
  EXPECT_EQ(gxBarFindDockControl(f.Manager, "mainform.Frame1.Dock1"), dock);
  EXPECT_EQ(gxBarFindDockControl(f.Manager, "Dock2"), local);
  // These fail for different reasons: an empty path, an unknown form, a path that ends at the
  // frame, an unknown control on a known frame, and the name of a component that isn't a dock
  // control.
  for (const char* bad : {"", "Nowhere.Dock1", "MainForm.Frame1", "MainForm.Frame1.Dock9", "Frame1"})
    EXPECT_EQ(gxBarFindDockControl(f.Manager, bad), nullptr) << bad;

  f.Bar(0)->SetDockControl(dock);
  const String text = SavedText(f.Manager);
  EXPECT_NE(text.find("DockControl=MainForm.Frame1.Dock1\r\n"), String::npos);
  // Moves the bar to the other dock control, so that loading has to move it back.
  f.Bar(0)->SetDockControl(local);
  LoadText(f.Manager, text);
  EXPECT_EQ(f.Bar(0)->GetDockControl(), dock);
}

TEST(BarLayoutStorage, HandlersGetTheStoreTheBaseTheFlagAndTheDelimiter) {
  TOneBar f({"a"}, {"a"});
  std::vector<std::string> calls;
  auto record = [&](const char* what) {
    // The handler runs after this lambda has returned, so it copies what, a parameter that is gone
    // by then, and refers to calls, which lives in the test body.
    return [&calls, what](TgxBarManager*, const TgxBarIniFileHandlerData& Data) {
      calls.push_back(std::string(what) + ":" + Data.BaseName + ":" + (Data.StoringToRegistry ? "reg" : "ini") + ":" +
                      Data.Delimiter + ":" + (Data.IniFile != nullptr ? "store" : "none"));
    };
  };
  f.Manager->IniFileWriteHandlers.push_back(record("write"));
  f.Manager->IniFileReadHandlers.push_back(record("read"));
  // The argument is evaluated first, so the save and its handler come before the load. That gives
  // one write entry followed by one read entry.
  LoadText(f.Manager, SavedText(f.Manager));
  EXPECT_EQ(calls, (std::vector<std::string>{"write:MainForm.gxBarManager1.:ini:.:store",
                                             "read:MainForm.gxBarManager1.:ini:.:store"}));
}

// The program: a toolbar "Standard" with links a, b and the sub-item s
// (links a, b), built inside the form's loading bracket like a form that
// reads its user's layout from an ini file.
struct TProgram : TLayoutForm {
  TTestSubItem* Sub;

  // The ini name and the switch have to be set before EndLoading, which does the reading. With an
  // empty name the switch stays off, and the fixture keeps its designed links a, b and s.
  explicit TProgram(const String& IniFile, bool Designing = false) : TLayoutForm(true) {
    if (Designing) Form->SetDesigning(true);
    TTestBarItem* a = AddItem("a");
    TTestBarItem* b = AddItem("b");
    Sub = AddSubItem("s");
    Sub->GetItemLinks()->AddItem(a);
    Sub->GetItemLinks()->AddItem(b);
    TgxBar* bar = AddBar("Standard", dsTop);
    bar->GetItemLinks()->AddItem(a);
    // Gives b a flag unlike that of a, so the tests can tell whether recent-use flags are restored
    // link by link or set to one common value.
    bar->GetItemLinks()->AddItem(b)->SetMostRecentlyUsed(false);
    bar->GetItemLinks()->AddItem(Sub);
    bar->SetVisible(true);
    Manager->IniFileName = IniFile;
    Manager->StoreInIniFile = !IniFile.empty();
    EndLoading();
  }
};

// A user's layout: Standard docked at the bottom with a only; s with b only.
String UserLayoutFile() {
  const String name = "bars-user-layout.ini";
  // Removes what an interrupted run may have left, so that the file holds this layout alone.
  // Deleting it after use is up to the caller.
  DeleteFileA(name.c_str());
  TProgram f("");
  // Clearing a link's item removes the link from its list, so the same index is used twice: a,b,s
  // becomes a,s and then a.
  f.Links(0)->GetLink(1)->SetItem(nullptr);
  f.Links(0)->GetLink(1)->SetItem(nullptr);
  f.Sub->GetItemLinks()->GetLink(0)->SetItem(nullptr);
  f.Bar(0)->SetDockingStyle(dsBottom);
  f.Manager->SaveToIniFile(name);
  return name;
}

TEST(BarLayoutStorage, LoadedKeepsTheDesignedLayoutAndReadsTheUsersFile) {
  const String name = UserLayoutFile();
  TScopeExit remove([&] { DeleteFileA(name.c_str()); });
  TProgram f(name);
  EXPECT_EQ(TLayoutForm::Names(f.Links(0)), "a");
  EXPECT_EQ(TLayoutForm::Names(f.Sub->GetItemLinks()), "b");
  EXPECT_EQ(f.Bar(0)->GetDockingStyle(), dsBottom);
  // The saved state is a copy of the layout taken before the user's file is applied. It therefore
  // counts three links on the bar although the file left one, and it is what the resets below
  // restore from.
  TMemIniFile* saved = f.Manager->GetSavedState();
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->ReadInteger("MainForm.gxBarManager1.Bar0", "ItemLinkCount", 0), 3);
  EXPECT_EQ(saved->ReadString("MainForm.gxBarManager1.Bar0.ItemLink0", "MostRecentlyUsed", ""), "1");
  EXPECT_EQ(saved->ReadString("MainForm.gxBarManager1.Bar0.ItemLink1", "MostRecentlyUsed", ""), "0");
  EXPECT_EQ(saved->ReadInteger("MainForm.gxBarManager1.SubItem_s", "ItemLinkCount", 0), 2);
  // A save outside the saved state writes no recent-use flags.
  EXPECT_EQ(SavedText(f.Manager).find("MostRecentlyUsed"), String::npos);

  // At design time the file must not be applied and no designed copy is kept, or the user's
  // changes would end up in the design. The check accepts a missing saved state as well as an
  // empty one.
  TProgram designing(name, true);
  TStringList sections;
  if (TMemIniFile* state = designing.Manager->GetSavedState()) state->ReadSections(&sections);
  EXPECT_EQ(sections.GetCount(), 0);
  EXPECT_EQ(TLayoutForm::Names(designing.Links(0)), "a,b,s");
}

TEST(BarLayoutStorage, ResetRestoresTheLinksAndWithFullResetThePlace) {
  const String name = UserLayoutFile();
  TScopeExit remove([&] { DeleteFileA(name.c_str()); });
  TProgram f(name);
  std::vector<std::string> events;
  f.Manager->OnBarBeforeReset = [&](TgxBarManager*, TgxBar* Bar) {
    events.push_back("before:" + TLayoutForm::Names(Bar->GetItemLinks()));
  };
  f.Manager->OnBarAfterReset = [&](TgxBarManager*, TgxBar* Bar) {
    events.push_back("after:" + TLayoutForm::Names(Bar->GetItemLinks()));
  };
  TgxBar* bar = f.Bar(0);
  // Reset refills the links from the saved state. The handler before it still sees the user's
  // single link a, the one after it sees the designed three.
  bar->Reset();
  EXPECT_EQ(events, (std::vector<std::string>{"before:a", "after:a,b,s"}));
  // Sub-menus reached from the bar's links get theirs back too.
  EXPECT_EQ(TLayoutForm::Names(f.Sub->GetItemLinks()), "a,b");
  EXPECT_FALSE(bar->GetItemLinks()->GetLink(1)->GetMostRecentlyUsed());
  // Without UseFullReset the bar stays at the bottom, where the user's file put it; with it, the
  // reset also restores the designed docking style.
  EXPECT_EQ(bar->GetDockingStyle(), dsBottom);
  f.Manager->UseFullReset = true;
  f.Manager->ResetToolBar(bar);
  EXPECT_EQ(bar->GetDockingStyle(), dsTop);
  EXPECT_TRUE(bar->GetVisible());

  // A bar whose caption has no saved section is left alone.
  events.clear();
  // The saved section is found by the bar's caption, so a renamed bar has none. Removing a first
  // makes a reset visible if one happened, and neither handler may be called.
  bar->SetCaption("Renamed");
  bar->GetItemLinks()->GetLink(0)->SetItem(nullptr);
  bar->Reset();
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(TLayoutForm::Names(bar->GetItemLinks()), "b,s");
}

TEST(BarLayoutStorage, ResetWithConfirmationAsksFirst) {
  TProgram f("");
  f.Links(0)->GetLink(0)->SetItem(nullptr);
  String text;
  UINT flags = 0;
  Integer answer = IDCANCEL;
  // The hook answers in place of a real message box. It captures by reference, so changing answer
  // later changes the reply of the hook already installed.
  SetMessageBoxHook([&](const String& T, const String&, UINT F) {
    text = T;
    flags = F;
    return answer;
  });
  // The hook refers to local variables, so it has to be taken out before they go. This object is
  // declared after them and is therefore destroyed first.
  TScopeExit unhook([] { SetMessageBoxHook(nullptr); });
  f.Bar(0)->ResetWithConfirmation();
  EXPECT_EQ(text, "Are you sure you want to reset the changes made to the 'Standard' toolbar?");
  EXPECT_EQ(flags, static_cast<UINT>(MB_OKCANCEL | MB_ICONEXCLAMATION));
  // The answer was Cancel, so the removed link a is still missing. After OK below it is back.
  EXPECT_EQ(TLayoutForm::Names(f.Links(0)), "b,s");
  answer = IDOK;
  f.Bar(0)->ResetWithConfirmation();
  EXPECT_EQ(TLayoutForm::Names(f.Links(0)), "a,b,s");
}

TEST(BarLayoutStorage, ResetUsageDataRestoresTheMostRecentlyUsedFlagsByCaption) {
  TProgram f("");
  TgxBarItemLinks* links = f.Links(0);
  links->GetLink(0)->SetMostRecentlyUsed(false);
  links->GetLink(1)->SetMostRecentlyUsed(true);
  f.Sub->GetItemLinks()->GetLink(1)->SetMostRecentlyUsed(false);
  // Each flag was set to the opposite of its designed value: a and the sub-item's b were designed
  // as recently used, the bar's own b was not. All three must be turned back, so the reset reaches
  // into sub-items too.
  f.Manager->ResetUsageData();
  EXPECT_TRUE(links->GetLink(0)->GetMostRecentlyUsed());
  EXPECT_FALSE(links->GetLink(1)->GetMostRecentlyUsed());
  EXPECT_TRUE(f.Sub->GetItemLinks()->GetLink(1)->GetMostRecentlyUsed());
  // The bar is found by its caption only.
  f.Bar(0)->SetCaption("Other");
  links->GetLink(0)->SetMostRecentlyUsed(false);
  f.Manager->ResetUsageData();
  EXPECT_FALSE(links->GetLink(0)->GetMostRecentlyUsed());
}

// RecentIndex gives the place in the recent list, and places are filled from 0 upwards, not in
// link order: b comes first with 0, then a with 1. With three links the last possible index is 2,
// so the 9 stored for c is not applied.
TEST(BarLayoutStorage, RecentUseIsAppliedInIndexOrderAndAnIndexBeyondTheLastIsNot) {
  TOneBar f({"a", "b", "c"}, {"a", "b", "c"});
  f.Manager->SetStyle(bmsEnhanced);
  LoadText(f.Manager, String(kMain) + "[MainForm.gxBarManager1.Bar0]\r\nItemLinkCount=3\r\n" +
                          Link(0, "ItemName=a\r\nUseCount=3\r\nRecentIndex=1\r\n") +
                          Link(1, "ItemName=b\r\nUseCount=9\r\nRecentIndex=0\r\n") +
                          Link(2, "ItemName=c\r\nUseCount=5\r\nRecentIndex=9\r\n"));
  TgxBarItemLinks* links = f.Links(0);
  EXPECT_EQ(links->GetLink(1)->RecentIndex(), 0);
  EXPECT_EQ(links->GetLink(1)->GetUseCount(), 9u);
  EXPECT_EQ(links->GetLink(0)->RecentIndex(), 1);
  EXPECT_EQ(links->GetLink(0)->GetUseCount(), 3u);
  // The stored count of 5 is dropped together with the bad index; c has the count that the manager
  // gives to recently used links.
  EXPECT_EQ(links->GetLink(2)->GetUseCount(), static_cast<Cardinal>(f.Manager->GetMostRecentlyUsedUseCount()));
}

// While the form loads, a link may name an item that can't be looked up yet, so the name is held
// and resolved at the end. The link says "A" and the item is "a", so the match ignores case.
TEST(BarLayoutStorage, LoadedResolvesStreamedItemNamesAndVisibility) {
  TLayoutForm f(true);
  TTestBarItem* a = f.AddItem("a");
  TgxBar* bar = f.AddBar("Standard", dsTop);
  auto* link = static_cast<TgxBarItemLink*>(bar->GetItemLinks()->Add());
  link->SetItemName("A");
  link->SetVisible(false);
  // The value set during loading is held back: the link still reports itself visible until
  // EndLoading applies it.
  EXPECT_TRUE(link->GetVisible());
  f.EndLoading();
  EXPECT_EQ(link->GetItem(), a);
  EXPECT_TRUE(link->GetItemName().empty());
  EXPECT_FALSE(link->GetVisible());
}

// A value of the test key below HKEY_CURRENT_USER: its type and bytes.
struct TRegValue {
  DWORD Type = REG_NONE;
  std::vector<Byte> Data;
  bool Found = false;
  // Drops the last byte, which is the terminating zero of a registry string. Empty data gives an
  // empty text and nothing is subtracted.
  String Text() const { return String(Data.begin(), Data.end() - (Data.empty() ? 0 : 1)); }
  // Puts the four bytes together with the lowest first, as REG_DWORD stores them. Data of another
  // length gives 0, so a value of the wrong kind fails a comparison with a nonzero number.
  DWORD Dword() const { return Data.size() == 4 ? Data[0] | Data[1] << 8 | Data[2] << 16 | Data[3] << 24 : 0; }
};

// Reads through the Windows API and not through TRegistryIniFile, so the tests see the stored type
// and bytes themselves. A missing key or value comes back with Found false and type REG_NONE.
TRegValue QueryValue(const String& Key, const String& Name) {
  TRegValue v;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, Key.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return v;
  DWORD size = 0;
  // The first query passes no buffer and yields the size; the second fills a buffer of that size.
  if (RegQueryValueExA(key, Name.c_str(), nullptr, &v.Type, nullptr, &size) == ERROR_SUCCESS) {
    v.Data.resize(size);
    v.Found = RegQueryValueExA(key, Name.c_str(), nullptr, &v.Type, v.Data.data(), &size) == ERROR_SUCCESS;
  }
  RegCloseKey(key);
  return v;
}

// The registry form keeps types apart: integers and counts are REG_DWORD, switches such as
// ShowHint are text, and sets and glyphs are REG_BINARY. Sub-sections become subkeys.
TEST(BarLayoutStorage, RegistryRoundTripWithItsValueKinds) {
  const String root = "Software\\ZdbBarsLayoutTest";
  const String path = root + "\\Layout";
  TRegistryIniFile cleanup("\\" + root);
  TScopeExit remove([&] { cleanup.EraseSection(String()); });
  // What lies below the path before a save is gone after it.
  TRegistryIniFile stray("\\" + path);
  // Puts one value directly under the layout key and one in a subkey, so the save has to clear
  // both levels.
  stray.WriteString(String(), "Stray", "x");
  stray.WriteString("Old", "Stray", "x");

  {
    TSmallLayout f;
    f.Manager->SetRegistryPath(path);
    TgxBarItemLink* open = f.Links(0)->GetLink(1);
    TBitmap glyph;
    glyph.SetSize(5, 3);
    open->SetUserGlyph(&glyph);
    f.Manager->SaveToRegistry(f.Manager->GetRegistryPath());
  }
  EXPECT_FALSE(QueryValue(path, "Stray").Found);
  EXPECT_FALSE(QueryValue(path + "\\Old", "Stray").Found);
  const TRegValue version = QueryValue(path, "Version");
  EXPECT_EQ(version.Type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(version.Dword(), 50u);
  const TRegValue hint = QueryValue(path, "ShowHint");
  EXPECT_EQ(hint.Type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(hint.Text(), "1");
  EXPECT_EQ(QueryValue(path + "\\Items", "ItemCount").Dword(), 4u);
  EXPECT_EQ(QueryValue(path + "\\Items", "btnSave").Text(), "1");
  EXPECT_EQ(QueryValue(path + "\\Bar0", "Caption").Text(), "Standard");
  EXPECT_EQ(QueryValue(path + "\\Bar0", "ItemLinkCount").Dword(), 2u);
  const TRegValue defines = QueryValue(path + "\\Bar0\\ItemLink1", "UserDefine");
  EXPECT_EQ(defines.Type, static_cast<DWORD>(REG_BINARY));
  // The caption contributes 1 and the glyph set above contributes 2, which makes the single byte
  // 03.
  EXPECT_EQ(defines.Data, (std::vector<Byte>{0x03}));
  const TRegValue userGlyph = QueryValue(path + "\\Bar0\\ItemLink1", "UserGlyph");
  EXPECT_EQ(userGlyph.Type, static_cast<DWORD>(REG_BINARY));
  ASSERT_GE(userGlyph.Data.size(), 2u);
  // A bitmap file starts with the letters BM, so the glyph is stored with its file header and not
  // as bare pixels.
  EXPECT_EQ(userGlyph.Data[0], 'B');
  EXPECT_EQ(userGlyph.Data[1], 'M');
  EXPECT_EQ(QueryValue(path + "\\SubItem_subFile\\ItemLink1", "ItemName").Text(), "btnSave");

  // A string value where an integer is expected is read as text; the
  // manager's path takes its backslashes.
  TRegistryIniFile edit("\\" + path);
  edit.WriteString("Bar0", "FloatLeft", "1");
  // The value exists as text from the line before, and writing an integer keeps that type. Loading
  // then has to take 77 from a string, where a freshly saved layout has a REG_DWORD.
  edit.WriteInteger("Bar0", "FloatLeft", 77);
  EXPECT_EQ(QueryValue(path + "\\Bar0", "FloatLeft").Type, static_cast<DWORD>(REG_SZ));
  TSmallLayout g;
  g.AddBar("Third", dsTop);
  g.Links(0)->Clear();
  // The path is given without surrounding backslashes here, while the save above used the
  // manager's own form of it, so both spellings have to lead to the same key.
  g.Manager->LoadFromRegistry(path);
  EXPECT_EQ(TLayoutForm::Names(g.Links(0)), "btnNew,btnOpen");
  TgxBarItemLink* open = g.Links(0)->GetLink(1);
  EXPECT_EQ(open->GetUserDefine(), (TgxBarUserDefines{udCaption, udGlyph}));
  // The width of the 5 by 3 bitmap shows that the glyph itself was read back and not merely its
  // bit in the set.
  EXPECT_EQ(open->GetUserGlyph()->GetWidth(), 5);
  EXPECT_EQ(g.Bar(0)->GetFloatLeft(), 77);
  g.Manager->SetRegistryPath("Software\\X");
  EXPECT_EQ(g.Manager->GetRegistryPath(), "\\Software\\X\\");
}

// The registry holds the designed links a, b and s and the ini file holds a alone. Both are read
// at EndLoading, and the later one wins, so the bar ends with a.
TEST(BarLayoutStorage, LoadedReadsTheRegistryFirstThenTheIniFile) {
  const String name = UserLayoutFile();
  TScopeExit remove([&] { DeleteFileA(name.c_str()); });
  TRegistryIniFile cleanup("\\Software\\ZdbBarsLoadedTest");
  TScopeExit removeKey([&] { cleanup.EraseSection(String()); });
  {
    TProgram f("");
    f.Manager->SaveToRegistry("Software\\ZdbBarsLoadedTest");
  }
  TLayoutForm f(true);
  f.AddItem("a");
  f.AddItem("b");
  f.AddSubItem("s");
  // The bar is created without links, so whatever it holds at the end was loaded.
  f.AddBar("Standard", dsTop);
  std::vector<std::string> order;
  f.Manager->IniFileReadHandlers.push_back([&](TgxBarManager*, const TgxBarIniFileHandlerData& Data) {
    order.push_back(Data.StoringToRegistry ? "registry" : "ini");
  });
  f.Manager->SetRegistryPath("Software\\ZdbBarsLoadedTest");
  f.Manager->StoreInRegistry = true;
  f.Manager->IniFileName = name;
  f.Manager->StoreInIniFile = true;
  f.EndLoading();
  EXPECT_EQ(order, (std::vector<std::string>{"registry", "ini"}));
  EXPECT_EQ(TLayoutForm::Names(f.Links(0)), "a");
}

TEST(BarLayoutStorage, AFormSavedWhenDestroyedIsRebuiltWithItsToolbarsWhereTheUserLeftThem) {
  const String name = "bars-destroyed-form.ini";
  DeleteFileA(name.c_str());
  TScopeExit remove([&] { DeleteFileA(name.c_str()); });
  // Builds both forms the same way, like two runs of one program. In the first run the file
  // doesn't exist yet, so the design stands; in the second, EndLoading finds what the first form
  // saved on its way out.
  auto build = [&](TLayoutForm& f) {
    for (const char* item : {"a", "b", "c"}) f.AddItem(item);
    TgxBar* one = f.AddBar("One", dsTop);
    one->GetItemLinks()->AddItem(f.Manager->GetItemByName("a"));
    one->GetItemLinks()->AddItem(f.Manager->GetItemByName("b"));
    TgxBar* two = f.AddBar("Two", dsTop);
    two->GetItemLinks()->AddItem(f.Manager->GetItemByName("c"));
    one->SetVisible(true);
    two->SetVisible(true);
    f.Manager->IniFileName = name;
    f.Manager->StoreInIniFile = true;
    f.EndLoading();
    f.Form->Show();
    Pump();
  };
  TRect floatBounds;
  {
    TLayoutForm f(true);
    build(f);
    TgxBar* one = f.Bar(0);
    one->SetDockingStyle(dsNone);
    one->SetFloatLeft(420);
    one->SetFloatTop(330);
    f.Bar(1)->SetDockingStyle(dsLeft);
    Pump();
    // Taken while the floating window still exists, for comparison with the window of the rebuilt
    // form.
    floatBounds = one->GetControl()->GetBoundsRect();
    // The manager goes with its form, which saves the layout.
    FreeObject(f.Form);
    // Both objects are gone after FreeObject, so the pointers are cleared before the fixture's
    // destructor runs.
    f.Form = nullptr;
    f.Manager = nullptr;
  }
  TLayoutForm g(true);
  build(g);
  TgxBar* one = g.Bar(0);
  ASSERT_NE(one->GetControl(), nullptr);
  EXPECT_EQ(one->GetDockingStyle(), dsNone);
  EXPECT_EQ(one->GetControl()->GetBoundsRect(), floatBounds);
  EXPECT_EQ(g.Bar(1)->GetDockingStyle(), dsLeft);
  ASSERT_NE(g.Bar(1)->GetControl(), nullptr);
  // The style alone could be right without the bar having moved, so this checks that its control
  // really sits in the manager's left dock.
  EXPECT_EQ(g.Bar(1)->GetControl()->GetDockControl(), g.Manager->GetBars()->GetDockControl(dsLeft));
}

}  // namespace
