#pragma once
// Rich tooltip definitions: a repository holds screen tips, each with a
// header, a description and a footer band, and the band fonts; items refer
// to a tip. Tips are stored and copied, and shown as plain hints.
#include <memory>

#include "Bitmap.h"
#include "GraphicsObjects.h"
#include "platform/rtl/Set.h"
#include "uiClasses.h"

class TgxBarScreenTip;
class TgxBarScreenTipRepository;

enum TgxBarScreenTipBandType { stbHeader, stbDescription, stbFooter };
enum TgxBarScreenTipBandTextAlign { stbtaLeft, stbtaRight };
using TgxScreenTipRepositoryFonts = TSet<TgxBarScreenTipBandType>;

class TgxBarCustomScreenTipBand : public TPersistent {
  RTL_CLASS(TgxBarCustomScreenTipBand, TPersistent)

 public:
  explicit TgxBarCustomScreenTipBand(TgxBarScreenTipBandType ABandType);
  ~TgxBarCustomScreenTipBand() override;
  // From another band: text, alignment and glyph; anything else raises the
  // "cannot assign" error.
  void Assign(TPersistent* Source) override;

  TgxBarScreenTipBandType GetBandType() const { return FBandType; }
  TBitmap* GetGlyph() const { return FGlyph.get(); }
  // Copies the bitmap.
  void SetGlyph(TBitmap* Value);
  const String& GetText() const { return FText; }
  void SetText(const String& Value);
  TgxBarScreenTipBandTextAlign GetTextAlign() const { return FTextAlign; }
  void SetTextAlign(TgxBarScreenTipBandTextAlign Value);

  virtual void Changed();
  virtual TFont* GetFont() { return nullptr; }

  TNotifyEvent OnChange;

 private:
  TgxBarScreenTipBandType FBandType;
  std::unique_ptr<TBitmap> FGlyph;
  String FText;
  TgxBarScreenTipBandTextAlign FTextAlign = stbtaRight;
};

class TgxBarScreenTipBand : public TgxBarCustomScreenTipBand {
  RTL_CLASS(TgxBarScreenTipBand, TgxBarCustomScreenTipBand)

 public:
  TgxBarScreenTipBand(TgxBarScreenTip* AScreenTip, TgxBarScreenTipBandType ABandType)
      : TgxBarCustomScreenTipBand(ABandType), FScreenTip(AScreenTip) {}
  TFont* GetFont() override;
  TgxBarScreenTip* GetScreenTip() const { return FScreenTip; }

 private:
  TgxBarScreenTip* FScreenTip;
};

class TgxBarScreenTipFooterBand : public TgxBarCustomScreenTipBand {
  RTL_CLASS(TgxBarScreenTipFooterBand, TgxBarCustomScreenTipBand)

 public:
  explicit TgxBarScreenTipFooterBand(TgxBarScreenTipRepository* ARepository)
      : TgxBarCustomScreenTipBand(stbFooter), FRepository(ARepository) {}
  TFont* GetFont() override;

 private:
  TgxBarScreenTipRepository* FRepository;
};

class TgxBarScreenTip : public TuiComponentCollectionItem {
  RTL_CLASS(TgxBarScreenTip, TuiComponentCollectionItem)

 public:
  explicit TgxBarScreenTip(TComponent* AOwner);
  ~TgxBarScreenTip() override;

  void Assign(TPersistent* Source) override;
  // "name - 'header'".
  String GetDisplayName() const override;
  // A header that read the old name follows the new one.
  void SetName(const String& NewName) override;
  TuiComponentCollection* GetParentCollection(TComponent* ParentComponent) override;
  // Width, or 318 with a description glyph and 210 without, at the
  // screen's resolution.
  virtual Integer GetTipWidth();
  TgxBarScreenTipRepository* GetRepository() const;

  TgxBarScreenTipBand* GetHeader() const { return FBands[0].get(); }
  TgxBarScreenTipBand* GetDescription() const { return FBands[1].get(); }
  TgxBarScreenTipBand* GetFooter() const { return FBands[2].get(); }
  void SetHeader(TgxBarScreenTipBand* Value) { FBands[0]->Assign(Value); }
  void SetDescription(TgxBarScreenTipBand* Value) { FBands[1]->Assign(Value); }
  void SetFooter(TgxBarScreenTipBand* Value) { FBands[2]->Assign(Value); }

  bool UseHintAsHeader = false;
  bool UseStandardFooter = false;
  Integer Width = 0;

 private:
  std::unique_ptr<TgxBarScreenTipBand> FBands[3];
};

class TgxBarScreenTipCollection : public TuiComponentCollection {
  RTL_CLASS(TgxBarScreenTipCollection, TuiComponentCollection)

 public:
  explicit TgxBarScreenTipCollection(TgxBarScreenTipRepository* ARepository);
  TgxBarScreenTipRepository* GetRepository() const;
  TgxBarScreenTip* GetItem(Integer Index) const { return static_cast<TgxBarScreenTip*>(TuiComponentCollection::GetItem(Index)); }
  TgxBarScreenTip* Add() { return static_cast<TgxBarScreenTip*>(AppendItem()); }

 protected:
  // The repository's name, "ScreenTip" and the first free number from 1.
  void AssignItemName(TuiComponentCollectionItem* Item) override;
};

class TgxBarScreenTipRepository : public TComponent {
  RTL_CLASS(TgxBarScreenTipRepository, TComponent)

 public:
  explicit TgxBarScreenTipRepository(TComponent* AOwner);
  ~TgxBarScreenTipRepository() override;
  void Assign(TPersistent* Source) override;

  // The band's font when its type is assigned, else the system font.
  virtual TFont* GetBandFont(TgxBarScreenTipBandType BandType);

  TgxScreenTipRepositoryFonts GetAssignedFonts() const { return FAssignedFonts; }
  void SetAssignedFonts(TgxScreenTipRepositoryFonts Value) { FAssignedFonts = Value; }
  TFont* GetHeaderFont() const { return FFonts[stbHeader].get(); }
  TFont* GetDescriptionFont() const { return FFonts[stbDescription].get(); }
  TFont* GetFooterFont() const { return FFonts[stbFooter].get(); }
  void SetHeaderFont(TFont* Value) { FFonts[stbHeader]->Assign(Value); }
  void SetDescriptionFont(TFont* Value) { FFonts[stbDescription]->Assign(Value); }
  void SetFooterFont(TFont* Value) { FFonts[stbFooter]->Assign(Value); }
  TgxBarScreenTipCollection* GetItems() const { return FItems.get(); }
  TgxBarScreenTipFooterBand* GetStandardFooter() const { return FStandardFooter.get(); }
  bool ShowDescription = true;

  // The screen's hint font in $004C4C4C, bold for header and footer.
  static void SetupSystemFont(TFont* Font, TgxBarScreenTipBandType BandType);

 protected:
  virtual std::unique_ptr<TgxBarScreenTipCollection> CreateItems();

 private:
  TgxScreenTipRepositoryFonts FAssignedFonts;
  std::unique_ptr<TFont> FFonts[3];
  std::unique_ptr<TFont> FSystemFont;
  std::unique_ptr<TgxBarScreenTipCollection> FItems;
  std::unique_ptr<TgxBarScreenTipFooterBand> FStandardFooter;
};
