#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Forms.h"
#include "platform/gui/SystemSeams.h"
#include "platform/rtl/IniFile.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Streams.h"
#include "ui/bars/gxBarDockSites.h"
#include "ui/bars/gxBarItemLinks.h"
#include "ui/bars/gxBarLayoutStorage.h"
#include "ui/bars/gxBarManager.h"
#include "ui/bars/gxBarToolbars.h"
#include "ui/bars/tests/BarLayoutTestSupport.h"
#include "ui/bars/tests/BarsTestSupport.h"

using namespace bars_test;

namespace {

// The text of the manager's layout as the ini store holds it.
String SavedText(TgxBarManager* Manager) {
  TStringStream stream;
  Manager->SaveToStream(&stream);
  return stream.DataString();
}

void LoadText(TgxBarManager* Manager, const String& Text) {
  TStringStream stream(Text);
  Manager->LoadFromStream(&stream);
}

// Two toolbars, a sub-item with two links and one user-defined link.
struct TSmallLayout : TLayoutForm {
  TSmallLayout() : TLayoutForm(false) {
    Manager->SetStyle(bmsStandard);
    TTestBarItem* newItem = AddItem("btnNew");
    TTestBarItem* open = AddItem("btnOpen");
    TTestBarItem* save = AddItem("btnSave");
    TTestSubItem* sub = AddSubItem("subFile");
    sub->GetItemLinks()->AddItem(open);
    sub->GetItemLinks()->AddItem(save);
    TgxBar* standard = AddBar("Standard", dsNone);
    standard->SetFloatLeft(100);
    standard->SetFloatTop(120);
    standard->SetFloatClientWidth(200);
    standard->SetFloatClientHeight(30);
    standard->GetItemLinks()->AddItem(newItem);
    TgxBarItemLink* link = standard->GetItemLinks()->AddItem(open);
    link->SetBeginGroup(true);
    link->SetUserCaption("Open...");
    AddBar("File", dsTop)->GetItemLinks()->AddItem(sub);
  }
};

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
  EXPECT_EQ(f.Manager->GetIniBaseName(), "MainForm.gxBarManager1.");
  EXPECT_EQ(SavedText(f.Manager), kSmallLayoutText);
}

TEST(BarLayoutStorage, FileAndStreamHoldTheSameTextAndSavingTwiceKeepsOneCopy) {
  TSmallLayout f;
  const String name = "bars-layout-test.ini";
  TScopeExit remove([&] { DeleteFileA(name.c_str()); });
  // Sections of another base stay; those of this base go, also of a toolbar
  // that no longer exists.
  {
    TMemIniFile other(name);
    other.WriteString("OtherForm.gxBarManager1.Main", "Version", "50");
    other.WriteString("MainForm.gxBarManager1.Bar7", "Caption", "Gone");
    other.UpdateFile();
  }
  f.Manager->SaveToIniFile(name);
  f.Manager->SaveToIniFile(name);
  TStringList lines;
  lines.LoadFromFile(name);
  EXPECT_EQ(lines.GetText(), String("[OtherForm.gxBarManager1.Main]\r\nVersion=50\r\n\r\n") + kSmallLayoutText);

  // A file and a stream read alike.
  TSmallLayout g;
  g.Manager->GetBars()->GetBar(0)->GetItemLinks()->Clear();
  g.Manager->LoadFromIniFile(name);
  EXPECT_EQ(SavedText(g.Manager), kSmallLayoutText);
  f.Manager->SaveToIniFile(String());  // nothing without a name
}

}  // namespace
