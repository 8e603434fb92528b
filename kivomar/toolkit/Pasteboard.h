// The clipboard behind a seam, and the copy action of rendered entries with its confirmation.
// The application uses the system clipboard; tests install their own `Pasteboard` so that no test
// touches the real one. Main thread only.
#pragma once

#include <QString>

namespace kivomar {

class Pasteboard {
 public:
  virtual ~Pasteboard() = default;
  // Replaces the clipboard's contents with the plain text; false when the write did not take.
  virtual bool writeText(const QString& text) = 0;
};

// The pasteboard every copy uses from now on; null restores the system clipboard.
void setPasteboard(Pasteboard* pasteboard);
Pasteboard& pasteboard();

// Puts `text` on the pasteboard; when that works, shows the toast "已複製 " followed by the text.
// Returns whether the text was written.
bool copyToPasteboard(const QString& text);

}  // namespace kivomar
