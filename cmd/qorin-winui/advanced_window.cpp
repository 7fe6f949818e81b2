// The advanced window ("VelkAdvancedWindow"), created on first use.
#include "winui.h"

namespace qorin::winui {

void showAdvanced() {}

}  // namespace qorin::winui
