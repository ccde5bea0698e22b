/*
 * Sets up the shell's units in a fixed order, by one call to each start-up routine.
 */
#include "shell/startup.h"

#include "shell/envtable.h"
#include "shell/findprogram.h"
#include "shell/loader.h"
#include "shell/splitpath.h"
#include "shell/swapexec.h"

namespace shell {

void StartShell() {
  StartEnvTable();
  StartFindProgram();
  StartSplitPath();
  StartLoader();
  StartSwapExec();
}

}  // namespace shell
