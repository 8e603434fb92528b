#include "shell/app/Windows.h"

namespace kivomar {

void installWindows(LaunchEnvironment& env) { (void)env; }

}  // namespace kivomar
