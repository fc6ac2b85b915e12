#pragma once
// Named visual styles (colour, text colour, font, background bitmap) kept in
// a style repository, style sheets that bundle styles under a caption, and
// the styles container through which a control refers to styles by index
// and follows a style sheet. A style tells every container that uses it of
// its changes; a sheet passes them on to every container that follows it.
#include <functional>
#include <memory>
#include <vector>

#include "Bitmap.h"
#include "GraphicsObjects.h"
#include "platform/rtl/ClassRef.h"
#include "platform/rtl/Streams.h"
#include "uiClasses.h"

class TuiCustomStyle;
class TuiCustomStyles;
class TuiCustomStyleSheet;
class TuiStyleRepository;

enum TuiStyleValue { svBitmap, svColor, svFont, svTextColor };
using TuiStyleValues = TSet<TuiStyleValue>;

// What a styles container hears from the styles it uses.
struct IuiStyleNotification : public virtual IInterface {
  static constexpr TGUID IID = {0x2B2E7C1D, 0x5F4A, 0x4C39, {0x9A, 0x61, 0x0E, 0x3D, 0x72, 0xB8, 0x44, 0x15}};
  virtual void StyleModified(TuiCustomStyle* Style) = 0;
  // The style is going away: the listener must unsubscribe here.
  virtual void StyleFreed(TuiCustomStyle* Style) = 0;

 protected:
  ~IuiStyleNotification() = default;
};

using TGetChildProc = std::function<void(TComponent* Child)>;

// ---------------------------------------------------------------- styles

class TuiCustomStyle : public TComponent {
  RTL_CLASS(TuiCustomStyle, TComponent)

 public:
  explicit TuiCustomStyle(TComponent* AOwner) : TComponent(AOwner) {}
  ~TuiCustomStyle() override;
  void BeforeDestruction() override;

  // Tells each listener, last first, that the style changed.
  virtual void NotifySubscribers();
  // A listener is kept once.
  virtual void Subscribe(IuiStyleNotification* Listener);
  virtual void Unsubscribe(IuiStyleNotification* Listener);
  virtual void ResetValues() {}

  TuiStyleRepository* GetStyleRepository() const { return FStyleRepository; }
  void SetStyleRepository(TuiStyleRepository* Value);
  Integer GetListenerCount() const { return static_cast<Integer>(FListeners.size()); }

  TComponent* GetParentComponent() const override;
  bool HasParent() const override { return FStyleRepository != nullptr; }
  // Ignored while loading; the parent must be a style repository
  // (EConvertError otherwise).
  void SetParentComponent(TComponent* Value) override;
  // The end of reading the style from a stored form whose parent is
  // ReaderParent.
  virtual void ReadState(TComponent* ReaderParent);

 private:
  void tellListenersFreed();
  std::vector<IuiStyleNotification*> FListeners;
  TuiStyleRepository* FStyleRepository = nullptr;
};

class TuiStyle : public TuiCustomStyle {
  RTL_CLASS(TuiStyle, TuiCustomStyle)

 public:
  explicit TuiStyle(TComponent* AOwner);
  ~TuiStyle() override;

  // From another TuiStyle: its values, then its assigned set.
  void Assign(TPersistent* Source) override;
  // Everything unassigned and back to clDefault; the font stays as it is.
  void ResetValues() override;
  void ReadState(TComponent* ReaderParent) override;

  TuiStyleValues GetAssignedValues() const { return FAssignedValues; }
  void SetAssignedValues(TuiStyleValues Value);
  TBitmap* GetBitmap() const { return FBitmap.get(); }
  void SetBitmap(TBitmap* Value);
  TColor GetColor() const { return FColor; }
  void SetColor(TColor Value);
  TFont* GetFont() const { return FFont.get(); }
  void SetFont(TFont* Value);
  TColor GetTextColor() const { return FTextColor; }
  void SetTextColor(TColor Value);

