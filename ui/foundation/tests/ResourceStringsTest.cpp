/*
 * Checks the repository of resource strings and a set of small core routines. Products are
 * registered with a callback that fills them, strings are identified by the address of their
 * record, and a replaced text is reported to the listeners. Most repository tests use a local
 * object; one works on the shared repository of the process and has to restore the text it
 * replaces. The remaining tests compare version flags, character sets and memory helpers with
 * fixed results.
 */
#include <gtest/gtest.h>

#include "gxCore.h"

namespace {

RESOURCESTRING(sTestOk, "OK");
RESOURCESTRING(sTestCancel, "Cancel");

// Adds the names out of alphabetical order on purpose of the test below, which expects them
// sorted.
void FillDialog(TgxProductResourceStrings* Product) {
  Product->AddString("sTestOk", &sTestOk);
  Product->AddString("sTestCancel", &sTestCancel);
}

TEST(ResourceRepository, ProductsFillThemselvesAndEqualNamesAreKept) {
  TgxResourceStringsRepository repository;
  // Equal names make separate entries, and a null callback is accepted and still registers the
  // product.
  repository.RegisterProduct("Dialog", FillDialog);
  repository.RegisterProduct("Dialog", [](TgxProductResourceStrings* p) { p->AddString("sTestOk", &sTestOk); });
  repository.RegisterProduct("dialog", nullptr);
  ASSERT_EQ(repository.GetProductCount(), 3);
  TgxProductResourceStrings* first = repository.GetProduct(0);
  // Filled before registration returned, in identifier order.
  ASSERT_EQ(first->GetResStringCount(), 2);
  EXPECT_EQ(first->GetResStringName(0), "sTestCancel");
  EXPECT_EQ(first->GetResString(0), &sTestCancel);
  EXPECT_EQ(first->FindResString("sTestOk"), &sTestOk);
  EXPECT_EQ(first->FindResString("sMissing"), nullptr);

  EXPECT_EQ(repository.IndexOfProduct("Dialog"), 0);
  // Index 0 now holds the second "Dialog", recognisable by its single string.
  repository.UnregisterProduct("Dialog");  // the earlier one goes
  ASSERT_EQ(repository.GetProductCount(), 2);
  EXPECT_EQ(repository.GetProduct(0)->GetResStringCount(), 1);
  repository.UnregisterProduct("Unknown");
  EXPECT_EQ(repository.GetProductCount(), 2);
  EXPECT_EQ(repository.IndexOfProduct("dialog"), 1);  // names are case-sensitive
}

struct TListener : IgxResourceStringsListener {
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    return InterfaceQuery<IgxResourceStringsListener>(this, IID, Obj);
  }
  // The constant -1 stands for no reference counting: the listener lives on the stack and must not
  // be freed through its interface.
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }
  void TranslationChanged() override { ++Calls; }
  int Calls = 0;
};

TEST(ResourceRepository, ListenersAreHeldOnceAndToldOfReplacements) {
  TgxResourceStringsRepository repository;
  TListener listener;
  repository.AddListener(&listener);
  repository.AddListener(&listener);
  EXPECT_EQ(repository.GetListenerCount(), 1);
  repository.SetStringValue(&sTestOk, "Aceptar");
  repository.SetStringValue(&sTestOk, "Aceptar");  // no change
  // One call proves two things: the double registration did not double the notice, and setting an
  // equal text sent none.
  EXPECT_EQ(listener.Calls, 1);
  repository.RemoveListener(&listener);
  EXPECT_EQ(repository.GetListenerCount(), 0);
  // The text does change back here, but the listener has been removed and its count stays at 1.
  repository.ResetStringValue(&sTestOk);
  EXPECT_EQ(listener.Calls, 1);
}

TEST(ResourceRepository, TextsComeFromTheProcessRepository) {
  TgxResourceStringsRepository* repository = GetResourceStringsRepository();
  EXPECT_EQ(repository, GetResourceStringsRepository());
  EXPECT_EQ(GetResourceStringText(&sTestCancel), "Cancel");
  repository->SetStringValue(&sTestCancel, "Cancelar");
  EXPECT_EQ(GetResourceStringText(&sTestCancel), "Cancelar");
  // Other code in the process reads the same repository, so the replacement is undone before the
  // test ends.
  repository->ResetStringValue(&sTestCancel);
  EXPECT_EQ(GetResourceStringText(&sTestCancel), "Cancel");
}

