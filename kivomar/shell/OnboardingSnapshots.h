// The snapshot mode's kinds of the guide and the wizard:
//   "wizard" arg   the setup wizard at step arg (a whole number brought into range; 0 when arg is
//                  not one)
//   "welcome" arg  the usage guide (arg is not used)
// Each shows its window on its shared controller and gives that window as the image's target.
#pragma once

#include <QMap>
#include <QString>

#include "shell/Snapshot.h"

namespace kivomar::onboarding {

void addSnapshotKinds(QMap<QString, SnapshotKind>& kinds);

}  // namespace kivomar::onboarding