  // Which values the stored form holds.
  bool IsBitmapStored() const { return FAssignedValues.Contains(svBitmap); }
  bool IsColorStored() const { return FAssignedValues.Contains(svColor); }
  bool IsFontStored() const { return FAssignedValues.Contains(svFont); }
  bool IsTextColorStored() const { return FAssignedValues.Contains(svTextColor); }

 private:
  void bitmapChanged();
  void fontChanged();

  TuiStyleValues FAssignedValues;
  std::unique_ptr<TBitmap> FBitmap;
  TColor FColor = clDefault;
  std::unique_ptr<TFont> FFont;
  TColor FTextColor = clDefault;
  bool FResetting = false;
};

// ---------------------------------------------------------------- styles container

// The styles a control uses, by index; descendants define the indexes.
class TuiCustomStyles : public TuiInterfacedPersistent, public IuiStyleNotification {
  RTL_CLASS(TuiCustomStyles, TuiInterfacedPersistent)

 public:
  explicit TuiCustomStyles(TPersistent* AOwner) : TuiInterfacedPersistent(AOwner) {}
  ~TuiCustomStyles() override;

  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
  Integer _AddRef() override { return TuiInterfacedPersistent::_AddRef(); }
  Integer _Release() override { return TuiInterfacedPersistent::_Release(); }

  // From another styles container: the sheet it follows.
  void Assign(TPersistent* Source) override;

  void StyleModified(TuiCustomStyle* Style) override;
  void StyleFreed(TuiCustomStyle* Style) override;

  // The style of an index: this container's own, else the one of the sheet
  // it follows (and so on); nullptr when none.
  TuiCustomStyle* GetValue(Integer Index) const;
  Integer GetCount() const { return static_cast<Integer>(FItems.size()); }
  Integer GetItemIndex(Integer I) const { return FItems[static_cast<size_t>(I)].Index; }
  TuiCustomStyle* GetItemStyle(Integer I) const { return FItems[static_cast<size_t>(I)].Style; }

  TuiCustomStyleSheet* GetFollowedSheet() const { return FFollowedSheet; }
  // Refused (left unchanged) unless nil or a sheet of exactly this class's
  // styles that is not the owner sheet and does not lead back to it.
  void SetFollowedSheet(TuiCustomStyleSheet* Value);
  TuiCustomStyleSheet* GetOwnerStyleSheet() const { return FOwnerStyleSheet; }
  bool IsDestroying() const { return FDestroying; }

  virtual void ProcessItemChange(Integer Index);

 protected:
  virtual void EntryChanged(Integer Index) {}
  // Sets the style of an index (nil removes it), subscribing to it, and
  // reports the change.
  void SetValue(Integer Index, TuiCustomStyle* Style);
  void RemoveEntry(Integer I);
  void RemoveAllEntries();

 private:
  friend class TuiCustomStyleSheet;
  struct TItem {
    Integer Index;
    TuiCustomStyle* Style;
  };
  bool canFollow(TuiCustomStyleSheet* Sheet) const;
  std::vector<TItem> FItems;
  bool FDestroying = false;
  TuiCustomStyleSheet* FOwnerStyleSheet = nullptr;
  TuiCustomStyleSheet* FFollowedSheet = nullptr;
};

// ---------------------------------------------------------------- style sheets

class TuiCustomStyleSheet : public TuiComponent {
  RTL_CLASS(TuiCustomStyleSheet, TuiComponent)

 public:
  explicit TuiCustomStyleSheet(TComponent* AOwner);
  ~TuiCustomStyleSheet() override;

  // The class of the sheet's styles; a descendant answers its own.
  virtual const TMetaClass* StylesClass() const { return TuiCustomStyles::StaticClass(); }

  // From another sheet: caption, then styles.
  void Assign(TPersistent* Source) override;
  // Every follower's ProcessItemChange (Index), in order, then the designer links.
  void PropagateStyleChange(Integer Index);

