// A status or error line ("儲存失敗: …", "匯出失敗：…"): a label that shows its whole text inside the
// width it is given, wrapped at word boundaries, Chinese words included (磁碟 + 讀寫 + 出錯) and,
// where one word is longer than the line (a file path), inside the word, never ending on one
// character alone (toolkit/WrappedText.h); as
// tall as the text needs at that width, and no room at all while it is empty. It asks for the
// width of its text up to its preferred width and gives way to the controls beside it, wrapping
// onto more lines rather than being cut. Plain text only; its colour is the palette's window-text
// colour and its font the widget's. Main thread only.
#pragma once

#include <QLabel>
#include <QStringList>

class QTextLayout;

namespace kivomar {

class MessageLine : public QLabel {
  Q_OBJECT
 public:
  explicit MessageLine(const QString& text = {}, QWidget* parent = nullptr);

  // The widest the line asks to be (0: as wide as its text); it wraps there.
  void setPreferredWidth(int width);
  int preferredWidth() const { return preferredWidth_; }

  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // The number of lines the text takes at `width`, and their texts.
  int lineCountAt(int width) const;
  QStringList linesAt(int width) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Lays the text out in lines `width` wide; returns the height.
  qreal layOut(QTextLayout& layout, qreal width) const;

  int preferredWidth_ = 0;
};

}  // namespace kivomar
