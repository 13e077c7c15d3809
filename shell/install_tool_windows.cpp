#include "shell/app_context.h"
#include "shell/tool_windows.h"

namespace rdl {

// Each tool-window module fills its own hub entry here as it joins the program.
void InstallToolWindows(AppContext& context) {
  (void)context;
}

}  // namespace rdl
