/*
 * Checks how a column set is built for a shell folder and how those columns become texts for one
 * item. A real temp folder is wrapped in a forwarding folder with HideDetails set, so it offers no
 * columns of its own and the fixed set applies; the real folder then serves as the contrast. A
 * column set has to be prepared first, because an item's values are fetched against it. The column
 * with ID 0 is the name, and it gets no entry in an item's Details.
 */
#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "uiShellDetails.h"

namespace {

// Keeps the decimal digits and skips everything else, so separators that vary by locale do not
// matter: both "5,242,880 KB" and "5242880 KB" give 5242880. A text without digits gives 0.
uint64_t DigitsOf(const WideString& Text) {
  uint64_t value = 0;
  for (char16_t c : Text)
    if (c >= u'0' && c <= u'9') value = value * 10 + static_cast<uint64_t>(c - u'0');
  return value;
}

}  // namespace

TEST(ShellDetails, FixedColumnsWhenTheFolderNamesNone) {
  TTempFolder temp;
  TuiComPtr<IShellFolder> folder;
  TItemIdListHolder list;
  BindPath(temp.Path(), folder, list);
  // The raw pointer stays around to flip the fake's switches; it is usable while plain holds the
  // object.
  auto* fake = new TForwardingShellFolder(folder.Get());
  TuiComPtr<IShellFolder> plain(fake);
  fake->HideDetails = true;

  TuiShellDetails details;
  details.Prepare(7, plain.Get(), false);
  ASSERT_EQ(details.Count(), 1);
  EXPECT_EQ(details.Items(0).Text, u"Name");
  EXPECT_EQ(details.Items(0).Width, 25 * 7);
  EXPECT_EQ(details.Items(0).ID, 0);
  EXPECT_EQ(details.Items(0).Alignment, taLeftJustify);

  // Preparing again replaces the earlier columns: the count becomes 4, not 5.
  details.Prepare(7, plain.Get(), true);
  struct Column {
    const char16_t* Text;
    Integer Chars;
    TAlignment Alignment;
  };
  const Column expected[] = {{u"Name", 25, taLeftJustify},
                             {u"Size", 10, taRightJustify},
                             {u"Type", 10, taLeftJustify},
                             {u"Modified", 14, taLeftJustify}};
  ASSERT_EQ(details.Count(), 4);
  for (Integer i = 0; i < 4; ++i) {
    EXPECT_EQ(details.Items(i).Text, expected[i].Text);
    EXPECT_EQ(details.Items(i).Width, expected[i].Chars * 7);
    EXPECT_EQ(details.Items(i).Alignment, expected[i].Alignment);
    EXPECT_EQ(details.Items(i).ID, i);
  }

  // The real folder names its own columns, the name first.
  details.Prepare(7, folder.Get(), true);
  ASSERT_GT(details.Count(), 0);
  EXPECT_EQ(details.Items(0).ID, 0);
  TuiComPtr<IShellDetails> none;
  EXPECT_EQ(QueryShellDetailsInterface(plain.Get(), nullptr, none), E_NOINTERFACE);
  EXPECT_FALSE(none);
}

TEST(ShellDetails, FileValuesUseTheFullSize) {
  TTempFolder temp;
  temp.MakeFile(L"one.txt", 1);
  temp.MakeFile(L"kilo.txt", 1025);
  {
    HANDLE big = CreateFileW(temp.Sub(L"big.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(big, INVALID_HANDLE_VALUE);
    LARGE_INTEGER at;
    at.QuadPart = 5LL * 1024 * 1024 * 1024;
    // The end is moved without writing any data. 5 GiB does not fit in 32 bits: if the high half
    // of the size were lost, 1 GiB or 1048576 KB would be left instead of 5242880 KB.
    ASSERT_TRUE(SetFilePointerEx(big, at, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(big));
    CloseHandle(big);
  }
  TuiComPtr<IShellFolder> folder;
  TItemIdListHolder list;
  BindPath(temp.Path(), folder, list);
  auto* fake = new TForwardingShellFolder(folder.Get());
  TuiComPtr<IShellFolder> plain(fake);
  fake->HideDetails = true;
  TuiShellDetails details;
  details.Prepare(8, plain.Get(), true);

  struct Case {
    const wchar_t* Name;
    uint64_t Kilobytes;
  };
  // Sizes round up to whole kilobytes: 1 byte shows as 1 KB and 1025 bytes as 2 KB.
  for (const Case& c : {Case{L"one.txt", 1}, Case{L"kilo.txt", 2}, Case{L"big.bin", 5242880}}) {
    TItemIdListHolder absolute(ParsePath(temp.Sub(c.Name)));
    TuiShellItemInfo item(nullptr, GetLastItemId(absolute.Get()), list.Get(), plain.Get());
    item.IsFileSystem = true;
    FetchItemDetailValues(&item, nullptr, plain.Get(), &details);
    // Four columns give three texts because the name is left out, so Details[0] is the size and
    // Details[2] the modified time.
    ASSERT_EQ(item.Details.size(), 3u);
    EXPECT_EQ(DigitsOf(item.Details[0]), c.Kilobytes);
    EXPECT_EQ(item.Details[0].substr(item.Details[0].size() - 3), u" KB");
    EXPECT_FALSE(item.Details[2].empty());
  }
  EXPECT_EQ(FormatShellFileSize(0), u"*** *** **0 KB");

  // Not a file-system item: nothing to add.
  TItemIdListHolder absolute(ParsePath(temp.Sub(L"one.txt")));
  TuiShellItemInfo item(nullptr, GetLastItemId(absolute.Get()), list.Get(), plain.Get());
  item.IsFileSystem = false;
  FetchItemDetailValues(&item, nullptr, plain.Get(), &details);
  EXPECT_TRUE(item.Details.empty());

  // Through the real folder every column but the name gets a text.
  TuiShellDetails real;
  real.Prepare(8, folder.Get(), true);
  TuiShellItemInfo viaShell(nullptr, GetLastItemId(absolute.Get()), list.Get(), folder.Get());
  FetchItemDetailValues(&viaShell, nullptr, folder.Get(), &real);
  Integer named = 0;
  // The real folder decides how many columns there are, so the expected number is counted: each
  // nonzero ID adds 1.
  for (Integer i = 0; i < real.Count(); ++i) named += real.Items(i).ID != 0;
  EXPECT_EQ(static_cast<Integer>(viaShell.Details.size()), named);
}
