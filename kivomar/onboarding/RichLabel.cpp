/*
 * Lays out styled text in a QTextDocument and paints it in a plain widget. A change of text or
 * centring goes through rebuild(), which writes a new document from the stored pieces; a change of
 * wrapping only alters the width used at the next layout. Size queries and painting share that one
 * document and each sets its text width through layoutAt(), so a size read from it holds only
 * until the next such call.
 */
#include "onboarding/RichLabel.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "entry/Cells.h"
#include "entry/EntryDocument.h"
#include "onboarding/OnboardingWidgets.h"
#include "toolkit/Fonts.h"

namespace kivomar::onboarding {

namespace {

// A wrapping label without a maximum asks for about this much width; its place decides.
constexpr int kPreferredWrapWidth = 360;

}  // namespace

entry::RichPiece textPiece(const QString& text, const QFont& font, const QColor& color) {
  entry::RichPiece piece;
  piece.text = text;
  piece.attributes.font = font;
  piece.attributes.color = color;
  return piece;
}

entry::RichText keycapString(const QList<KeycapItem>& items, const Theme& theme, qreal size) {
  const QFont textFont = fonts::system(size);
  const QFont capFont = fonts::system(size - 0.5, QFont::DemiBold);
  entry::RichText out;
  for (const KeycapItem& item : items) {
    // A keycap becomes an inline cell, its text half a size smaller than the words around it; an
    // item that is not a keycap must be a QString, or std::get throws.
    if (const auto* cap = std::get_if<Keycap>(&item)) {
      auto cell = std::make_shared<entry::ChipCell>(entry::ChipText{cap->key, capFont, theme.fg},
                                                    withAlpha(theme.fg, 0.1), withAlpha(theme.fg, 0.28), 6, 7, 3,
                                                    textFont);
      out.append(entry::attachmentString(std::move(cell)));
    } else {
      out.push_back(textPiece(std::get<QString>(item), textFont, theme.fgDim));
    }
  }
  return out;
}

RichLabel::RichLabel(QWidget* parent) : QWidget(parent) { rebuild(); }

RichLabel::RichLabel(const entry::RichText& text, QWidget* parent) : QWidget(parent), text_(text) { rebuild(); }

void RichLabel::setRichText(const entry::RichText& text) {
  text_ = text;
  rebuild();
}

void RichLabel::setWrapping(bool wrap, int maxWidth) {
  wrap_ = wrap;
  maxWidth_ = maxWidth;
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(wrap);
  setSizePolicy(policy);
  updateGeometry();
  update();
}

void RichLabel::setCentered(bool centered) {
  centered_ = centered;
  rebuild();
}

void RichLabel::rebuild() {
  document_ = entry::newEntryDocument();
  // Works on a copy, so that text_ keeps its own paragraph style and centring can be turned off
  // again. The style goes on the first piece, which an empty text does not have.
  entry::RichText text = text_;
  if (centered_ && !text.isEmpty()) {
    entry::ParagraphStyle centredLines;
    centredLines.alignment = entry::ParagraphStyle::Alignment::Center;
    text.first().attributes.paragraph = centredLines;
  }
  entry::EntryDocumentWriter writer(document_.get());
  writer.append(text);
  writer.finish();
  updateGeometry();
  update();
}

QString RichLabel::plainText() const { return entry::entryText(document_.get()); }

QSizeF RichLabel::layoutAt(qreal width) const {
  document_->setTextWidth(width);
  return document_->size();
}

QSize RichLabel::sizeHint() const {
  const QSizeF natural = layoutAt(-1);
  // Read after the layout at -1, so this is the unwrapped width, rounded up to leave room for a
  // fraction. A wrapping text 500 wide asks for 360 without a maximum, or for 300 with a maximum
  // of 300.
  const qreal naturalWidth = std::ceil(document_->idealWidth());
  if (!wrap_) return QSize(static_cast<int>(naturalWidth), static_cast<int>(std::ceil(natural.height())));
  const int width = static_cast<int>(std::min<qreal>(naturalWidth, maxWidth_ > 0 ? maxWidth_ : kPreferredWrapWidth));
  return QSize(width, heightForWidth(width));
}

QSize RichLabel::minimumSizeHint() const {
  // Narrower than its wish when its row is short of room; the layout asks the height for the width
  // it gives.
  const QSize hint = sizeHint();
  if (!wrap_) return hint;
  return QSize(std::min(hint.width(), 80), hint.height());
}

int RichLabel::heightForWidth(int width) const {
  const qreal w = maxWidth_ > 0 ? std::min(width, maxWidth_) : width;
  // At least 1, because a negative width would turn wrapping off.
  return static_cast<int>(std::ceil(layoutAt(std::max<qreal>(1, w)).height()));
}

void RichLabel::paintEvent(QPaintEvent*) {
  qreal textWidth = -1;
  if (wrap_) textWidth = maxWidth_ > 0 ? std::min(width(), maxWidth_) : width();
  // Laid out again because a size query may have left the document at another width.
  const QSizeF size = layoutAt(textWidth);
  const qreal shownWidth = wrap_ ? textWidth : document_->idealWidth();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A label 500 wide with a maximum of 360 starts its text block at 70. The lower bound of 0 keeps
  // the start of a text wider than the label in view.
  const qreal x = centered_ ? std::max<qreal>(0, (width() - shownWidth) / 2) : 0;
  const qreal y = std::max<qreal>(0, (height() - size.height()) / 2);
  painter.translate(x, y);
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette = palette();
  document_->documentLayout()->draw(&painter, context);
}

}  // namespace kivomar::onboarding
