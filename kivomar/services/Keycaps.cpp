/*
 * Builds one rich text from a mixed list of keycaps and plain texts, in list order, so an empty
 * list gives an empty result.
 */
#include "services/Keycaps.h"

#include <memory>

#include "entry/Cells.h"
#include "toolkit/Fonts.h"
#include "toolkit/Contrast.h"

namespace kivomar {
namespace {

}  // namespace

entry::RichText keycapString(const QList<KeycapItem>& items, const Theme& theme, qreal size) {
  const QFont textFont = fonts::system(size);
  const QFont capFont = fonts::system(size - 0.5, QFont::DemiBold);
  entry::RichText out;
  for (const KeycapItem& item : items) {
    if (const auto* cap = std::get_if<Keycap>(&item)) {
      auto chip = std::make_shared<entry::ChipCell>(entry::ChipText{cap->key, capFont, theme.fg}, withAlpha(theme.fg, 0.1),
                                                    withAlpha(theme.fg, 0.28), 6, 7, 3, textFont);
      out.append(entry::attachmentString(std::move(chip)));
    } else {
      // `get_if` above has ruled out a Keycap, so the item must be a QString here; a third
      // alternative in KeycapItem would make `std::get` throw.
      entry::RichPiece piece;
      piece.text = std::get<QString>(item);
      piece.attributes.font = textFont;
      piece.attributes.color = theme.fgDim;
      out.push_back(std::move(piece));
    }
  }
  return out;
}

}  // namespace kivomar
