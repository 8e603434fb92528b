// The application's icon for its windows: the sizes drawn at build time and installed in
// share/icons/hicolor beside the resources (16 to 256 pixels), so that every window that shows the
// icon large (the usage guide's 84-point header, the wizard's 40) draws it from a picture at least
// that large; the desktop's icon theme, or the tray image, when they are missing. Main thread only.
#pragma once

#include <QIcon>

namespace kivomar {

QIcon applicationIcon();

}  // namespace kivomar