// Feeds version numbers in directly, so systems other than the running one are covered. The flags
// overlap: 5.0 is both 2K and 2K+, 6.1 sets Vista and 7 together, and 10.0 keeps just the "or
// later" flags.
TEST(OSFlags, ComputedFromPlatformAndVersion) {
  struct Case {
    Cardinal Platform, Major, Minor;
    const char* Expected;  // the flags that hold, in declaration order
  } cases[] = {
      {1, 4, 0, "9x 95"},
      {1, 4, 10, "9x 98"},
      {1, 4, 90, "9x ME"},
      {2, 4, 0, "NT"},
      {2, 5, 0, "NT 2K 2K+ 2KXP"},
      {2, 5, 1, "NT 2K+ XP XP+ 2KXP"},
      {2, 5, 2, "NT 2K+ XP XP+ 2KXP"},
      {2, 6, 0, "NT 2K+ XP+ Vista Vista+"},
      {2, 6, 1, "NT 2K+ XP+ Vista Vista+ 7"},
      {2, 10, 0, "NT 2K+ XP+ Vista+"},
  };
  for (const Case& c : cases) {
    TgxOSFlags f = CalculateOSFlags(c.Platform, c.Major, c.Minor);
    String got;
    // Joins the names of the set flags with spaces, so one comparison covers the flags that must
    // be off as well, and a failure shows them by name.
    auto add = [&](bool on, const char* name) {
      if (on) got += (got.empty() ? "" : " ") + String(name);
    };
    add(f.IsWin9x, "9x"), add(f.IsWin95, "95"), add(f.IsWin98, "98"), add(f.IsWinME, "ME");
    add(f.IsWinNT, "NT"), add(f.IsWin2K, "2K"), add(f.IsWin2KOrLater, "2K+"), add(f.IsWinXP, "XP");
    add(f.IsWinXPOrLater, "XP+"), add(f.IsWin2KOrXP, "2KXP"), add(f.IsWinVista, "Vista");
    add(f.IsWinVistaOrLater, "Vista+"), add(f.IsWin7, "7"), add(f.IsWow64, "Wow64");
    EXPECT_EQ(got, c.Expected) << c.Platform << " " << c.Major << "." << c.Minor;
  }
}

TEST(TextAndMemory, CharsetToCodePageTable) {
  const std::pair<Byte, Cardinal> table[] = {{0, 0},      {1, 0},      {128, 932},  {129, 949},  {130, 949},
                                             {134, 936},  {136, 950},  {161, 1253}, {162, 1254}, {177, 1255},
                                             {178, 1256}, {186, 1257}, {204, 1251}, {222, 874},  {238, 1250},
                                             {255, 0}};
  // Charsets 0, 1 and 255 give 0, that is, no particular code page. The cast prints the charset as
  // a number, since a Byte would appear as a character.
  for (auto [charset, codePage] : table) EXPECT_EQ(CharsetToCodePage(charset), codePage) << int(charset);
}

TEST(TextAndMemory, SmallRoutines) {
  // A short string keeps its length in one byte, so 300 characters are cut to 255.
  EXPECT_EQ(StringToShortString(String(300, 'x')).size(), 255u);
  EXPECT_EQ(StringToShortString("abc"), "abc");
  EXPECT_EQ(CopyAnsiString("\xE9t\xE9", 1251), "\xE9t\xE9");
  // The explicit length 3 is needed, as a plain literal would end at the zero byte that the
  // conversion has to keep.
  EXPECT_EQ(VariantToAnsiString(TVariant(std::vector<Byte>{'a', 0, 'b'})), String("a\0b", 3));
  EXPECT_EQ(VariantToAnsiString(TVariant("text")), "text");
  EXPECT_EQ(VariantToAnsiString(TVariant(int32_t{42})), "42");
  EXPECT_EQ(VariantToAnsiString(TVariant::Null()), "");

  Integer a = 1, b = 2;
  SwapIntegers(a, b);
  // Both values in one number: 2 * 10 + 1 = 21 only if they were exchanged.
  EXPECT_EQ(a * 10 + b, 21);

  Cardinal bits[8] = {};
  // Sets the bit for 'A', which is 65: word 65 >> 5 = 2, bit 65 & 31 = 1. 'B' is the next bit of
  // that word and stays clear, while 255 is the top bit of word 7.
  bits[65 >> 5] |= 1u << (65 & 31);
  bits[7] |= 0x80000000u;
  EXPECT_TRUE(TestSetBit('A', bits));
  EXPECT_FALSE(TestSetBit('B', bits));
  EXPECT_TRUE(TestSetBit(255, bits));

  char buffer[6] = "hello";
  // The source comes first, unlike in memmove. Copying "hel" one place up byte by byte from the
  // front would repeat the first letter and give "hhhho".
  MoveMemory(buffer, buffer + 1, 3);  // overlapping
  EXPECT_STREQ(buffer, "hhelo");
  ClearMemory(buffer, 2);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(buffer[2], 'e');
}

}  // namespace
