// The set-up code of the page AI 連接 (a command or a few lines of a configuration file): a
// selectable box of monospaced text, as wide as its place allows and as high as its text. A line
// too long for the box wraps between its words, so a path stays whole on a line of its own; only a
// word longer than the whole box (a very long path) is broken inside. What leaves the box, by
// selecting and copying or through `code`, is the code exactly, without those breaks. Main thread
// only.
#pragma once

#include <QString>
#include <QTextEdit>

#include <functional>

namespace kivomar::settings {

// `code` with the space before each word that would run past `width` (measured with `advance`) made
// a line break (U+2028); spaces at the start of a line (indentation) never break. Lines of the code
// itself stay as they are.
QString breakBetweenWords(const QString& code, qreal width, const std::function<qreal(const QString&)>& advance);

class CodeBox : public QTextEdit {
  Q_OBJECT
 public:
  explicit CodeBox(QWidget* parent = nullptr);

  void setCode(const QString& code);
  const QString& code() const { return code_; }
  // The text as the box shows it, its breaks included.
  const QString& shownText() const { return shown_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  QMimeData* createMimeDataFromSelection() const override;

 private:
  // Shows the code broken for the box's width now.
  void rebreak();

  QString code_;
  QString shown_;
};

}  // namespace kivomar::settings