  // Name while empty.
  String GetCaption() const;
  // A value equal to Name (any case) clears it.
  void SetCaption(const String& Value);
  bool IsCaptionStored() const { return !FCaption.empty(); }
  bool GetBuiltIn() const { return FBuiltIn; }
  // "BuiltIn": always stored, one byte.
  void WriteBuiltIn(TStream* Stream) const;
  void ReadBuiltIn(TStream* Stream);

  // Made from StylesClass on first use, with this sheet as owner sheet.
  TuiCustomStyles* GetStyles();
  Integer GetFollowerCount() const { return static_cast<Integer>(FFollowers.size()); }
  TuiCustomStyles* GetFollower(Integer I) const { return FFollowers[static_cast<size_t>(I)]; }

  TuiStyleRepository* GetStyleRepository() const { return FStyleRepository; }
  void SetStyleRepository(TuiStyleRepository* Value);
  TComponent* GetParentComponent() const override;
  bool HasParent() const override { return FStyleRepository != nullptr; }
  void SetParentComponent(TComponent* Value) override;
  virtual void ReadState(TComponent* ReaderParent);

 protected:
  void CollectHiddenLinks(TList* List) override;

 private:
  friend class TuiCustomStyles;
  bool FBuiltIn;
  String FCaption;
  TuiStyleRepository* FStyleRepository = nullptr;
  std::unique_ptr<TuiCustomStyles> FStyles;
  std::vector<TuiCustomStyles*> FFollowers;
};

// ---------------------------------------------------------------- repository

class TuiStyleRepository : public TComponent {
  RTL_CLASS(TuiStyleRepository, TComponent)

 public:
  explicit TuiStyleRepository(TComponent* AOwner) : TComponent(AOwner) {}
  // Frees every style, then every sheet, last first.
  ~TuiStyleRepository() override;

  // A new style (sheet) of the class, owned by the repository or by AOwner,
  // and linked to the repository.
  virtual TuiCustomStyle* NewItem(const TMetaClass* StyleClass);
  virtual TuiCustomStyle* NewItemEx(const TMetaClass* StyleClass, TComponent* AOwner);
  virtual TuiCustomStyleSheet* NewStyleSheet(const TMetaClass* SheetClass);
  virtual TuiCustomStyleSheet* NewStyleSheetEx(const TMetaClass* SheetClass, TComponent* AOwner);

  // Every style, then every sheet, owned by Root.
  void GetChildren(const TGetChildProc& Proc, TComponent* Root) const;

  Integer GetCount() const { return static_cast<Integer>(FItems.size()); }
  TuiCustomStyle* GetItem(Integer I) const { return FItems[static_cast<size_t>(I)]; }
  Integer GetStyleSheetCount() const { return static_cast<Integer>(FStyleSheets.size()); }
  TuiCustomStyleSheet* GetStyleSheet(Integer I) const { return FStyleSheets[static_cast<size_t>(I)]; }

  bool GetScalable() const { return FScalable; }
  void SetScalable(bool Value) { FScalable = Value; }
  // The screen resolution the stored form was written at (0: unknown).
  Integer GetPixelsPerInch() const { return FPixelsPerInch; }
  // "PixelsPerInch" is stored only when the form has no ancestor; it holds
  // the screen's vertical resolution, 32 bits.
  static bool IsPixelsPerInchStored(bool HasAncestor) { return !HasAncestor; }
  void WritePixelsPerInch(TStream* Stream) const;
  void ReadPixelsPerInch(TStream* Stream);
  // Height scaled from the stored resolution to the screen's when Scalable.
  Integer GetScaledFontHeight(Integer Height) const;
  Integer GetScaledFontHeight(Integer Height, Integer ScreenPixelsPerInch) const;

 private:
  friend class TuiCustomStyle;
  friend class TuiCustomStyleSheet;
  std::vector<TuiCustomStyle*> FItems;
  std::vector<TuiCustomStyleSheet*> FStyleSheets;
  Integer FPixelsPerInch = 0;
  bool FScalable = false;
};

// Registers TuiStyle for streaming (once).
void InitializeStylesUnit();
