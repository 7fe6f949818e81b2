// The token dialog (provider choice, token field, relay address). The token
// it collects reaches the console program only through runTaskInput's input,
// never a command line.
#include "winui.h"

namespace qorin::winui {

void showTokenDialog() {}

}  // namespace qorin::winui
