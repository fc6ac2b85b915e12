/*
 * Keeps the texts, glyphs and fonts of rich tooltips. A repository owns a collection of tips, one
 * standard footer and three band fonts; each tip owns a header, a description and a footer band.
 * Bands hold no font of their own: they reach the repository through their tip and its collection,
 * or directly for the standard footer, and ask it for the font of their type. A font change
 * outside loading marks that type as assigned, and from then on the repository hands out its own
 * font instead of one built from the screen's hint font.
 */
#include "gxBarScreenTips.h"

#include "gxBarToolkit.h"
#include "Application.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

// ---------------------------------------------------------------- bands

TgxBarCustomScreenTipBand::TgxBarCustomScreenTipBand(TgxBarScreenTipBandType ABandType)
    : FBandType(ABandType), FGlyph(std::make_unique<TBitmap>()) {
  FGlyph->SetTransparent(true);
}

TgxBarCustomScreenTipBand::~TgxBarCustomScreenTipBand() = default;

void TgxBarCustomScreenTipBand::Assign(TPersistent* Source) {
  auto* band = dynamic_cast<TgxBarCustomScreenTipBand*>(Source);
  if (band == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  SetText(band->GetText());
  SetTextAlign(band->GetTextAlign());
  SetGlyph(band->GetGlyph());
}

// Unlike the text and alignment setters this one compares nothing, so each call reports a change,
// even with an equal bitmap.
void TgxBarCustomScreenTipBand::SetGlyph(TBitmap* Value) {
  FGlyph->Assign(Value);
  Changed();
}

void TgxBarCustomScreenTipBand::SetText(const String& Value) {
  if (FText == Value) return;
  FText = Value;
  Changed();
}

void TgxBarCustomScreenTipBand::SetTextAlign(TgxBarScreenTipBandTextAlign Value) {
  if (FTextAlign == Value) return;
  FTextAlign = Value;
  Changed();
}

void TgxBarCustomScreenTipBand::Changed() {
  if (OnChange) OnChange(this);
}

// Looked up afresh on each call, so a tip moved to another repository takes that one's fonts. The
// result is nullptr while the tip is in no screen tip collection.
TFont* TgxBarScreenTipBand::GetFont() {
  TgxBarScreenTipRepository* repository = FScreenTip != nullptr ? FScreenTip->GetRepository() : nullptr;
  return repository != nullptr ? repository->GetBandFont(GetBandType()) : nullptr;
}

TFont* TgxBarScreenTipFooterBand::GetFont() {
  return FRepository != nullptr ? FRepository->GetBandFont(stbFooter) : nullptr;
}

// ---------------------------------------------------------------- screen tip

TgxBarScreenTip::TgxBarScreenTip(TComponent* AOwner) : TuiComponentCollectionItem(AOwner) {
  // The index doubles as the band type, so the order of TgxBarScreenTipBandType must match the
  // fixed slots that GetHeader, GetDescription and GetFooter read.
  for (Integer i = 0; i < 3; ++i)
    FBands[i] = std::make_unique<TgxBarScreenTipBand>(this, static_cast<TgxBarScreenTipBandType>(i));
}

TgxBarScreenTip::~TgxBarScreenTip() = default;

void TgxBarScreenTip::Assign(TPersistent* Source) {
  auto* tip = dynamic_cast<TgxBarScreenTip*>(Source);
  if (tip == nullptr) {
    TuiComponentCollectionItem::Assign(Source);
    return;
  }
  for (Integer i = 0; i < 3; ++i) FBands[i]->Assign(tip->FBands[i].get());
  UseHintAsHeader = tip->UseHintAsHeader;
  UseStandardFooter = tip->UseStandardFooter;
  Width = tip->Width;
}

String TgxBarScreenTip::GetDisplayName() const {
  return Format("%s - '%s'", {GetName(), GetHeader()->GetText()});
}

void TgxBarScreenTip::SetName(const String& NewName) {
  // Read before the base call replaces it, as the header is compared with the old name below.
  const String old = GetName();
  TuiComponentCollectionItem::SetName(NewName);
  TComponent* owner = GetOwner();
  const bool loading = IsLoading() || (owner != nullptr && owner->IsLoading());
  // Renaming Tip1 to Tip2 turns a header "Tip1" into "Tip2" but leaves a header "Save file" alone.
  // A tip with no name and an empty header takes its first name as header. While loading, the
  // header is left as it was.
  if (!loading && GetHeader()->GetText() == old) GetHeader()->SetText(GetName());
}

TuiComponentCollection* TgxBarScreenTip::GetParentCollection(TComponent* ParentComponent) {
  auto* repository = dynamic_cast<TgxBarScreenTipRepository*>(ParentComponent);
  return repository != nullptr ? repository->GetItems() : nullptr;
}

TgxBarScreenTipRepository* TgxBarScreenTip::GetRepository() const {
  auto* collection = dynamic_cast<TgxBarScreenTipCollection*>(GetCollection());
  return collection != nullptr ? collection->GetRepository() : nullptr;
}

Integer TgxBarScreenTip::GetTipWidth() {
  // A Width that was set is returned as it is, unscaled; only 0 asks for the default.
  if (Width != 0) return Width;
  return ScaleByScreenResolution(GetDescription()->GetGlyph()->GetEmpty() ? 210 : 318, 96);
}

// ---------------------------------------------------------------- collection

TgxBarScreenTipCollection::TgxBarScreenTipCollection(TgxBarScreenTipRepository* ARepository)
    : TuiComponentCollection(ARepository, TgxBarScreenTip::StaticClass()) {}

TgxBarScreenTipRepository* TgxBarScreenTipCollection::GetRepository() const {
  return static_cast<TgxBarScreenTipRepository*>(GetParentComponent());
}

void TgxBarScreenTipCollection::AssignItemName(TuiComponentCollectionItem* Item) {
  TComponent* owner = Item->GetOwner();
  const String base = GetRepository()->GetName() + "ScreenTip";
  // With a repository named Tips whose owner already has TipsScreenTip1, the item becomes
  // TipsScreenTip2. Without an owner there is nothing to clash with, and number 1 is taken.
  for (Integer n = 1;; ++n) {
    const String name = base + IntToStr(n);
    if (owner == nullptr || owner->FindComponent(name) == nullptr) {
      Item->SetName(name);
      return;
    }
  }
}

// ---------------------------------------------------------------- repository

TgxBarScreenTipRepository::TgxBarScreenTipRepository(TComponent* AOwner) : TComponent(AOwner) {
  for (Integer i = 0; i < 3; ++i) {
    FFonts[i] = std::make_unique<TFont>();
    SetupSystemFont(FFonts[i].get(), static_cast<TgxBarScreenTipBandType>(i));
    // Hooked up after SetupSystemFont, so that filling in the defaults does not mark the font as
    // assigned. Streamed fonts do not mark it either, because of the loading test.
    FFonts[i]->OnChange = [this, i](TObject*) {
      if (!IsLoading()) FAssignedFonts.Include(static_cast<TgxBarScreenTipBandType>(i));
    };
  }
  FItems = CreateItems();
  FStandardFooter = std::make_unique<TgxBarScreenTipFooterBand>(this);
}

TgxBarScreenTipRepository::~TgxBarScreenTipRepository() {
  // The tips go first, while the fonts and the standard footer still exist. The font handlers
  // capture this and are cleared before the members are destroyed.
  FItems.reset();
  for (auto& font : FFonts) font->OnChange = nullptr;
}

std::unique_ptr<TgxBarScreenTipCollection> TgxBarScreenTipRepository::CreateItems() {
  return std::make_unique<TgxBarScreenTipCollection>(this);
}

void TgxBarScreenTipRepository::SetupSystemFont(TFont* Font, TgxBarScreenTipBandType BandType) {
  if (Screen != nullptr && Screen->GetHintFont() != nullptr) Font->Assign(Screen->GetHintFont());
  Font->SetColor(static_cast<TColor>(0x004C4C4C));
  TFontStyles style = Font->GetStyle();
  if (BandType != stbDescription) style.Include(fsBold);
  Font->SetStyle(style);
}

TFont* TgxBarScreenTipRepository::GetBandFont(TgxBarScreenTipBandType BandType) {
  if (FAssignedFonts.Contains(BandType)) return FFonts[BandType].get();
  // One font object serves all unassigned types and is refilled on each call, which picks up a
  // changed hint font. A pointer obtained for the header therefore carries the description's style
  // after a call for the description.
  if (!FSystemFont) FSystemFont = std::make_unique<TFont>();
  SetupSystemFont(FSystemFont.get(), BandType);
  return FSystemFont.get();
}

void TgxBarScreenTipRepository::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TgxBarScreenTipRepository*>(Source);
  if (source == nullptr) {
    TComponent::Assign(Source);
    return;
  }
  FItems->Assign(source->FItems.get());
  FStandardFooter->Assign(source->FStandardFooter.get());
  for (Integer i = 0; i < 3; ++i) FFonts[i]->Assign(source->FFonts[i].get());
  // Must follow the font copies: their change handlers can include types the source never
  // assigned. If the source has only stbHeader, this line brings the set back to just that.
  FAssignedFonts = source->FAssignedFonts;
  ShowDescription = source->ShowDescription;
}
