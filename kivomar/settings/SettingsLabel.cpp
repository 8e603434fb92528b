#include "settings/SettingsLabel.h"

#include <algorithm>

namespace kivomar::settings {

int SettingsLabel::heightForWidth(int width) const {
  if (text().isEmpty()) return 0;
  return QLabel::heightForWidth(std::min(width, maximumWidth()));
}

QSize SettingsLabel::sizeHint() const { return text().isEmpty() ? QSize(0, 0) : QLabel::sizeHint(); }

QSize SettingsLabel::minimumSizeHint() const { return text().isEmpty() ? QSize(0, 0) : QLabel::minimumSizeHint(); }

}  // namespace kivomar::settings
