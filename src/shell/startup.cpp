#include "shell/startup.h"

#include "shell/envtable.h"
#include "shell/findprogram.h"
#include "shell/splitpath.h"

namespace shell {

void StartShell() {
  StartEnvTable();
  StartFindProgram();
  StartSplitPath();
}

}  // namespace shell
